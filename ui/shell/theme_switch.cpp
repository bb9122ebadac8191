#include "ui/shell/theme_switch.h"

#include "core/platform/config.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QScopeGuard>
#include <QWidget>

bool ThemeSwitch::switch_to(const QString& mode, QWidget* window, const std::function<void()>& reskin)
{
    if ((mode != QLatin1String("light") && mode != QLatin1String("dark")) || mode == theme::get_theme_mode())
        return false;
    theme::set_theme_mode(mode);
    config::set_theme_mode(mode);
    window->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([window] { window->setUpdatesEnabled(true); });
    // The one application-wide re-polish of the switch.
    if (qApp)
        qApp->setStyleSheet(theme::get_stylesheet());
    reskin();
    return true;
}

QString ThemeSwitch::other_mode()
{
    return theme::get_theme_mode() == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark");
}

QString ThemeSwitch::button_label()
{
    return theme::get_theme_mode() == QLatin1String("dark") ? QStringLiteral("  \u2600   Light Mode")
                                                            : QStringLiteral("  \U0001F319   Dark Mode");
}

void ThemeSwitch::set_buttons(QAbstractButton* light, QAbstractButton* dark)
{
    buttons_.clear();
    if (light)
        buttons_.insert(QStringLiteral("light"), light);
    if (dark)
        buttons_.insert(QStringLiteral("dark"), dark);
}

void ThemeSwitch::sync_buttons() const
{
    const QString mode = theme::get_theme_mode();
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        if (it.value())
            it.value()->setChecked(it.key() == mode);
    }
}
