#include "app/pages/common/theme.h"

namespace rwa_theme {

namespace {

// The first use of the unit brings the accent in; later calls keep it.
void ensure_applied()
{
    static const bool applied = [] {
        apply_rwa_overrides();
        return true;
    }();
    (void)applied;
}

} // namespace

const Palette& RWA_LIGHT_OVERRIDES()
{
    // btn_primary_text stays the engine's white in light mode.
    static const Palette p = {
        {QStringLiteral("accent"), QStringLiteral("#EF7C4F")},
        {QStringLiteral("accent_hover"), QStringLiteral("#F08F66")},
        {QStringLiteral("accent_dim"), QStringLiteral("#FBEADF")},
        {QStringLiteral("accent_soft"), QStringLiteral("#FCE8DD")},
        {QStringLiteral("border_focus"), QStringLiteral("#EF7C4F")},
        {QStringLiteral("text_accent"), QStringLiteral("#EF7C4F")},
    };
    return p;
}

const Palette& RWA_DARK_OVERRIDES()
{
    // Dark brown text on the coral primary buttons of the dark palette.
    static const Palette p = {
        {QStringLiteral("accent"), QStringLiteral("#FF8866")},
        {QStringLiteral("accent_hover"), QStringLiteral("#FFA088")},
        {QStringLiteral("accent_dim"), QStringLiteral("#3A1F14")},
        {QStringLiteral("accent_soft"), QStringLiteral("#2A1810")},
        {QStringLiteral("border_focus"), QStringLiteral("#FF8866")},
        {QStringLiteral("text_accent"), QStringLiteral("#FF8866")},
        {QStringLiteral("btn_primary_text"), QStringLiteral("#2A0E06")},
    };
    return p;
}

void apply_rwa_overrides()
{
    for (auto it = RWA_LIGHT_OVERRIDES().cbegin(); it != RWA_LIGHT_OVERRIDES().cend(); ++it)
        theme::THEME_LIGHT().insert(it.key(), it.value());
    for (auto it = RWA_DARK_OVERRIDES().cbegin(); it != RWA_DARK_OVERRIDES().cend(); ++it)
        theme::THEME_DARK().insert(it.key(), it.value());
    // THEME is a copy of one palette: refilling it brings the overrides in.
    theme::set_theme_mode(theme::get_theme_mode());
}

const Palette& THEME()
{
    ensure_applied();
    return theme::THEME();
}

void set_theme_mode(const QString& mode)
{
    ensure_applied();
    theme::set_theme_mode(mode);
    apply_rwa_overrides();
}

QString get_theme_mode()
{
    ensure_applied();
    return theme::get_theme_mode();
}

bool is_dark()
{
    ensure_applied();
    return theme::is_dark();
}

std::pair<QString, QString> status_colours(const QString& kind)
{
    ensure_applied();
    return theme::status_colours(kind);
}

QString get_stylesheet()
{
    ensure_applied();
    return theme::get_stylesheet();
}

} // namespace rwa_theme
