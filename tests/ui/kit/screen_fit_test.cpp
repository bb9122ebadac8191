/*
 * Checks how windows are fitted to the screen area left to them, first as plain arithmetic on
 * sizes, then on real widgets. The pure calculation takes its rectangles from a table, so it needs
 * no particular screen. The widget tests measure against whatever area the running platform
 * reports for the window.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/screen_fit.h"

#include <QDialog>
#include <QMainWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using screen_fit::fit;

TEST(ScreenFit, WindowsAreCutToTheAvailableAreaAndMainWindowsMaximisedWhenItIsSmall)
{
    struct Case {
        QRect available;
        QSize size;
        QSize minimum;
        bool too_small;
    };
    const QSize wanted(1280, 780);
    const QSize minimum(900, 600);
    // Width gives up 16 px and height 48 px before the comparison: 1024x600 leaves 1008x552, which
    // cuts the minimum height to 552 but leaves its width at 900. The last row leaves exactly
    // 1280x780, and an exact fit is not too small.
    const Case cases[] = {
        // A 1366x768 screen less a 40 px panel: too low for 780 px.
        {QRect(0, 0, 1366, 728), QSize(1280, 680), QSize(900, 600), true},
        {QRect(0, 0, 1366, 768), QSize(1280, 720), QSize(900, 600), true},
        {QRect(0, 0, 1024, 600), QSize(1008, 552), QSize(900, 552), true},
        {QRect(1920, 0, 1920, 1040), QSize(1280, 780), QSize(900, 600), false},
        {QRect(0, 0, 1296, 828), QSize(1280, 780), QSize(900, 600), false},
    };
    for (const Case& c : cases) {
        const screen_fit::WindowFit f = fit(wanted, minimum, c.available);
        EXPECT_EQ(f.size, c.size) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(f.minimum, c.minimum) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(f.too_small, c.too_small) << c.available.width() << "x" << c.available.height();
    }
}

// The offscreen screen (800x800) is smaller than a main window wants.
TEST(ScreenFit, AMainWindowOnASmallScreenOpensMaximisedInsideIt)
{
    QMainWindow window;
    window.setMinimumSize(900, 600);
    screen_fit::fit_main_window(&window, QSize(1280, 780));
    const QRect available = screen_fit::available_geometry(&window);
    // The maximised state is expected only if the wanted width does not fit, so a wider test
    // screen stops here.
    ASSERT_LT(available.width(), 1280);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    show_and_wait(&window);
    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().height();
    EXPECT_LE(window.minimumHeight(), available.height());
    // Back to normal, it still fits.
    window.showNormal();
    QApplication::processEvents();
    EXPECT_LE(window.height(), available.height());
    EXPECT_LE(window.width(), available.width());
}

TEST(ScreenFit, ADialogTallerThanTheScreenIsCutToItWhenShown)
{
    screen_fit::keep_dialogs_on_screen();
    screen_fit::keep_dialogs_on_screen(); // a second call changes nothing
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tall = new QWidget(&dialog);
    // The layout passes this height on as the dialog's minimum, so the dialog can shrink only if
    // that minimum is lowered too.
    tall->setMinimumSize(300, 2000);
    layout->addWidget(tall);
    // A dialog that already fits must keep its size.
    QDialog small;
    small.resize(300, 200);
    show_and_wait(&dialog);
    show_and_wait(&small);
    const QRect available = screen_fit::available_geometry(&dialog);
    EXPECT_LE(dialog.height(), available.height() - screen_fit::FRAME_ALLOWANCE.height());
    EXPECT_LE(dialog.minimumHeight(), available.height());
    EXPECT_TRUE(available.contains(dialog.geometry()));
    EXPECT_EQ(small.size(), QSize(300, 200));
}

} // namespace
