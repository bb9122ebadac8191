// The society window's automatic cloud sync against the portal stand-in,
// driven by firing its timers and read through a fake clock.

#include "app/shell/main_window.h"
#include "app/services/society/society_books.h"
#include "app/services/users/auth.h"
#include "app/services/portal/cloud_sync.h"
#include "core/platform/app_release.h"
#include "core/platform/installation_identity.h"
#include "core/platform/user_prefs.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_window_support.h"
#include "tests/support/eventually.h"
#include "tests/support/portal_stand_in.h"
#include "ui/shell/startup_prompts.h"
#include "tests/app/acting_users.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The window with its pages left out: only the sync is looked at here.
class SyncWindow : public RWAMainWindow {
public:
    using RWAMainWindow::RWAMainWindow;

protected:
    // Empty tables mean that no page is built, so no page can start work of its own beside the
    // sync.
    std::vector<engine_pages::Entry> engine_page_table() const override { return {}; }
    std::vector<society_pages::Entry> society_page_table() const override { return {}; }
    bool has_setup_wizard() const override { return false; }
};

// Emits the signal by name because QTimer::timeout is private and cannot be emitted from outside.
// This works on a stopped timer too, and directly connected handlers have run by the time the call
// returns.
void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

} // namespace

// Joins a real society and its sync service to a local portal. The service and the window use the
// same company, so settings changed through svc are what the window finds on its next tick.
class AutoSyncTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        keep_startup_prompts_away();
        qputenv(app_release::PRODUCT_ENV, "rwatarsk");
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key"));
        portal = std::make_unique<PortalStandIn>();
        company = std::make_unique<CompanyContext>(new_company_context(QStringLiteral("Green Park"), true));
        svc = std::make_unique<CloudSyncService>(test_session(company->db, company->company_id));
        svc->act_for(test_system_actor());
        svc->set_server_url(portal->base_url());
    }
    void TearDown() override
    {
        // Windows go first: a sync still running in one of them may be talking to the portal,
        // which is released further down.
        for (MainWindow* w : live_main_windows())
            delete w;
        // The environment belongs to the whole process and would otherwise carry over into later
        // tests.
        qunsetenv(app_release::PRODUCT_ENV);
        svc.reset();
        portal.reset();
    }
    SyncWindow* open()
    {
        auto* w = MainWindow::create<SyncWindow>(*company, AuthSession(7, QStringLiteral("asha"),
                                                                      QString::fromLatin1(auth::ROLE_ADMIN),
                                                                      QStringLiteral("Asha Rao")));
        // Only the timers fired by hand run.
        w->first_sync_timer()->stop();
        // The timers stay usable after being stopped, since fire emits their signal directly.
        w->sync_timer()->stop();
        w->sync_label_timer()->stop();
        // The lambda reads the fixture's now at each call, so a test moves time by assigning to it
        // after the window is open.
        w->set_sync_clock([this] { return now; });
        return w;
    }
    // One tick of the 30-minute timer, waited out.
    void tick(SyncWindow* w)
    {
        // Set up before the timer is fired, so a run that ends quickly cannot finish unnoticed.
        QSignalSpy done(w, &RWAMainWindow::auto_sync_finished);
        fire(w->sync_timer());
        // An ASSERT in this helper leaves only the helper, not the calling test.
        ASSERT_TRUE(w->sync_thread());
        EXPECT_EQ(w->sync_status_label()->text(), QStringLiteral("Cloud sync: syncing\u2026"));
        // Waiting on the spy runs the event loop, which the window needs to receive the end of its
        // run.
        ASSERT_TRUE(done.wait(60000));
        // The thread ends and its references are dropped right after.
        ASSERT_EVENTUALLY(w->sync_thread() == nullptr);
    }
    QString label(SyncWindow* w) const { return w->sync_status_label()->text(); }
    int calls(const char* path) const { return int(portal->requests(QString::fromLatin1(path)).size()); }

    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<CompanyContext> company;
    std::unique_ptr<CloudSyncService> svc;
    QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(14, 30, 0));
};

TEST_F(AutoSyncTest, OffOrNotActivatedStartsNothing)
{
    SyncWindow* w = open();
    fire(w->first_sync_timer());
    EXPECT_EQ(label(w), QStringLiteral("Cloud sync: off"));
    EXPECT_EQ(w->sync_thread(), nullptr);
    // Enabled but never bootstrapped: the label changes from off to not activated, and still no
    // thread starts and no request goes out.
    svc->set_enabled(true);
    fire(w->sync_timer());
    EXPECT_EQ(label(w), QStringLiteral("Cloud sync: not activated"));
    EXPECT_EQ(w->sync_thread(), nullptr);
    EXPECT_TRUE(portal->requests().isEmpty());
}

