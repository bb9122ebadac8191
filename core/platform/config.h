#pragma once
// Program-wide display choices kept in the user preferences: how the debit
// and credit sides are worded, and the theme mode. Every call reads the store,
// so a change is seen everywhere at once.

#include <QString>

#include <array>

namespace config {

struct LabelStyle {
    const char* name;
    const char* dr_label;
    const char* cr_label;
    const char* dr_short;
    const char* cr_short;
};

inline constexpr std::array<LabelStyle, 3> STYLES = {{
    {"natural", "Paid To / Given To", "Received From / Paid By", "Paid To", "Recd From"},
    {"traditional", "By", "To", "By", "To"},
    {"accounting", "Debit (Dr)", "Credit (Cr)", "Dr", "Cr"},
}};

inline constexpr const char* LABEL_STYLE_KEY = "label_style";
inline constexpr const char* DEFAULT_STYLE = "natural";

inline constexpr const char* THEME_MODE_KEY = "theme_mode";
inline constexpr const char* DEFAULT_THEME_MODE = "light";
inline constexpr std::array<const char*, 2> VALID_THEME_MODES = {"light", "dark"};

// Stores one of the style names (exact, lower case); anything else is ignored.
void set_label_style(const QString& style);
// The stored style text, unchanged, or "natural" when none is stored.
QString current_style();
// Side labels of the current style; an unknown stored style counts as natural.
QString get_dr_label(bool short_form = true);
QString get_cr_label(bool short_form = true);

// Stores "light" or "dark" (case-insensitive; empty means "light"); anything
// else is ignored. Does not apply the mode.
void set_theme_mode(const QString& mode);
// The stored mode text, unchanged, or "light" when none is stored.
QString current_theme_mode();

} // namespace config
