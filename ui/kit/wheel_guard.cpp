#include "ui/kit/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>

namespace wheel_guard {

namespace {

constexpr const char* GUARDED_AREA = "wheel_guard_area";

bool wheel_guard_takes_wheel(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

bool wheel_guard_in_area(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->property(GUARDED_AREA).toBool())
            return true;
        if (p->isWindow())
            return false;
    }
    return false;
}

// A box that the wheel gives the focus to would take the very turn meant
// for the page: guarded boxes take the focus by click and Tab only.
void wheel_guard_no_wheel_focus(QWidget* w)
{
    if (w->focusPolicy() == Qt::WheelFocus)
        w->setFocusPolicy(Qt::StrongFocus);
}

// One filter on the application sees every box, also those a page adds
// after the area was guarded; it acts only on boxes inside a guarded area.
class WheelGuardFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // A box may have been polished before its form went into the area:
        // its first showing there catches it.
        if (type != QEvent::Wheel && type != QEvent::Polish && type != QEvent::ParentChange && type != QEvent::Show)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !wheel_guard_takes_wheel(w) || !wheel_guard_in_area(w))
            return false;
        if (type != QEvent::Wheel) {
            wheel_guard_no_wheel_focus(w);
            return false;
        }
        if (w->hasFocus())
            return false;
        // Not taken here: the event goes on to the parents and so to the area.
        event->ignore();
        return true;
    }
};

QPointer<WheelGuardFilter>& wheel_guard_filter()
{
    static QPointer<WheelGuardFilter> filter;
    return filter;
}

} // namespace

void guard_wheel(QAbstractScrollArea* area)
{
    if (!area || !qApp)
        return;
    if (!wheel_guard_filter()) {
        wheel_guard_filter() = new WheelGuardFilter(qApp);
        qApp->installEventFilter(wheel_guard_filter());
    }
    area->setProperty(GUARDED_AREA, true);
    // Boxes already polished get no second Polish event.
    for (QWidget* w : area->findChildren<QWidget*>()) {
        if (wheel_guard_takes_wheel(w))
            wheel_guard_no_wheel_focus(w);
    }
}

bool is_guarded(const QWidget* box)
{
    return box && wheel_guard_takes_wheel(box) && wheel_guard_in_area(box) && box->focusPolicy() != Qt::WheelFocus
           && wheel_guard_filter();
}

} // namespace wheel_guard
