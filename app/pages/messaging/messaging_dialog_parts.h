#pragma once
// Pieces shared by the two messaging settings dialogs.

#include "app/pages/common/widgets_fwd.h"

#include <QMessageBox>
#include <QString>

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

} // namespace messaging_ui
