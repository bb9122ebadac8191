#pragma once
// The application stylesheet, built from theme::THEME at call time. Screens
// get their look by object name (btn_primary, page_title, card, bento_tile,
// ...), the dynamic property error="true" on a line edit, or a line-shaped
// QFrame as separator; they read no colours themselves.

#include <QString>

namespace theme {

// The whole stylesheet for the active palette; set it on the application at
// start and again after each set_theme_mode. Throws std::out_of_range when
// THEME lacks a key it needs.
QString get_stylesheet();

} // namespace theme
