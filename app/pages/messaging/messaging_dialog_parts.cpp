#include "app/pages/messaging/messaging_dialog_parts.h"

#include "ui/kit/theme.h"

#include <QLabel>
#include <QLineEdit>

namespace messaging_ui {

void plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString secret_placeholder(const QString& placeholder, bool is_set)
{
    return is_set ? QStringLiteral("•••••• saved — type a new one to replace it") : placeholder;
}

QLineEdit* secret_edit(QWidget* parent, const QString& placeholder, bool is_set, bool* edited)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(secret_placeholder(placeholder, is_set));
    edit->setFixedHeight(30);
    *edited = false;
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edited] { *edited = true; });
    return edit;
}

void secret_saved(QLineEdit* field, bool* edited, const QString& placeholder, bool now_set)
{
    field->clear();
    *edited = false;
    field->setPlaceholderText(secret_placeholder(placeholder, now_set));
}

QLabel* note_label(const QString& html, const QString& style)
{
    // Links in the accent colour, readable on the dark theme too.
    QString text = html;
    text.replace(QLatin1String("<a href="),
                 QStringLiteral("<a style=\"color:") + colour(QStringLiteral("accent")) + QStringLiteral("\" href="));
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setStyleSheet(style);
    return label;
}

QLabel* title_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size:15px; font-weight:bold; color:") + colour(QStringLiteral("accent"))
                         + QLatin1Char(';'));
    return label;
}

QString colour(const QString& key, const QString& fallback)
{
    return theme::THEME().value(key, fallback);
}

} // namespace messaging_ui
