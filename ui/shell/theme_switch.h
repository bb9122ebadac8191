#pragma once
// The light/dark switch of a main window: the mode change itself (palette,
// stored preference, the application's style sheet) and the Settings page's
// two mode buttons that follow it. The window re-skins its own chrome.

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>

class ThemeSwitch {
public:
    // "light" or "dark" (exact) other than the current mode: switches the
    // palette, stores the preference, restyles the application and calls
    // `reskin`, with the window's painting held until both are done; true
    // then. Anything else does nothing and answers false.
    static bool switch_to(const QString& mode, QWidget* window, const std::function<void()>& reskin);
    // The mode the toggle goes to from the current one.
    static QString other_mode();
    // The theme button's text in the current mode.
    static QString button_label();

    // The Settings page's two checkable mode buttons, kept in step with the mode.
    void set_buttons(QAbstractButton* light, QAbstractButton* dark);
    // Checks the current mode's button.
    void sync_buttons() const;

private:
    QHash<QString, QPointer<QAbstractButton>> buttons_;
};
