#pragma once
// The way from a screen that found e-mail or SMS not set up to where they
// are set up: Society Settings › Messaging.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace messaging_setup {

// The sub-tab key of Society Settings that brings its Messaging row forward.
inline constexpr const char* MESSAGING_KEY = "messaging";
inline constexpr const char* OPEN_BUTTON_TEXT = "Open Messaging settings";

// Shows Society Settings › Messaging in the society window that `from` (a
// page, or a dialog over one) belongs to. False when there is none.
bool open_settings(const QWidget* from);

// A box with `text` shown as plain text, an OK button and "Open Messaging
// settings". True when that button was pressed: the window then shows the
// settings, and a dialog showing the box should close to let them be seen.
bool tell_with_settings_button(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

} // namespace messaging_setup
