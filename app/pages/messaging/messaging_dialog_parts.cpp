/*
 * Supplies the fields, labels and boxes of a channel settings form, and the base dialog that saves
 * them. add_rows() puts the fields on the form and keeps them by key; items() turns them into
 * settings to write, leaving out secrets the user did not touch; after the write, saved() empties
 * the typed secrets and resets their marks. What links these steps is the edited_ flag of each
 * secret, raised by its field's signal. ChannelSettingsDialog::store() does the write and the
 * reset in that order.
 */
#include "app/pages/messaging/messaging_dialog_parts.h"

#include "app/pages/common/session_host.h"
#include "app/services/users/auth.h"
#include "ui/kit/theme.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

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

// The signal handler keeps `edited` by address, so the flag must live as long as the field can be
// typed in. SettingFields passes an element of a std::map, which does not move when later keys are
// added.
QLineEdit* secret_edit(QWidget* parent, const QString& placeholder, bool is_set, bool* edited)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(secret_placeholder(placeholder, is_set));
    edit->setFixedHeight(30);
    *edited = false;
    // textEdited is emitted for the user's typing but not for setText() or clear(), so emptying
    // the field in secret_saved() does not raise the mark again.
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
    // Only this exact spelling is matched: a link with another attribute before href keeps the
    // default link colour.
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

void SettingFields::add_rows(QWidget* parent, QFormLayout* form, const QVector<SettingField>& fields)
{
    for (const SettingField& f : fields) {
        QLineEdit* edit = nullptr;
        if (f.kind == SettingField::Text) {
            edit = new QLineEdit(f.stored, parent);
            edit->setPlaceholderText(f.placeholder);
            edit->setFixedHeight(30);
        } else {
            // Only secrets get an entry in edited_; items() takes a missing entry as the sign of a
            // plain field, which it always writes.
            edit = secret_edit(parent, f.placeholder, !f.stored.isEmpty(), &edited_[f.key]);
        }
        fields_[f.key] = Entry{f, edit};
        form->addRow(new QLabel(f.label), edit);
    }
}

QLineEdit* SettingFields::edit(const QString& key) const
{
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second.edit;
}

QString SettingFields::value(const QString& key) const
{
    // at() throws for a key that add_rows() was never given, whereas edit() answers null.
    const Entry& e = fields_.at(key);
    return e.spec.kind == SettingField::SecretAsTyped ? e.edit->text() : e.edit->text().trimmed();
}

SettingsService::Items SettingFields::items(const QStringList& keys) const
{
    SettingsService::Items out;
    for (const QString& key : keys) {
        const auto edited = edited_.find(key);
        // A secret typed and then erased still counts as edited, so it goes out as an empty value,
        // and saved() then shows the placeholder of an unset one. An untouched secret is left out,
        // so its stored value is not overwritten.
        if (edited == edited_.end() || edited->second)
            out.append({key, value(key)});
    }
    return out;
}

void SettingFields::saved(const SettingsService::Items& items)
{
    for (const auto& [key, value] : items) {
        const auto edited = edited_.find(key);
        if (edited != edited_.end() && edited->second)
            secret_saved(edit(key), &edited->second, fields_.at(key).spec.placeholder,
                          !value.toString().isEmpty());
    }
}

void SettingFields::clear_focus(const QStringList& keys) const
{
    for (const QString& key : keys)
        edit(key)->clearFocus();
}

} // namespace messaging_ui

ChannelSettingsDialog::ChannelSettingsDialog(const CompanySession& session, QWidget* parent,
                                             const QString& window_title, int min_width, const QString& heading)
    : QDialog(parent), db_(session.db), company_id_(session.company_id), settings_(session), actor_(session.actor)
{
    setWindowTitle(window_title);
    setMinimumWidth(min_width);
    setModal(true);
    // The layout stays open after the heading: the derived dialog adds its own rows below through
    // root_.
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(18, 18, 18, 18);
    root_->setSpacing(10);
    root_->addWidget(messaging_ui::title_label(heading));
}

// The channels are set up by those who run the broadcasts.
bool ChannelSettingsDialog::may_edit() const { return actor_.can(QLatin1String(auth::EDIT_BROADCASTS)); }

bool ChannelSettingsDialog::check_permission()
{
    return require_permission(this, actor_, QLatin1String(auth::EDIT_BROADCASTS));
}

void ChannelSettingsDialog::store(const SettingsService::Items& items)
{
    // The write comes first: if set_many() throws, the typed secrets and their marks are still
    // there for another try.
    acting(actor_, settings_).set_many(items);
    fields_.saved(items);
}
