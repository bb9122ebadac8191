// The society window's billing catch-up at start, with the real Billing page:
// the confirmation when periods are due, nothing when billing is off, and a
// run that a closing window stops and waits for.
#include "app/shell/main_window.h"
#include "app/services/society/society_books.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/catch_up_dialog.h"
#include "ui/kit/record_table.h"
#include "app/services/dues/auto_billing_service.h"
#include "app/services/dues/billing_run_worker.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/theme.h"
#include "core/platform/app_release.h"
#include "core/country/country.h"
#include "core/platform/user_prefs.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/shell/startup_prompts.h"
#include "tests/app/acting_users.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The society window with no pages but the Billing page.
class BillingWindow : public RWAMainWindow {
public:
    using RWAMainWindow::RWAMainWindow;

protected:
    std::vector<engine_pages::Entry> engine_page_table() const override { return {}; }
    std::vector<society_pages::Entry> society_page_table() const override
    {
        // Takes the real entry out of the full table, so the page is built just as in the complete
        // window.
        std::vector<society_pages::Entry> t;
        for (society_pages::Entry& r : society_pages::rows())
            if (r.label == QLatin1String(society_pages::BILLING))
                t.push_back(r);
        return t;
    }
};

// The periods are written as year and month. addMonths moves a day that does not exist back to the
// end of its month, so on 31 March one month back still gives February.
QString months_ago(int back) { return QDate::currentDate().addMonths(-back).toString("yyyy-MM"); }

// Waits for cond while the event loop runs; false after the timeout.
bool catch_up_wait_until(const std::function<bool()>& cond, int timeout_ms = 30000)
{
    // The condition is tested before the clock, so one that already holds succeeds at once. Tests
    // also pass a condition that never holds, with a short timeout, simply to let events run for
    // that long.
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers every message box with its default button, noting the titles.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        // A modal box runs an event loop of its own, in which this timer keeps ticking; that is
        // how the box gets answered while the code that opened it is blocked. Other modal widgets
        // are left alone.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                titles << box->windowTitle();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }
    // One entry for each box answered, in the order they came up.
    QStringList titles;

private:
    // Declared after titles and so destroyed before it: the lambda cannot run once the list is
    // gone.
    QTimer timer_;
};

} // namespace

// Sets up one society with three flats and one user, and no billing schedule. Each test saves the
// schedule it needs before opening a window, because the look for due periods happens at start.
class BillingCatchUpTest : public MainWindowTestBase {
protected:
    void SetUp() override
    {
        MainWindowTestBase::SetUp();
        society_books::install();
        keep_startup_prompts_away();
        qputenv(app_release::PRODUCT_ENV, "rwatarsk");
        country::set_active(QStringLiteral("IN"));
        company = std::make_unique<CompanyContext>(new_company_context(QStringLiteral("Green Park"), true));
        FlatsService flats = FlatsService(test_session(company->db, company->company_id)).acting_for(test_admin_actor());
        // Three flats mean three invoices for each billed period, which the invoice counts below
        // rely on.
        for (const char* no : {"A-1", "A-2", "B-1"})
            flats.add_flat(QString::fromLatin1(no));
        Transaction tx(company->db);
        // The id and name match the AuthSession that the windows are opened with.
        tx.execute(QStringLiteral("INSERT INTO rwa_users(id, company_id, username, password_hash, role) "
                                  "VALUES (7, ?, 'asha', 'x', 'treasurer')"),
                   {company->company_id});
        tx.commit();
    }
    void TearDown() override
    {
        // The hook outlives a test and may hold references to that test's local variables, so it
        // is emptied here.
        set_before_due_scan({});
        qunsetenv(app_release::PRODUCT_ENV);
        MainWindowTestBase::TearDown();
    }

    // Saved by a separate actor with the right to edit accounts, so the role under test plays no
    // part in setting up the schedule.
    void schedule(const ScheduleItems& items) const
    {
        BillingRunService(*company)
            .acting_for(Actor{1, QStringLiteral("manager"), {QStringLiteral("edit_accounts")}})
            .save_schedule(items);
    }
    // Each window gets its own context on the same database, so a second one finds what the first
    // left behind.
    BillingWindow* open(const QString& role = QStringLiteral("treasurer"))
    {
        auto* w = MainWindow::create<BillingWindow>(
            CompanyContext(company->db, company->company_id),
            AuthSession(7, QStringLiteral("asha"), role, QStringLiteral("Asha Rao")));
        w->show();
        return w;
    }
    // Null until the window has built its Billing page.
    AutoBillingPage* page_of(BillingWindow* w) const { return qobject_cast<AutoBillingPage*>(w->auto_billing_page()); }
    qint64 count(const char* sql) const { return company->db.execute(QString::fromLatin1(sql)).scalar().toLongLong(); }

    std::unique_ptr<CompanyContext> company;
};

