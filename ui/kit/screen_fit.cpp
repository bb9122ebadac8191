#include "ui/kit/screen_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QWidget>

namespace screen_fit {
namespace {

// Fits each dialog as it is shown (before it is mapped, so it never appears
// cut off).
class DialogFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow())
                fit_window(dialog);
        }
        return false;
    }
};

QSize usable(const QRect& available) { return (available.size() - FRAME_ALLOWANCE).expandedTo(QSize(1, 1)); }

} // namespace

WindowFit fit(QSize wanted, QSize minimum, const QRect& available)
{
    const QSize room = usable(available);
    return {wanted.boundedTo(room), minimum.boundedTo(room),
            wanted.width() > room.width() || wanted.height() > room.height()};
}

QRect available_geometry(const QWidget* window)
{
    QScreen* screen = nullptr;
    if (window) {
        screen = window->screen();
        if (!screen && window->parentWidget())
            screen = window->parentWidget()->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit_main_window(QWidget* window, QSize wanted)
{
    const QRect available = available_geometry(window);
    if (available.isEmpty()) {
        window->resize(wanted);
        return;
    }
    const WindowFit f = fit(wanted, window->minimumSize(), available);
    window->setMinimumSize(f.minimum);
    window->resize(f.size);
    // Centred, so that leaving the maximised state keeps it on the screen.
    window->move(available.center() - QPoint(f.size.width() / 2, f.size.height() / 2));
    if (f.too_small)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void fit_window(QWidget* window)
{
    const QRect available = available_geometry(window);
    if (!window || available.isEmpty())
        return;
    const WindowFit f = fit(window->size(), window->minimumSize(), available);
    if (f.minimum != window->minimumSize())
        window->setMinimumSize(f.minimum);
    if (f.size != window->size())
        window->resize(f.size);
    // Where it goes is the dialog's own business (centred on its parent,
    // inside the screen): moving it here would stop that.
}

void keep_dialogs_on_screen()
{
    static QPointer<QObject> fitter;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || fitter)
        return;
    fitter = new DialogFitter(app);
    app->installEventFilter(fitter);
}

} // namespace screen_fit
