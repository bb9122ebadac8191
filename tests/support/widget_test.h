#pragma once
// Helpers for tests of real widgets on the offscreen platform.

#include "tests/support/eventually.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

// Shows a widget and waits until it is exposed, so focus and key events work.
inline void show_and_wait(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowExposed(w);
}

// Turns the mouse wheel over the middle of `w` by `notches` (positive: away
// from the user, so a page scrolls up), as the window system delivers it: a
// spontaneous event, which also moves the focus to a widget that takes it by
// the wheel.
inline void turn_wheel(QWidget* w, int notches)
{
    const QPointF local = QRectF(w->rect()).center();
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // sendEvent would clear the mark; notify keeps it, as QTest's own input does.
    qApp->notify(w, &event);
}

// Runs what the event loop has queued so far (posted events, deferred
// deletes, timers already due) without letting time pass: for a check that
// something did NOT follow an action handled on this thread.
inline void drain_events()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The program's style sheet on the application for a scope, so widgets take
// the sizes they have on screen.
class AppStyleSheet {
public:
    explicit AppStyleSheet(const QString& sheet) { qApp->setStyleSheet(sheet); }
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
    AppStyleSheet(const AppStyleSheet&) = delete;
    AppStyleSheet& operator=(const AppStyleSheet&) = delete;
};

// Every button of the row cells in `column` is whole where the table laid it
// out: inside its cell, as wide as its caption needs, clear of its neighbours.
inline void expect_whole_row_buttons(QTableWidget* table, int column)
{
    QCoreApplication::processEvents();
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget* cell = table->cellWidget(row, column);
        ASSERT_NE(cell, nullptr) << "row " << row;
        QList<QRect> taken;
        for (QPushButton* b : cell->findChildren<QPushButton*>()) {
            if (b->isHidden())
                continue;
            const std::string what = "row " + std::to_string(row) + " \"" + b->text().toStdString() + "\"";
            EXPECT_GE(b->width(), b->sizeHint().width()) << what;
            EXPECT_TRUE(cell->rect().contains(b->geometry())) << what;
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(b->geometry())) << what;
            taken << b->geometry();
        }
    }
}
