#pragma once
// The mouse wheel in a scrolling form scrolls the form. A combo box, spin
// box or date box inside an area given to guard_wheel takes the wheel only
// once it has the keyboard focus (a click or Tab puts it there); until then
// the wheel passes to the area, which scrolls, so a value never changes
// under a user who is only moving down the page. GUI thread only.

class QAbstractScrollArea;
class QWidget;

namespace wheel_guard {

// Guards every such box inside `area`, those added later included. Calling
// it again for the same area does nothing more.
void guard_wheel(QAbstractScrollArea* area);

// Whether `box` (a combo, spin or date box) would pass an unfocused wheel on.
bool is_guarded(const QWidget* box);

} // namespace wheel_guard