TEST_F(BillingCatchUpTest, DuePeriodsAreOfferedAtStartAndBilledOnlyWhenConfirmed)
{
    // An anchor one month back makes two periods due: last month and the current one.
    schedule({{QStringLiteral("enabled"), true},
              {QStringLiteral("default_amount"), 1000.0},
              {QStringLiteral("anchor_period"), months_ago(1)}});
    // "Not now": nothing is posted.
    bool offered = false;
    // The handler is registered before the window opens, since the dialog comes up on its own
    // while events run.
    when_modal<CatchUpConfirmDialog>([&](CatchUpConfirmDialog* d) {
        offered = true;
        EXPECT_EQ(d->billing_table()->row_count(), 2);
        EXPECT_TRUE(d->heading()->text().contains("post the accounting voucher"));
        d->reject();
    });
    BillingWindow* first = open();
    ASSERT_TRUE(catch_up_wait_until([&] { return offered; }));
    // Lets whatever follows the refusal take place before checking that no run was started.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page_of(first)->is_running());
    EXPECT_EQ(count("SELECT COUNT(*) FROM rwa_invoices"), 0);
    first->close();

    // The next start offers them again; accepting runs both on the worker.
    when_modal<CatchUpConfirmDialog>([](CatchUpConfirmDialog* d) { d->accept(); });
    // Has to exist before the window opens: the box at the end of the run blocks until it is
    // answered.
    BoxAnswerer boxes;
    BillingWindow* second = open();
    ASSERT_TRUE(catch_up_wait_until([&] { return boxes.titles.size() == 1; }));
    EXPECT_EQ(boxes.titles, QStringList({"Billing complete"}));
    // Two periods times three flats gives six invoices, with one successful run recorded for each
    // period.
    EXPECT_EQ(count("SELECT COUNT(*) FROM rwa_invoices"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rwa_billing_runs WHERE status = 'OK'"), 2);
    EXPECT_FALSE(page_of(second)->is_running());
}

TEST_F(BillingCatchUpTest, NothingIsAskedWhenBillingIsOffOrTheUserMayNotBill)
{
    BoxAnswerer boxes;
    bool dialog = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (qobject_cast<CatchUpConfirmDialog*>(QApplication::activeModalWidget())) {
            dialog = true;
            // Closes an unexpected dialog so that the test can go on and fail at its check instead
            // of hanging in the dialog's loop.
            QApplication::activeModalWidget()->close();
        }
    });
    watch.start(5);
    // No schedule has been saved at this point, so billing is off.
    BillingWindow* off = open();
    // Nothing signals that a dialog did not come, so the test gives it 300 ms to appear; the
    // result of the wait is not needed.
    catch_up_wait_until([] { return false; }, 300);
    off->close();

    schedule({{QStringLiteral("enabled"), true}, {QStringLiteral("anchor_period"), months_ago(1)}});
    // Now a period is due and billing is on, so only the role keeps the question away.
    BillingWindow* secretary = open(QStringLiteral("secretary"));
    catch_up_wait_until([] { return false; }, 300);
    secretary->close();
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(boxes.titles.isEmpty());
}

namespace {

// The billing window whose backup question is noted, with what stood open
// when it was asked.
class ReminderBillingWindow : public BillingWindow {
public:
    using BillingWindow::BillingWindow;
    QStringList asked_over; // per question: the modal box open under it, or "none"

protected:
    // Takes the place of the real question box, so a reminder does not block and its answer is
    // always no. What is recorded is the widget that was modal at that moment, which shows whether
    // the question came on top of another box.
    bool ask_yes_no(const QString& title, const QString& text) override
    {
        QWidget* under = QApplication::activeModalWidget();
        asked_over << title + QStringLiteral(" over ") + (under ? under->windowTitle() : QStringLiteral("none"));
        Q_UNUSED(text);
        return false;
    }
};

} // namespace

