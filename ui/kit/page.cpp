/*
 * Keeps a page in step with its acting user and its inputs: a new actor is pushed down the widget
 * tree, permissions are applied again on attach and show, and the editors' values are joined into
 * one string that can be compared between visits.
 */
#include "ui/kit/page.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

void hand_acting_user(QWidget* root, const Actor& actor)
{
    if (!root)
        return;
    // The root goes in first, since findChildren returns descendants without the widget it is
    // called on.
    QList<QWidget*> all{root};
    all += root->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (auto* page = dynamic_cast<ActsForUser*>(w))
            page->act_for(actor);
}

bool ScreenPage::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Show)
        if (auto* page = dynamic_cast<ActsForUser*>(this))
            page->apply_permissions();
    return QWidget::event(event);
}

QString ScreenPage::visit_inputs() const
{
    // Line edits cover the date fields and the editable part of combos and
    // spin boxes; the rest say what they hold themselves.
    QStringList values;
    for (const QWidget* w : findChildren<QWidget*>()) {
        if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            values << edit->text();
        else if (const auto* combo = qobject_cast<const QComboBox*>(w))
            values << QString::number(combo->currentIndex()) + QLatin1Char(':') + combo->currentText();
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            values << spin->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
            values << QString(button->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
    }
    // The separator keeps neighbours apart: "1", "23" and "12", "3" would otherwise both join to
    // "123".
    return values.join(QChar(0x1F));
}
