// The main window's Store command: one store window per main window, gone
// with it and with its company.

#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/store/store_window.h"

#include <gtest/gtest.h>

#include <QPointer>

// Each test opens a main window on a seeded company, opens its store window, then ends the pairing
// in a different way: closing the window, switching company, or closing the company for a restore.
// The store window is watched through a QPointer, which turns null once the widget is destroyed,
// so a raw pointer is never read after its widget has gone. Deferred deletes are posted by hand
// before each such look.
class StoreCommandTest : public MainWindowTestBase {};

TEST_F(StoreCommandTest, OpensOneStoreWindowThatGoesWithTheMainWindow)
{
    MainWindow* w = MainWindow::create(new_company_context(QStringLiteral("Green Mart"), true));
    show_and_wait(w);
    ASSERT_TRUE(w->store_btn());
    EXPECT_FALSE(w->store_btn()->isHidden());
    // Only the last five characters are compared, so whatever stands before the word "Store" on
    // the button is left open.
    EXPECT_EQ(w->store_btn()->text().trimmed().right(5), QStringLiteral("Store"));
    w->store_btn()->click();
    QPointer<QWidget> store = w->store_window();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isVisible());
    EXPECT_TRUE(store->isWindow());
    EXPECT_TRUE(store->windowTitle().endsWith(QStringLiteral("— Store — Green Mart")));
    w->open_store(); // a second command raises the same window
    EXPECT_EQ(w->store_window(), store.data());
    EXPECT_EQ(w->findChildren<store::StoreWindow*>().size(), 1);

    w->close();
    // A deleteLater() takes effect only when its posted event is delivered, and the test body runs
    // no event loop of its own here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(store);
}

TEST_F(StoreCommandTest, SwitchingCompanyClosesTheStoreOfTheOldOne)
{
    MainWindow* w = MainWindow::create(new_company_context(QStringLiteral("Green Mart"), true));
    show_and_wait(w);
    w->open_store();
    QPointer<QWidget> store = w->store_window();
    ASSERT_TRUE(store);
    w->set_company_picker([](MainWindow&) -> std::optional<CompanyContext> {
        return new_company_context(QStringLiteral("Blue Ridge"), true);
    });
    w->change_company();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(store);
    // After the switch the test looks up the live window afresh and no longer goes through w.
    const QList<MainWindow*> live = live_main_windows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_FALSE(live.front()->store_window());
}

TEST_F(StoreCommandTest, ClosingTheCompanyForARestoreClosesItsStoreFile)
{
    MainWindow* w = MainWindow::create(new_company_context(QStringLiteral("Green Mart"), true));
    show_and_wait(w);
    w->open_store();
    QPointer<QWidget> store = w->store_window();
    ASSERT_TRUE(store);
    w->close_company_for_restore();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(store);
}
