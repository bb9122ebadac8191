#pragma once
// Helpers for tests of real widgets on the offscreen platform.

#include "tests/support/eventually.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// Shows a widget and waits until it is exposed, so focus and key events work.
inline void show_and_wait(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowExposed(w);
}
