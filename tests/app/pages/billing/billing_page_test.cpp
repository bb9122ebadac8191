// The Billing page's shell and its runs: the tabs, the one run at a time on
// the worker, the confirmation of scheduled runs and late fees, the outcome
// boxes and the audit entry, and the catch-up confirmation dialog.
#include "tests/app/pages/billing_page_support.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/pages/dues/payment_reminders_tab.h"
#include "app/services/dues/billing_run_worker.h"

#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "tests/support/eventually.h"
#include "ui/kit/work_progress.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using Box = QMessageBox::StandardButton;

QStringList tab_texts(const QTabWidget* t)
{
    QStringList out;
    for (int i = 0; i < t->count(); ++i)
        out << t->tabText(i);
    return out;
}

// Answers the next confirmation dialog; `before` runs first (while the user
// would be reading it).
void answer_catch_up(bool accept, std::function<void(CatchUpConfirmDialog*)> before = {})
{
    when_modal<CatchUpConfirmDialog>([accept, before](CatchUpConfirmDialog* d) {
        if (before)
            before(d);
        accept ? d->accept() : d->reject();
    });
}

RunSummary summary(const char* period, const char* kind, int made, int vouchers, const char* status,
                   const char* message = "")
{
    RunSummary s;
    s.period = QString::fromUtf8(period);
    s.kind = QString::fromUtf8(kind);
    s.invoices_created = made;
    s.charges_created = s.kind == QLatin1String("LATE_FEE") ? made : 0;
    s.vouchers_posted = vouchers;
    s.status = QString::fromUtf8(status);
    s.message = QString::fromUtf8(message);
    return s;
}

} // namespace

class BillingPageShellTest : public BillingPageTest {
protected:
    void TearDown() override
    {
        let_run_go();
        set_before_billing_period({});
        set_before_due_scan({});
        BillingPageTest::TearDown();
    }

    // The page with a catch-up run going of every month from `months_back`,
    // held before its first period until let_run_go() or a stop; its outcome
    // box is answered Ok and noted in boxes_seen.
    AutoBillingPage* page_running_catch_up(int months_back)
    {
        monthly(1000, months_ago(months_back));
        AutoBillingPage* p = make_page();
        boxes_seen = std::make_shared<QList<BoxSeen>>();
        answer_boxes(boxes_seen, {Box::Ok});
        expect_run_end();
        set_before_billing_period([gate = gate_](const QString&, const CancelToken& stop) { gate->pass(stop); });
        p->run_catch_up(p->svc.preview_due());
        return p;
    }
    void let_run_go()
    {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->changed.notify_all();
    }

    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::atomic<int> waited = 0;
        // Held until let_run_go() or the stop.
        void pass(const CancelToken& stop)
        {
            ++waited;
            std::unique_lock lock(mutex);
            while (!open && !stop.cancelled())
                changed.wait_for(lock, std::chrono::milliseconds(5));
        }
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::shared_ptr<QList<BoxSeen>> boxes_seen;
};

TEST_F(BillingPageShellTest, TabsStandInTheirPlacesAndThePageRenders)
{
    monthly(1500, months_ago(1));
    AutoBillingPage* p = make_page();
    EXPECT_EQ(tab_texts(p->tabs), QStringList({"Bill Members", "Dues", "Advanced"}));
    EXPECT_EQ(tab_texts(p->adv_tabs), QStringList({"Auto-schedule", "Per-flat rates", "Late fees", "Templates",
                                                    "Payment reminders", "Run history"}));
    EXPECT_TRUE(p->dues_tab());
    EXPECT_TRUE(p->reminders_tab());
    hosts.back()->resize(1100, 760);
    qApp->setStyleSheet(rwa_theme::get_stylesheet());
    QCoreApplication::processEvents();
    const QString out = QDir::temp().filePath(QStringLiteral("billing_page_%1.png"));
    const QImage bill = p->grab().toImage();
    EXPECT_FALSE(bill.isNull());
    bill.save(out.arg(QStringLiteral("bill_members")));
    p->tabs->setCurrentIndex(2);
    p->adv_tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    p->grab().save(out.arg(QStringLiteral("schedule")));
    qApp->setStyleSheet(QString());
}

