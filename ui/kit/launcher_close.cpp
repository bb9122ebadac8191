/*
 * Stateless tests of one key or mouse event; the closing itself is left to the caller.
 */
#include "ui/kit/launcher_close.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace launcher_close {

bool on_key(const QKeyEvent* event) { return event->key() == Qt::Key_Escape; }

bool on_click(const QMouseEvent* event, const QWidget* panel)
{
    const Qt::MouseButton b = event->button();
    // geometry() is in the panel's parent's coordinates, so the event must come from that parent.
    return b == Qt::RightButton || b == Qt::BackButton || !panel->geometry().contains(event->position().toPoint());
}

} // namespace launcher_close
