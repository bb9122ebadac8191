#pragma once
// Windows fit the screen they open on: the main windows and every dialog are
// no larger than the screen's available area (the work area, less room for
// the window frame), and a main window that would not fit opens maximised.

#include <QRect>
#include <QSize>

class QWidget;

namespace screen_fit {

// Room the window manager's frame (title bar, borders) takes around a window.
inline constexpr QSize FRAME_ALLOWANCE{16, 48};

struct WindowFit {
    QSize size;       // wanted, cut to the available area
    QSize minimum;    // the window's minimum, cut the same way
    bool too_small;   // wanted does not fit: a main window opens maximised
};

// How a window of the wanted size and minimum size fits into an available
// area (a screen's available geometry).
WindowFit fit(QSize wanted, QSize minimum, const QRect& available);

// The available geometry of the screen the window is on (or will open on:
// its parent's, else the primary screen).
QRect available_geometry(const QWidget* window);

// Sizes a main window to wanted, or to what its screen allows, centred in the
// available area; it opens maximised when wanted does not fit.
void fit_main_window(QWidget* window, QSize wanted);

// Cuts a window (and its minimum size) to its screen's available area.
// Dialogs get this as they are shown, once keep_dialogs_on_screen has run.
void fit_window(QWidget* window);

// From now on every dialog of the application is fitted as it is shown.
// Idempotent; needs a QApplication.
void keep_dialogs_on_screen();

} // namespace screen_fit