TEST_F(AutoSyncTest, RunsCyclesAndShowsTheAgeOfTheLastSuccess)
{
    // Registers the society with the portal. This is the single bootstrap request that is counted
    // at the end.
    svc->bootstrap();
    SyncWindow* w = open();

    // A first run that fails: offline, logged.
    portal->script_status(QStringLiteral("/api/v1/sync/snapshot"), 500);
    LogCapture logs;
    tick(w);
    EXPECT_EQ(label(w), QStringLiteral("Sync: offline"));
    EXPECT_TRUE(logs.all().contains(QStringLiteral("auto-sync error: push: Push failed: "))) << logs.all().toStdString();
    EXPECT_FALSE(w->last_sync_at());

    tick(w);
    EXPECT_EQ(label(w), QStringLiteral("Last sync: just now"));
    EXPECT_EQ(*w->last_sync_at(), now);
    // Two ticks but one request for changes: the run that failed at the push did not get that far.
    EXPECT_EQ(calls("/api/v1/sync/changes"), 1);

    // 119.9 seconds is just short of two minutes and shows as 1 min, so the age is rounded down.
    now = now.addMSecs(119900);
    fire(w->sync_label_timer());
    EXPECT_EQ(label(w), QStringLiteral("Last sync: 1 min ago"));

    // A failure after a success keeps the age of that success; a refused
    // token is never answered by registering again.
    portal->revoke_tokens(svc->society_slug());
    // Now 3719.9 seconds after the success, which rounds down to 1h. Had the failed run below
    // counted as a sync, the label would say "just now".
    now = now.addSecs(3600);
    tick(w);
    EXPECT_EQ(label(w), QStringLiteral("Last sync: 1h ago"));
    EXPECT_EQ(calls("/api/v1/sync/bootstrap"), 1);
    EXPECT_TRUE(logs.all().contains(QStringLiteral("auto-sync error: push: Sync token rejected")));
}

TEST_F(AutoSyncTest, ATickWhileARunIsGoingStartsNothing)
{
    svc->bootstrap();
    SyncWindow* w = open();
    // The run's snapshot stays under way until the tick has been tried.
    portal->script_hold(QStringLiteral("/api/v1/sync/snapshot"));
    QSignalSpy done(w, &RWAMainWindow::auto_sync_finished);
    fire(w->first_sync_timer());
    // Kept so that the check after the second firing can tell the same thread from a replacement.
    QThread* running = w->sync_thread();
    ASSERT_TRUE(running);
    fire(w->sync_timer());
    EXPECT_EQ(w->sync_thread(), running);
    EXPECT_EVENTUALLY(calls("/api/v1/sync/snapshot") == 1);
    // Has to come before the wait: the run cannot end while its request is held.
    portal->release();
    ASSERT_TRUE(done.wait(60000));
    ASSERT_EVENTUALLY(w->sync_thread() == nullptr);
    EXPECT_EQ(calls("/api/v1/sync/snapshot"), 1);

    // A cycle of the society running elsewhere (the Cloud Sync page) skips the tick too.
    portal->script_hold(QStringLiteral("/api/v1/sync/snapshot"));
    // The job opens and closes a database object of its own inside its thread instead of sharing
    // the one the window uses.
    std::thread page_job([this] {
        CloudSyncService own(test_session(Database::at_path(company->db.path()), company->company_id));
        own.sync_all();
        own.db().close();
    });
    // Firing before the other cycle is registered would let the window start its own run, so this
    // waits until the cycle is known to be going.
    while (!CloudSyncService::cycle_running(*company))
        QThread::msleep(5);
    fire(w->sync_timer());
    EXPECT_EQ(w->sync_thread(), nullptr);
    // One snapshot from the first part and one from the page's job; a third would mean that the
    // tick had started a run.
    EXPECT_EVENTUALLY(calls("/api/v1/sync/snapshot") == 2);
    portal->release();
    // Joining before the release would wait forever. The checks since the thread started are
    // EXPECTs, because leaving the test with an unjoined std::thread ends the whole program.
    page_job.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->sync_thread(), nullptr);
    EXPECT_EQ(calls("/api/v1/sync/snapshot"), 2);
}

TEST_F(AutoSyncTest, ClosingTheWindowWaitsForARunningSync)
{
    svc->bootstrap();
    SyncWindow* w = open();
    // The delay of 600 ms keeps the run going when close is called.
    portal->script_delay(QStringLiteral("/api/v1/sync/snapshot"), 600);
    fire(w->first_sync_timer());
    // Closing may delete the thread, and the QPointer then turns null instead of dangling. Gone or
    // finished both show that the close waited.
    QPointer<QThread> running = w->sync_thread();
    ASSERT_TRUE(running);
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(!running || running->isFinished());
}