// Opening the page loads only the tab in view; every other tab is built
// the first time it is shown, once, and then holds what it would have held
// had it been built with the page.
TEST_F(BillingPageShellTest, OnlyTheTabInViewIsBuiltWithThePage)
{
    monthly(1500, months_ago(1));
    AutoBillingPage* p = make_page();
    const auto built = [p] {
        return QList<qsizetype>{p->findChildren<BillMembersTab*>().size(), p->findChildren<DuesRegisterTab*>().size(),
                                p->findChildren<ScheduleTab*>().size(),    p->findChildren<PerFlatTab*>().size(),
                                p->findChildren<LateFeesTab*>().size(),    p->findChildren<TemplatesTab*>().size(),
                                p->findChildren<PaymentRemindersTab*>().size(),
                                p->findChildren<RunHistoryTab*>().size()};
    };
    EXPECT_EQ(built(), QList<qsizetype>({1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(p->bill_tab()->isVisible());

    p->tabs->setCurrentIndex(1);
    EXPECT_EQ(built(), QList<qsizetype>({1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(p->dues_tab()->isVisible());

    p->tabs->setCurrentIndex(2); // Advanced opens on its current tab
    EXPECT_EQ(built(), QList<qsizetype>({1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(p->schedule_tab()->isVisible());
    EXPECT_TRUE(p->schedule_tab()->enabled->isChecked()) << "loaded when built";

    p->adv_tabs->setCurrentIndex(1);
    EXPECT_EQ(built(), QList<qsizetype>({1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(p->per_flat_tab()->isVisible());
    EXPECT_EQ(shown_rows(p->per_flat_tab()->table), 3);
    p->adv_tabs->setCurrentIndex(0);
    p->adv_tabs->setCurrentIndex(1);
    p->tabs->setCurrentIndex(0);
    EXPECT_EQ(built(), QList<qsizetype>({1, 1, 1, 1, 0, 0, 0, 0})) << "each is built once";
}

// A tab first opened while a run is going follows the run as if it had been
// there from the start, and is told when it ends.
TEST_F(BillingPageShellTest, ATabFirstOpenedDuringARunFollowsIt)
{
    AutoBillingPage* p = page_running_catch_up(3);
    ASSERT_TRUE(p->is_running());
    p->tabs->setCurrentIndex(2);
    EXPECT_FALSE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_TRUE(p->schedule_tab()->save_btn->isEnabled()) << "settings stay editable";
    EXPECT_FALSE(p->late_fees_tab()->assess_now->isEnabled());
    DuesRegisterTab* dues = p->dues_tab();
    EXPECT_TRUE(dues->run_busy) << "no payment draws a number while the run writes";
    let_run_go();
    ASSERT_TRUE(wait_for_run());

    EXPECT_EQ(boxes_seen->size(), 1);
    EXPECT_TRUE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_TRUE(p->late_fees_tab()->assess_now->isEnabled());
    EXPECT_FALSE(dues->run_busy);
    ASSERT_FALSE(p->svc.list_runs().isEmpty());
    EXPECT_EQ(held_rows(p->history_tab()->table), p->svc.list_runs().size()) << "a tab built after the run shows it";
}

TEST(BillingRunTotals, GroupsSummariesAndListsWhatDidNotGoThrough)
{
    const struct {
        const char* name;
        QVector<RunSummary> summaries;
        QString text;
        int issues;
    } cases[] = {
        {"billing only",
         {summary("2026-01", "BILLING", 3, 3, "OK"), summary("2026-02", "BILLING", 2, 2, "OK")},
         "Billed 2 period(s): 2026-01, 2026-02\nInvoices generated: 5\nBilling vouchers:   5",
         0},
        {"late fees only",
         {summary("2026-01", "LATE_FEE", 2, 2, "OK"), summary("2026-02", "LATE_FEE", 0, 0, "OK")},
         "Late fees for 2 period(s): 2026-01, 2026-02\nLate fees charged:  2\nLate-fee vouchers:  2",
         0},
        {"nothing", {}, "Nothing was posted.", 0},
        {"a partial period and a kind-less one",
         {summary("2026-01", "BILLING", 2, 2, "PARTIAL", "Flat A-2: no ledger"),
          summary("2026-02", "", 0, 0, "FAILED", "Flat B-1: boom"), summary("2026-01", "LATE_FEE", 1, 1, "OK")},
         "Billed 2 period(s): 2026-01, 2026-02\nInvoices generated: 2\nBilling vouchers:   2\n\nLate fees for 1 "
         "period(s): 2026-01\nLate fees charged:  1\nLate-fee vouchers:  1\n\nIssues:\n  \u2022 2026-01 (BILLING): "
         "Flat A-2: no ledger\n  \u2022 2026-02 (BILLING): Flat B-1: boom",
         2},
        // A scoped run counts as clean only when no flat failed.
        {"manual clean", {summary("2026-03", "BILLING", 3, 3, "MANUAL")},
         "Billed 1 period(s): 2026-03\nInvoices generated: 3\nBilling vouchers:   3", 0},
        {"manual with a failure",
         {summary("2026-03", "BILLING", 2, 2, "MANUAL", "Flat A-2: no ledger")},
         "Billed 1 period(s): 2026-03\nInvoices generated: 2\nBilling vouchers:   2\n\nIssues:\n  \u2022 2026-03 "
         "(BILLING): Flat A-2: no ledger",
         1},
    };
    for (const auto& c : cases) {
        const RunTotals t = run_totals(c.summaries);
        EXPECT_EQ(run_report_text(t), c.text) << c.name;
        EXPECT_EQ(t.issues.size(), c.issues) << c.name;
    }
}

// A run of several due periods on the worker, one flat failing in each:
// every period is billed for the others, the failures are listed, the
// history shows the runs in local time, and the periods stay due.
// The page is built before it has a parent, as the window builds it; its
// write controls follow the acting user once it is attached and shown, and
// again whenever that user changes.
TEST_F(BillingPageShellTest, WriteControlsFollowTheActingUser)
{
    const auto controls = [](AutoBillingPage* p) {
        return QList<QPushButton*>{p->schedule_tab()->run_now, p->bill_tab()->bill_btn, p->schedule_tab()->save_btn,
                                   p->per_flat_tab()->save_btn, p->late_fees_tab()->save_btn,
                                   p->templates_tab()->add_btn};
    };
    const auto expect_all = [&](AutoBillingPage* p, bool enabled, const char* when) {
        SCOPED_TRACE(when);
        for (QPushButton* b : controls(p))
            EXPECT_EQ(b->isEnabled(), enabled) << b->text().toStdString();
    };
    const struct {
        const char* role;
        bool may;
        const char* other;
    } cases[] = {{auth::ROLE_SECRETARY, false, auth::ROLE_ADMIN}, {auth::ROLE_ADMIN, true, auth::ROLE_SECRETARY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        CompanySession engineless = test_session(*db, cid, test_actor(QString::fromLatin1(c.role)));
        engineless.engine.reset();
        auto* p = new AutoBillingPage(engineless);
        layout->addWidget(p);
        show_and_wait(&window);
        expect_all(p, c.may, "attached and shown");

        hand_acting_user(&window, test_actor(QString::fromLatin1(c.other)));
        expect_all(p, !c.may, "after the acting user changed");
        EXPECT_EQ(p->actor().name, QString::fromLatin1(c.other));
        p->act_for(test_actor(QString::fromLatin1(c.role)));
        expect_all(p, c.may, "and changed back");
    }
}

TEST_F(BillingPageShellTest, RunNowBillsEveryDuePeriodAndListsTheFailingFlat)
{
    const ScopedTimeZone tz("IST-5:30");
    monthly(1200, months_ago(2));
    drop_ledger(a2);
    AutoBillingPage* p = make_page();
    const QStringList periods = {months_ago(2), months_ago(1), months_ago(0)};

    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_catch_up(true, [&](CatchUpConfirmDialog* d) {
        EXPECT_EQ(column_texts(d->billing_table(), 0), periods);
        EXPECT_EQ(d->fee_table(), nullptr);
    });
    answer_boxes(seen, {Box::Ok});
    expect_run_end();
    p->schedule_tab()->run_now->click();
    ASSERT_TRUE(wait_for_run());

    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ((*seen)[0].title, "Billing \u2014 done with issues");
    QString expected = QStringLiteral("Billed 3 period(s): %1\nInvoices generated: 6\nBilling vouchers:   6\n\nIssues:")
                           .arg(periods.join(", "));
    for (const QString& period : periods)
        expected += QStringLiteral("\n  \u2022 %1 (BILLING): Flat A-2: flat has no companion ledger").arg(period);
    EXPECT_EQ((*seen)[0].text, expected);
    EXPECT_EQ(invoices(), 6);

    // The history: three PARTIAL runs, their times shown in local time.
    auto* h = p->history_tab()->table;
    ASSERT_EQ(held_rows(h), 3);
    EXPECT_EQ(column_texts(h, 5), QStringList({"PARTIAL", "PARTIAL", "PARTIAL"}));
    const QString stored = p->svc.list_runs().first().ran_at;
    EXPECT_EQ(held_text(h, 0, 0), date_format::local_time_text(stored));
    EXPECT_NE(held_text(h, 0, 0), stored);
    EXPECT_EQ(p->schedule_tab()->last_run_lbl->text(), "Last run: never") << "no period went through cleanly";

    // Billing counts as done only when a run went through: all three are offered again.
    bool offered = false;
    answer_catch_up(false, [&](CatchUpConfirmDialog* d) {
        offered = true;
        EXPECT_EQ(column_texts(d->billing_table(), 0), periods);
    });
    p->run_now();
    ASSERT_TRUE(wait_for_scan());
    EXPECT_TRUE(offered);
    EXPECT_EQ(invoices(), 6);
}

// Flats billed by area that lack it are named before the run, and billed the
// default amount only when the user ticks it.
TEST_F(BillingPageShellTest, RunNowNamesFlatsWithoutTheBillingAreaAndBillsThemOnlyWhenTicked)
{
    schedule({{QStringLiteral("enabled"), 1},
              {QStringLiteral("anchor_period"), months_ago(0)},
              {QStringLiteral("rate_per_sqft"), 4.0},
              {QStringLiteral("default_amount"), 2000.0}});
    set_built_up_area(a1, 1000);
    AutoBillingPage* p = make_page();
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick);
        auto seen = std::make_shared<QList<BoxSeen>>();
        answer_catch_up(true, [&](CatchUpConfirmDialog* d) {
            ASSERT_TRUE(d->area_note());
            EXPECT_TRUE(d->area_note()->text().contains(QLatin1String("A-2, B-1"))) << d->area_note()->text().toStdString();
            ASSERT_TRUE(d->fallback_box());
            EXPECT_FALSE(d->fallback_box()->isChecked());
            d->fallback_box()->setChecked(tick);
        });
        answer_boxes(seen, {Box::Ok});
        expect_run_end();
        p->schedule_tab()->run_now->click();
        ASSERT_TRUE(wait_for_run());
        ASSERT_EQ(seen->size(), 1);
        if (!tick) {
            EXPECT_EQ(invoices(), 1);
            EXPECT_TRUE((*seen)[0].text.contains(QLatin1String("A-2, B-1"))) << (*seen)[0].text.toStdString();
        }
    }
    EXPECT_EQ(invoices(), 3);
    EXPECT_DOUBLE_EQ(db->execute(QStringLiteral("SELECT amount FROM rwa_invoices WHERE flat_id = ?"), {a1})
                         .scalar()
                         .toDouble(),
                     4000.0);
    EXPECT_DOUBLE_EQ(db->execute(QStringLiteral("SELECT amount FROM rwa_invoices WHERE flat_id = ?"), {b1})
                         .scalar()
                         .toDouble(),
                     2000.0);
}

TEST_F(BillingPageShellTest, RunNowAndAssessNowSayWhyNothingRuns)
{
    AutoBillingPage* p = make_page();
    auto seen = std::make_shared<QList<BoxSeen>>();
    // Each answered at once, or once what is due has been read.
    const auto said = [&](void (AutoBillingPage::*action)()) {
        answer_boxes(seen, {Box::Ok});
        (p->*action)();
        EXPECT_TRUE(wait_for_scan());
    };
    said(&AutoBillingPage::run_now);
    schedule({{QStringLiteral("enabled"), true}, {QStringLiteral("anchor_period"), QVariant()}});
    said(&AutoBillingPage::run_now);
    said(&AutoBillingPage::assess_late_fees_now);
    schedule({{QStringLiteral("late_fee_enabled"), true}});
    said(&AutoBillingPage::assess_late_fees_now);
    // The stored schedule decides, not the tab's unsaved editors.
    p->schedule_tab()->enabled->setChecked(false);
    said(&AutoBillingPage::run_now);

    const QStringList titles = {"Auto-billing disabled", "Nothing due", "Late fees disabled", "Nothing to charge",
                                "Nothing due"};
    ASSERT_EQ(seen->size(), titles.size());
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ((*seen)[i].title, titles[i]);
    EXPECT_EQ((*seen)[0].text, "Enable auto-billing and save the schedule first.");
    EXPECT_EQ((*seen)[3].text, "No flats carry overdue dues above the minimum for any due period (or every period "
                               "has already been charged).");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs")), 0);

    AutoBillingPage* bare = make_page(QStringLiteral("treasurer"), false);
    answer_boxes(seen, {Box::Ok, Box::Ok});
    bare->run_now();
    bare->assess_late_fees_now();
    EXPECT_EQ(seen->at(5).title, "Engine unavailable");
    EXPECT_EQ(seen->at(6).text, "The accounting engine isn't available \u2014 late fees can't post vouchers. Re-open "
                                "the company.");
}

// What Run now asks about is read on a worker while the page shows it: the
// run buttons wait, another press is ignored, Cancel ends the read with
// nothing asked. A run then shows which period it bills, and its bar counts
// the period's flats.
TEST_F(BillingPageShellTest, WhatIsDueIsReadOnAWorkerThatCancelStops)
{
    monthly(1000, months_ago(1));
    schedule({{QStringLiteral("late_fee_enabled"), true}});
    AutoBillingPage* p = make_page();
    p->schedule_tab();
    p->late_fees_tab();
    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Ok});
    set_before_due_scan([gate = gate_](const CancelToken& stop) { gate->pass(stop); });
    p->run_now();
    ASSERT_EVENTUALLY(gate_->waited == 1);
    EXPECT_TRUE(p->scanning());
    EXPECT_TRUE(p->progress->isVisible());
    EXPECT_EQ(p->progress->label()->text(), "Looking for the periods due\u2026");
    EXPECT_TRUE(p->progress->cancel_button()->isVisible());
    EXPECT_FALSE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_FALSE(p->late_fees_tab()->assess_now->isEnabled());
    p->assess_late_fees_now(); // ignored without a word
    p->progress->cancel_button()->click();
    ASSERT_TRUE(wait_for_scan());
    EXPECT_FALSE(p->progress->isVisible());
    EXPECT_TRUE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_TRUE(p->late_fees_tab()->assess_now->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen->isEmpty());
    EXPECT_EQ(gate_->waited, 1);

    // Let through, confirmed: the strip follows the run's periods. The run
    // is held before its second period, the first one's text shown.
    let_run_go();
    auto second = std::make_shared<Gate>();
    set_before_billing_period([second, now = months_ago(0)](const QString& period, const CancelToken& stop) {
        if (period == now)
            second->pass(stop);
    });
    answer_catch_up(true, [](CatchUpConfirmDialog*) {});
    expect_run_end();
    p->run_now();
    ASSERT_EVENTUALLY(second->waited == 1);
    EXPECT_TRUE(p->progress->isVisible());
    EXPECT_FALSE(p->progress->cancel_button()->isVisible()) << "a run stops only with its window";
    EXPECT_EVENTUALLY_EQ(p->progress->label()->text(), QStringLiteral("Billing %1 (1 of 2)\u2026").arg(months_ago(1)));
    EXPECT_EVENTUALLY_EQ(p->progress->bar()->value(), 1000) << "every flat of the first period counted";
    EXPECT_EQ(p->progress->bar()->maximum(), 1000);
    {
        std::lock_guard lock(second->mutex);
        second->open = true;
    }
    ASSERT_TRUE(wait_for_run());
    EXPECT_FALSE(p->progress->isVisible());
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->first().title, "Billing complete");
}

// Decision: the late fees charged are the ones the user confirmed, after the
// periods are billed, and only for billed periods past their cutoff.
TEST_F(BillingPageShellTest, TheConfirmedLateFeesAreChargedAfterBilling)
{
    monthly(1000, months_ago(2));
    schedule({{QStringLiteral("late_fee_enabled"), true}, {QStringLiteral("late_fee_value"), 100.0}});
    // The oldest period is billed already, on its billing day: its late fees are due.
    {
        VoucherEngine engine(*db, cid, manager());
        AccountTree chart(*db, cid);
        RunOptions on_the_day;
        on_the_day.today = QDate::fromString(svc().invoice_date_for(months_ago(2)), Qt::ISODate);
        ASSERT_EQ(svc().acting_for(manager()).run_period(months_ago(2), make_voucher_poster(CompanySession::through(engine)), on_the_day)
                      .status,
                  "OK");
    }
    AutoBillingPage* p = make_page();

    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_catch_up(true, [&](CatchUpConfirmDialog* d) {
        EXPECT_EQ(column_texts(d->billing_table(), 0), QStringList({months_ago(1), months_ago(0)}));
        ASSERT_NE(d->fee_table(), nullptr);
        EXPECT_EQ(column_texts(d->fee_table(), 0), QStringList({months_ago(2)}));
        EXPECT_EQ(column_texts(d->fee_table(), 2), QStringList({in_currency("\u00A4 300.00")}));
        // The rule changes while the user reads the dialog.
        schedule({{QStringLiteral("late_fee_value"), 250.0}});
    });
    answer_boxes(seen, {Box::Ok});
    expect_run_end();
    p->run_now();
    ASSERT_TRUE(wait_for_run());

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_late_fees WHERE amount = 100")), 3)
        << "the fee shown, not the new rule's";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_late_fees")), 3);
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ((*seen)[0].title, "Billing complete");
    EXPECT_TRUE((*seen)[0].text.endsWith(QStringLiteral("Late fees for 1 period(s): %1\nLate fees charged:  3\n"
                                                        "Late-fee vouchers:  3")
                                             .arg(months_ago(2))));
    // Billing first, then the late fees: the history lists them in that order (newest first).
    const QVector<BillingRunRecord> runs = p->svc.list_runs();
    ASSERT_GE(runs.size(), 4);
    EXPECT_EQ(runs.first().kind, "LATE_FEE");
}

// Decision: while a run is going nothing else that writes invoices or
// numbers can start, and the tabs are told.
TEST_F(BillingPageShellTest, OneRunAtATimeWithItsButtonsDisabled)
{
    monthly(1000, months_ago(3));
    AutoBillingPage* p = make_page();
    // Built before the run, so the run's own signal is what disables them.
    p->schedule_tab();
    p->late_fees_tab();
    QSignalSpy states(p, &AutoBillingPage::run_state_changed);
    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Ok});
    expect_run_end();
    p->run_catch_up(p->svc.preview_due());
    ASSERT_TRUE(p->is_running());
    EXPECT_FALSE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_FALSE(p->late_fees_tab()->assess_now->isEnabled());
    EXPECT_FALSE(p->bill_tab()->bill_btn->isEnabled());
    EXPECT_TRUE(p->schedule_tab()->save_btn->isEnabled()) << "settings stay editable";
    EXPECT_FALSE(p->kick_run(RunRequest{{months_ago(0)}, {}, {}}));
    p->run_now(); // ignored without a word
    ASSERT_TRUE(wait_for_run());

    EXPECT_EQ(states.size(), 2);
    EXPECT_TRUE(states.first().first().toBool());
    EXPECT_EQ(seen->size(), 1) << "only the outcome box was shown";
    EXPECT_EQ(invoices(), 12);
    EXPECT_TRUE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_TRUE(p->bill_tab()->bill_btn->isEnabled());
    EXPECT_FALSE(p->kick_run(RunRequest{})) << "an empty run starts nothing";
    EXPECT_FALSE(p->is_running());
}

// A run its window stopped (a close or switch that was then refused for
// other work) reports nothing, writes no more, and frees the page.
TEST_F(BillingPageShellTest, ARunStoppedByItsWindowReportsNothingAndFreesThePage)
{
    AutoBillingPage* p = page_running_catch_up(48);
    ASSERT_TRUE(p->is_running());
    EXPECT_TRUE(JobRunner::of(p)->stop_all(std::chrono::seconds(30)).isEmpty());
    ASSERT_TRUE(wait_for_run());
    const qint64 runs = count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs"));
    EXPECT_LT(runs, 49) << "the run stopped early";
    EXPECT_TRUE(boxes_seen->isEmpty()) << "no outcome box for a stopped run";
    EXPECT_FALSE(audit_of(QStringLiteral("auto_billing_run")));
    EXPECT_TRUE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_TRUE(p->bill_tab()->bill_btn->isEnabled());
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs")), runs);
}

// The page going away mid-run stops the run after its current period and
// waits for it: no thread outlives the page.
TEST_F(BillingPageShellTest, APageClosedMidRunStopsTheRunAndWaits)
{
    AutoBillingPage* p = page_running_catch_up(48);
    QPointer<QThread> thread = p->current_job.thread();
    ASSERT_TRUE(thread);
    hosts.clear();
    page = nullptr;
    EXPECT_TRUE(thread.isNull() || thread->isFinished());
    const qint64 runs = count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs"));
    EXPECT_LT(runs, 49) << "the run stopped early";
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs")), runs);
}

TEST_F(BillingPageShellTest, AFailedRunSaysSoAndWritesNoAuditEntry)
{
    AutoBillingPage* p = make_page();
    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Ok});
    expect_run_end();
    // A period that is no period stops the worker on its first step.
    ASSERT_TRUE(p->kick_run(RunRequest{{QStringLiteral("2026-13")}, {}, {}}));
    ASSERT_TRUE(wait_for_run());
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ((*seen)[0].title, "Billing failed");
    EXPECT_EQ((*seen)[0].icon, QMessageBox::Critical);
    EXPECT_FALSE((*seen)[0].text.isEmpty());
    EXPECT_FALSE(audit_of(QStringLiteral("auto_billing_run")));

    answer_boxes(seen, {Box::Ok});
    p->on_run_done(std::nullopt, QString());
    EXPECT_EQ(seen->last().text, "The billing run failed.");
}

// One user per run: a page told to act for another user runs its billing on
// the worker as that user, who is the one checked and the one the bills are
// posted as.
TEST_F(BillingPageShellTest, ARunIsPostedAsTheUserThePageActsFor)
{
    monthly(1000, months_ago(1));
    AutoBillingPage* p = make_page(QStringLiteral("admin"));
    const Actor other = test_actor(QString::fromLatin1(auth::ROLE_TREASURER), 77);
    p->act_for(other);
    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Ok});
    expect_run_end();
    ASSERT_TRUE(p->kick_run(RunRequest{{months_ago(1)}, {}, {}}));
    ASSERT_TRUE(wait_for_run());
    ASSERT_GT(vouchers(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE table_name = 'vouchers' AND action = 'CREATE' "
                                   "AND COALESCE(user_id, 0) <> ?"),
                    {other.user_id}),
              0)
        << "every bill is posted as the user the run was checked for";
}

// The worker on its own: periods in order, billing before late fees, and a
// failure that stops the run with what was committed kept.
TEST_F(BillingPageShellTest, TheWorkerRunsInOrderAndStopsAtAFailure)
{
    monthly(1000, months_ago(2));
    RunWorker empty(test_session(*db, cid, manager()), false, RunRequest{});
    QSignalSpy e(&empty, &RunWorker::done);
    empty.run();
    ASSERT_EQ(e.size(), 1);
    EXPECT_TRUE(e.first().at(0).value<RunSummaries>()->isEmpty());
    EXPECT_EQ(e.first().at(1).toString(), QString());

    RunWorker broken(test_session(*db, cid, manager()), true,
                     RunRequest{{months_ago(2), QStringLiteral("2026-13"), months_ago(1)}, {}, {}});
    QSignalSpy b(&broken, &RunWorker::done);
    broken.run();
    ASSERT_EQ(b.size(), 1);
    EXPECT_FALSE(b.first().at(0).value<RunSummaries>().has_value());
    EXPECT_FALSE(b.first().at(1).toString().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs")), 1) << "the first period stays, the third never ran";
    EXPECT_EQ(invoices(), 3);
}

// ---- the catch-up confirmation dialog ---------------------------------------------------------

TEST(CatchUpDialog, HeadingFollowsTheBasisAndTotalsAddUp)
{
    const QVector<BillingPreview> bills = {{"2026-01", 3, 2500.0, {}}, {"2026-02", 0, 5000.0, {}}};
    const QVector<LateFeeAssessment> fees = {{"2025-12", 1, 150.0, {}}, {"2025-11", 0, 0.0, {}}};

    CatchUpConfirmDialog accrual(bills, fees, QStringLiteral("ACCRUAL"));
    EXPECT_EQ(accrual.windowTitle(), "Auto-billing \u2014 periods due");
    EXPECT_TRUE(accrual.heading()->text().contains("and post the accounting voucher"));
    EXPECT_EQ(accrual.totals_label()->text(),
              in_currency("<b>2 billing period(s) \u00B7 \u00A4 7,500.00  \u00B7  late fees \u00A4 150.00</b>"));
    EXPECT_EQ(column_texts(accrual.billing_table(), 1), QStringList({"3", "0"})) << "a period of no flats still shows";
    EXPECT_EQ(column_texts(accrual.fee_table(), 0), QStringList({"2025-12"})) << "late fees of no flat are not listed";
    EXPECT_EQ(accrual.billing_table()->maximumHeight(), 100);
    EXPECT_FALSE(accrual.billing_table()->isSortingEnabled());

    // Decision: under proforma billing nothing is booked until paid, and the heading says so.
    CatchUpConfirmDialog proforma(bills, {}, QStringLiteral("proforma"));
    EXPECT_FALSE(proforma.heading()->text().contains("post the accounting voucher"));
    EXPECT_TRUE(proforma.heading()->text().contains("payment demand"));
    EXPECT_TRUE(proforma.heading()->text().contains("<b>Nothing is booked</b> until the member pays"));
    EXPECT_EQ(proforma.fee_table(), nullptr);
    EXPECT_EQ(proforma.totals_label()->text(), in_currency("<b>2 billing period(s) \u00B7 \u00A4 7,500.00</b>"));

    // Late fees are posted at once, on either basis: the heading says how
    // many and how much, and never that nothing is booked.
    CatchUpConfirmDialog proforma_fees(bills, fees, QStringLiteral("PROFORMA"));
    EXPECT_FALSE(proforma_fees.heading()->text().contains("Nothing is booked"));
    EXPECT_TRUE(proforma_fees.heading()->text().contains(in_currency("<b>post 1 late fee(s), \u00A4 150.00</b> now")))
        << proforma_fees.heading()->text().toStdString();
    EXPECT_TRUE(accrual.heading()->text().contains(in_currency("<b>post 1 late fee(s), \u00A4 150.00</b>")));
    EXPECT_EQ(proforma_fees.past_months_note(), nullptr) << "no document of them dated";

    CatchUpConfirmDialog fees_only({}, fees, QStringLiteral("ACCRUAL"));
    EXPECT_TRUE(fees_only.heading()->text().startsWith("<b>Late fees are due"));
    EXPECT_TRUE(fees_only.heading()->text().contains(in_currency("Confirming will <b>post 1 late fee(s), \u00A4 150.00</b>")));
    EXPECT_EQ(fees_only.billing_table(), nullptr);
    EXPECT_EQ(fees_only.totals_label()->text(), in_currency("<b>Late fees \u00A4 150.00</b>"));
    EXPECT_EQ(fees_only.fee_table()->maximumHeight(), 70);

    accrual.resize(560, 420);
    const QImage look = accrual.grab().toImage();
    EXPECT_FALSE(look.isNull());
    look.save(QDir::temp().filePath(QStringLiteral("billing_catch_up_dialog.png")));

    const QList<QPushButton*> buttons = accrual.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1]->text(), "Generate && post");
    buttons[0]->click();
    EXPECT_EQ(accrual.result(), QDialog::Rejected);
}
