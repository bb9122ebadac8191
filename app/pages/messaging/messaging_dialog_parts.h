#pragma once
// Pieces shared by the two messaging settings dialogs.

#include "app/pages/common/widgets_fwd.h"
#include "app/services/users/settings.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVector>

#include <map>

namespace messaging_ui {

// A standard box with one OK button whose text is shown as plain text
// (server replies and addresses come from outside).
void plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// A masked field for a stored secret. It never holds the stored value: when
// one is saved the placeholder says so. `*edited` turns true at the first
// edit by the user.
QLineEdit* secret_edit(QWidget* parent, const QString& placeholder, bool is_set, bool* edited);
// After a save: empties the field, clears the edit mark and shows the
// placeholder for a saved (now_set) or cleared secret.
void secret_saved(QLineEdit* field, bool* edited, const QString& placeholder, bool now_set);

// The placeholder of a secret field.
QString secret_placeholder(const QString& placeholder, bool is_set);

// A word-wrapped rich-text note of our own text whose links open in the
// browser.
QLabel* note_label(const QString& html, const QString& style);

// The dialog's heading in the accent colour.
QLabel* title_label(const QString& text);

// The theme colour, or `fallback` when the theme lacks the key.
QString colour(const QString& key, const QString& fallback = QStringLiteral("#64748b"));

// One text field of a settings form: the setting it shows and stores, its
// row label and placeholder, and what is stored now. A secret is masked and
// never shown: a stored one is only announced, and it is written only when
// the user typed a new one (trimmed, or as typed where asked).
struct SettingField {
    enum Kind { Text, Secret, SecretAsTyped };
    QString key;
    QString label;
    QString placeholder;
    QString stored;
    Kind kind = Text;
};

// The text fields of a settings form, found by their setting's key.
class SettingFields {
public:
    // One row per field on the form, in order.
    void add_rows(QWidget* parent, QFormLayout* form, const QVector<SettingField>& fields);
    QLineEdit* edit(const QString& key) const;
    // What the field stores: its trimmed text (a secret as typed where asked).
    QString value(const QString& key) const;
    // The items that store the fields, in order; a secret only when typed.
    SettingsService::Items items(const QStringList& keys) const;
    // After a save of items: each typed secret among them is emptied and
    // announced as saved (or as cleared).
    void saved(const SettingsService::Items& items);
    // Takes the focus off the fields, so no edit is left half-done.
    void clear_focus(const QStringList& keys) const;

private:
    struct Entry {
        SettingField spec;
        QLineEdit* edit = nullptr;
    };
    std::map<QString, Entry> fields_;
    std::map<QString, bool> edited_; // by key, for secrets; nodes stay put
};

} // namespace messaging_ui

// A dialog of a messaging channel's settings: modal, with its heading, the
// text fields by setting key, and writes that need edit_settings and run as
// the acting user.
class ChannelSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The text field of a setting (settings_keys), secrets included.
    QLineEdit* field(const QString& key) const { return fields_.edit(key); }

protected:
    // Acts for the session's user.
    ChannelSettingsDialog(const CompanySession& session, QWidget* parent, const QString& window_title, int min_width,
                          const QString& heading);

    // Whether the acting user may change the settings.
    bool may_edit() const;
    // Refused (in a box) without the permission.
    bool check_permission();
    // Writes the items in one transaction; the typed secrets among them are
    // then shown as saved.
    void store(const SettingsService::Items& items);

    QVBoxLayout* root_ = nullptr;
    Database db_;
    qint64 company_id_;
    SettingsService settings_;
    messaging_ui::SettingFields fields_;
    Actor actor_;
};