// "Generate & post" at sign-in: the run's "Billing complete" box and the
// backup reminder never stand one over the other; the reminder comes once
// the outcome has been read.
TEST_F(BillingCatchUpTest, TheBackupReminderWaitsForTheCatchUpRunsOutcome)
{
    // A reminder interval of 7 days, which the society's age set on the next line exceeds.
    prefs().set(QString::fromLatin1(startup_prompts::BACKUP_REMINDER_DAYS_KEY), 7);
    age_company(company->db, company->company_id); // never backed up, a month old: due
    schedule({{QStringLiteral("enabled"), true},
              {QStringLiteral("default_amount"), 1000.0},
              {QStringLiteral("anchor_period"), months_ago(1)}});
    when_modal<CatchUpConfirmDialog>([](CatchUpConfirmDialog* d) { d->accept(); });
    auto* w = MainWindow::create<ReminderBillingWindow>(
        CompanyContext(company->db, company->company_id),
        AuthSession(7, QStringLiteral("asha"), QStringLiteral("treasurer"), QStringLiteral("Asha Rao")));
    w->show();
    // The reminder's timer comes due while the run goes on, and again while
    // its outcome is on screen; each time it waits.
    bool during_run = false;
    QStringList outcome;
    QTimer poll;
    // Plays the part of the user and of the reminder's timer. It keeps ticking inside the box's
    // own event loop, so one handler covers both the running phase and the outcome on screen.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        AutoBillingPage* page = page_of(w); // built when there is something to ask
        // The flag limits the attempt to the first tick that sees the run going.
        if (page && page->is_running() && !during_run) {
            during_run = true;
            w->check_backup_reminder();
            EXPECT_TRUE(w->asked_over.isEmpty());
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Once an outcome is noted the handler does nothing more, so the box is handled a single
        // time.
        if (!box || !outcome.isEmpty())
            return;
        outcome << box->windowTitle();
        // Asked while the outcome box is still open. The reminder has to hold back, and the box is
        // closed only after that has been checked.
        w->check_backup_reminder();
        EXPECT_TRUE(w->asked_over.isEmpty());
        box->done(QMessageBox::Ok);
    });
    poll.start(5);
    ASSERT_TRUE(catch_up_wait_until([&] { return !outcome.isEmpty(); }));
    EXPECT_EQ(outcome, QStringList{QStringLiteral("Billing complete")});
    // No further check is made by hand: the reminder put off earlier has to come by itself.
    ASSERT_TRUE(catch_up_wait_until([&] { return !w->asked_over.isEmpty(); }));
    // Leaves time for a second question; the comparison below accepts exactly one.
    catch_up_wait_until([] { return false; }, 100);
    EXPECT_EQ(w->asked_over, QStringList{QStringLiteral("Backup Reminder over none")});
    EXPECT_FALSE(w->prompt_open());
}

// Decision: closing the window cancels a run and waits for it.
TEST_F(BillingCatchUpTest, ClosingTheWindowStopsTheRunAndWaitsForIt)
{
    // From 48 months back up to the current month makes 49 periods, enough for the window to be
    // closed while the run is still going.
    schedule({{QStringLiteral("enabled"), true},
              {QStringLiteral("default_amount"), 1000.0},
              {QStringLiteral("anchor_period"), months_ago(48)}});
    when_modal<CatchUpConfirmDialog>([](CatchUpConfirmDialog* d) { d->accept(); });
    BillingWindow* w = open();
    AutoBillingPage* page = page_of(w);
    ASSERT_TRUE(catch_up_wait_until([&] { return page->is_running(); }));
    // A QPointer, because the thread may already be deleted by the time close returns.
    QPointer<QThread> thread = page->current_job.thread();
    EXPECT_EQ(w->jobs().running(), QStringList({"the billing run"}));
    ASSERT_TRUE(w->close());
    EXPECT_TRUE(thread.isNull() || thread->isFinished());
    // Read straight after the close and compared again 100 ms later: an unchanged count shows that
    // no worker went on writing.
    const qint64 runs = count("SELECT COUNT(*) FROM rwa_billing_runs");
    // All 49 periods would have been recorded if the close had let the run go to its end.
    EXPECT_LT(runs, 49) << "the run stopped early";
    catch_up_wait_until([] { return false; }, 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rwa_billing_runs"), runs);
}

// What is due is read off the window's thread; a window closed while it
// reads stops the read and asks nothing.
TEST_F(BillingCatchUpTest, TheStartUpLookIsReadOnAWorkerThatClosingStops)
{
    schedule({{QStringLiteral("enabled"), true},
              {QStringLiteral("default_amount"), 1000.0},
              {QStringLiteral("anchor_period"), months_ago(1)}});
    // Atomic because the worker writes them while the test's thread reads them.
    std::atomic<bool> held = false, off_gui = false, stopped = false;
    // Runs on the worker ahead of the scan and stays there until cancelled, so the close below is
    // certain to arrive while the look is under way.
    set_before_due_scan([&](const CancelToken& stop) {
        off_gui = QThread::currentThread() != QCoreApplication::instance()->thread();
        // Set after off_gui, so once the test sees held, the answer about the thread is already
        // there.
        held = true;
        while (!stop.cancelled())
            QThread::msleep(1);
        stopped = true;
    });
    bool offered = false;
    when_modal<CatchUpConfirmDialog>([&](CatchUpConfirmDialog* d) {
        offered = true;
        d->reject();
    });
    BillingWindow* w = open();
    ASSERT_TRUE(catch_up_wait_until([&] { return held.load(); }));
    EXPECT_TRUE(off_gui);
    EXPECT_EQ(w->jobs().running(), QStringList({"the look for billing due"}));
    ASSERT_TRUE(w->close());
    // Already true when close returns, so the close both cancelled the worker and waited for it to
    // notice.
    EXPECT_TRUE(stopped);
    // Gives a dialog that was still queued the chance to show itself before its absence is
    // checked.
    catch_up_wait_until([] { return false; }, 100);
    EXPECT_FALSE(offered);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rwa_billing_runs"), 0);
}
