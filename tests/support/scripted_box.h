#pragma once
// A message box answered from a script, as a page's `ask` seam does in the
// screen tests: the buttons as the user reads them and the one the next
// answer names.

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>

// The buttons' texts without their shortcut marks.
inline QStringList box_button_texts(const QMessageBox& box)
{
    QStringList out;
    for (QAbstractButton* b : box.buttons())
        out << b->text().remove(QLatin1Char('&'));
    return out;
}

// The button the next of `answers` names (that answer used up); null, the
// box closed, when none is left or none matches.
inline QAbstractButton* scripted_answer(QMessageBox& box, std::deque<QString>& answers)
{
    const QString answer = answers.empty() ? QString() : answers.front();
    if (!answers.empty())
        answers.pop_front();
    for (QAbstractButton* b : box.buttons())
        if (b->text().remove(QLatin1Char('&')) == answer)
            return b;
    return nullptr; // closed
}
