#pragma once
// A widget whose own style sheet copies colours of the live palette keeps
// them in step with the theme: a theme switch replaces the application's
// style sheet, which every widget hears of (StyleChange, or Polish when it is
// first shown), and the widget's sheet is built again from the palette then.
// GUI thread only.

#include <QString>

#include <functional>

class QWidget;

namespace theme_follow {

// Sets `widget`'s style sheet to what `sheet` builds now, and again whenever
// the application's style sheet changes. `sheet` reads the palette at call
// time (theme::at); it lives as long as the widget.
void follow_theme(QWidget* widget, std::function<QString()> sheet);

} // namespace theme_follow
