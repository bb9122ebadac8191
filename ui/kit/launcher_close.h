#pragma once
// When a full-window launcher overlay closes: on Esc, and on a right or back
// click or any click outside its panel. The engine's and the store's
// launchers both follow it.

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace launcher_close {

bool on_key(const QKeyEvent* event);
bool on_click(const QMouseEvent* event, const QWidget* panel);

} // namespace launcher_close
