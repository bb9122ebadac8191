/*
 * Runs SocietyDashboard against a small society whose ledgers, receipts and requests are chosen so
 * that the totals can be worked by hand. The fixture first builds the company and its bank and
 * sales ledgers, then seed() adds rows that must count beside near misses that must not: the wrong
 * month, another company, cancelled, inactive or already decided. Tests read figures() first and
 * hand the result to pending_actions(), which turns it and further reads into labelled counts with
 * a severity. Other tests cover an empty society, tables that cannot be read, and agreement with
 * the dues and aging reports. Changing one seeded row usually shifts expected values in several
 * tests.
 */
#include "tests/app/services/register_fixture.h"

#include "app/services/billing/auto_billing.h"
#include "app/services/dashboards/society_dashboard.h"
#include "core/reports/reports_aging.h"

#include <QtGlobal>

namespace {

// Counts the warnings the dashboard logs while alive.
QStringList* g_warnings = nullptr;
// Replaces Qt's message handler while installed and forwards nothing, so other messages are
// dropped for that time. With g_warnings null it records nothing.
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (g_warnings && type == QtWarningMsg && QLatin1String(ctx.category) == QLatin1String("app.services.society_dashboard"))
        g_warnings->append(msg);
}

class SocietyDashboardTest : public RegisterFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines after it use the database and
        // company id it provides.
        RegisterFixture::SetUp();
        bank = ledger_named(QStringLiteral("Bank OD Account"));
        sales = AccountTree(*db, cid).add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Sales Accounts"));
    }
    // Adds a flat and writes the opening balance straight onto its ledger, so no voucher is
    // needed. A null side leaves the opening neither debit nor credit.
    qint64 flat_with_opening(const QString& no, double amount, const QString& side)
    {
        const qint64 id = add_flat(no);
        exec(QStringLiteral("UPDATE ledgers SET opening_balance = ?, opening_type = ? WHERE id = ?"),
             {amount, side, ledger_of(id)});
        return id;
    }
    // Debits the bank and credits the given ledger. The choice of credited ledger matters: a
    // flat's ledger makes the receipt a maintenance collection, the sales ledger does not.
    void receipt(const QString& date, double amount, qint64 credited, bool cancelled = false)
    {
        post(QStringLiteral("RECEIPT"), date, {{bank, amount, 0}, {credited, 0, amount}}, 0, cancelled);
    }
    // A society with hand-worked figures for 15 March 2026.
    void seed()
    {
        a1 = flat_with_opening(QStringLiteral("A-1"), 1000, QStringLiteral("Dr"));
        post(QStringLiteral("SALES"), QStringLiteral("2026-03-01"), {{ledger_of(a1), 500, 0}, {sales, 0, 500}});
        receipt(QStringLiteral("2026-03-01"), 400, ledger_of(a1)); // owes 1100; collected 400
        flat_with_opening(QStringLiteral("A-2"), 200, QStringLiteral("Cr"));   // in advance
        flat_with_opening(QStringLiteral("A-3"), 0.01, QStringLiteral("Dr"));  // a paisa: no due
        flat_with_opening(QStringLiteral("A-4"), 0.02, QStringLiteral("Dr"));  // owes 0.02
        a5 = flat_with_opening(QStringLiteral("A-5"), 700, QString());         // opening of no side
        post(QStringLiteral("SALES"), QStringLiteral("2026-01-10"), {{ledger_of(a5), 300, 0}, {sales, 0, 300}});
        const qint64 gone = flat_with_opening(QStringLiteral("A-6"), 5000, QStringLiteral("Dr"));
        // Deactivated after its opening of 5000 is set, so A-6 would show up both in the flat
        // count and in the overdue total if inactive flats were read.
        exec(QStringLiteral("UPDATE rwa_flats SET active = 0 WHERE id = ?"), {gone});

        // This date and 1 April lie one day outside March on either side, testing both ends of the
        // month.
        receipt(QStringLiteral("2026-02-28"), 999, sales);       // last month
        receipt(QStringLiteral("2026-04-01"), 777, sales);       // next month
        receipt(QStringLiteral("2026-03-10"), 5000, sales, true); // cancelled
        // Month's last day, two debit lines: 225 + 25.
        post(QStringLiteral("RECEIPT"), QStringLiteral("2026-03-31"),
             {{bank, 225, 0}, {ledger_named(QStringLiteral("Cash")), 25, 0}, {sales, 0, 250}});
        // The last argument books this in the other company, so its 4000 must not reach this
        // society's figures.
        post(QStringLiteral("RECEIPT"), QStringLiteral("2026-03-12"), {{bank, 4000, 0}, {sales, 0, 4000}}, other);

        // Three OPEN and two IN_PROGRESS make five open complaints; RESOLVED and CLOSED do not
        // count.
        for (const char* s : {"OPEN", "OPEN", "IN_PROGRESS", "OPEN", "IN_PROGRESS", "RESOLVED", "CLOSED"})
            complaint(QString::fromLatin1(s));
        exec(QStringLiteral("INSERT INTO rwa_complaints (company_id, title, status) VALUES (?, 'x', 'OPEN')"), {other});

        // Covers both date separators and the two sides of midnight: 23:30 and 00:10 on the 15th
        // count, 00:10 on the 16th does not, and a pass with no expected time is left out.
        for (const QVariant& at : {QVariant(QStringLiteral("2026-03-15 23:30:00")),
                                   QVariant(QStringLiteral("2026-03-15T00:10:00")),
                                   QVariant(QStringLiteral("2026-03-16 00:10:00")), QVariant()})
            exec(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, visitor_name, expected_at) "
                                "VALUES (?, 'v', ?)"),
                 {cid, at});

        // A null and an empty sent_at both mean not yet sent, giving two pending broadcasts; the
        // dated one is done.
        for (const QVariant& sent : {QVariant(), QVariant(QStringLiteral("")), QVariant(QStringLiteral("2026-03-01"))})
            exec(QStringLiteral("INSERT INTO rwa_broadcasts (company_id, subject, sent_at) VALUES (?, 's', ?)"),
                 {cid, sent});
        for (const char* s : {"OPEN", "CLOSED"})
            exec(QStringLiteral("INSERT INTO rwa_polls (company_id, title, options_json, status) "
                                "VALUES (?, 'p', '[]', ?)"),
                 {cid, QString::fromLatin1(s)});
        // Already approved, so the count of profile change requests stays at 0.
        exec(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id, status) "
                            "VALUES (?, 1, 'APPROVED')"),
             {cid});

        // Reductions of a demand: two held for approval, the rest decided,
        // and one held in another company.
        for (const auto& [company, status] : {std::pair{cid, "PENDING_APPROVAL"}, std::pair{cid, "PENDING_APPROVAL"},
                                              std::pair{cid, "APPLIED"}, std::pair{cid, "REJECTED"},
                                              std::pair{other, "PENDING_APPROVAL"}}) {
            // The invoice goes in first because the adjustment below finds it by the highest id.
            // Numbering by the current row count gives each one a different number. No amount is
            // set, and the expected overdue total includes nothing for these.
            exec(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, "
                                "doc_type, lifecycle) VALUES (?, ?, 'PI-' || (SELECT COUNT(*) FROM rwa_invoices), "
                                "'2026-03-01', 'PROFORMA', 'RAISED')"),
                 {company, a1});
            exec(QStringLiteral("INSERT INTO rwa_invoice_adjustments (company_id, invoice_id, type, amount, status) "
                                "VALUES (?, (SELECT MAX(id) FROM rwa_invoices), 'WAIVER', 100, ?)"),
                 {company, QString::fromLatin1(status)});
        }
    }
    void complaint(const QString& status)
    {
        exec(QStringLiteral("INSERT INTO rwa_complaints (company_id, title, status) VALUES (?, 'x', ?)"),
             {cid, status});
    }
    // Builds a new dashboard on each call, so a test that depends on one object across several
    // reads must keep its own.
    SocietyDashboard dashboard() const { return SocietyDashboard(test_session(*db, cid)); }

    // A fixed date passed into the reads keeps the expected values independent of the day the
    // tests run.
    const QDate today{2026, 3, 15};
    qint64 bank = 0;
    qint64 sales = 0;
    qint64 a1 = 0;
    qint64 a5 = 0;
};

TEST_F(SocietyDashboardTest, FiguresMatchHandWorkedValues)
{
    seed();
    person(QStringLiteral("Member"));
    const DashboardHeader h = dashboard().header();
    EXPECT_EQ(h.name, QStringLiteral("Green Park"));
    EXPECT_EQ(h.flats, 5);
    EXPECT_EQ(h.members, 1);

    const DashboardFigures f = dashboard().figures(today);
    // The 200 that A-2 paid in advance is not netted off, which would give 1200.02. A-3's single
    // paisa is below the limit, and A-5 counts only its 300 charge, not the 700 opening.
    EXPECT_DOUBLE_EQ(*f.overdue_total, 1400.02); // 1100 + 0.02 + 300
    EXPECT_EQ(f.owing_flats, 3);
    // Maintenance receipts only: the 400 credited to A-1 on the 1st; the 250
    // on the 31st was credited to a sales ledger, not to a flat.
    EXPECT_DOUBLE_EQ(*f.collected_month, 400.0);
    EXPECT_EQ(f.open_complaints, 5);
    EXPECT_EQ(f.visitors_today, 2); // the local date, not the engine's clock
}

// The figures are optionals, so comparing with 0 also proves that a value is present: an empty
// optional, which stands for a failed read, would not equal 0.
TEST_F(SocietyDashboardTest, EmptySocietyReadsZeroNotEmpty)
{
    exec(QStringLiteral("UPDATE companies SET name = '' WHERE id = ?"), {cid});
    const DashboardHeader h = dashboard().header();
    // A blank company name falls back to this fixed word.
    EXPECT_EQ(h.name, QStringLiteral("Society"));
    EXPECT_EQ(h.flats, 0);
    const DashboardFigures f = dashboard().figures(today);
    EXPECT_EQ(f.overdue_total, 0.0);
    EXPECT_EQ(f.owing_flats, 0);
    EXPECT_EQ(f.collected_month, 0.0);
    EXPECT_EQ(f.visitors_today, 0);
    for (const PendingAction& a : dashboard().pending_actions(today, f)) {
        EXPECT_EQ(a.count, 0) << a.label.toStdString();
        EXPECT_EQ(a.status, QStringLiteral("good"));
    }
}

TEST_F(SocietyDashboardTest, PendingActionsInFixedOrderWithSeverity)
{
    seed();
    const DashboardFigures f = dashboard().figures(today);
    QVector<PendingAction> got = dashboard().pending_actions(today, f);
    // Stops the test here on a wrong size, since the checks below index the list by position.
    ASSERT_EQ(got.size(), 7);
    const QStringList labels{QStringLiteral("Billing periods due"),
                             QStringLiteral("Flats with dues"),
                             QStringLiteral("Open complaints"),
                             QStringLiteral("Pending broadcasts"),
                             QStringLiteral("Active polls"),
                             QStringLiteral("Profile change requests"),
                             QStringLiteral("Waivers / adjustments awaiting approval")};
    const QStringList targets{QStringLiteral("Billing"),           QStringLiteral("RWA Reports"),
                              QStringLiteral("Complaints"),        QStringLiteral("Broadcasts"),
                              QStringLiteral("Polls"),             QStringLiteral("Approvals#profile"),
                              QStringLiteral("Billing#waivers")};
    const QList<qint64> counts{0, 3, 5, 2, 1, 0, 2};
    // A count of zero reads as good. Work waiting is a warn, except that an active poll is only
    // info.
    const QStringList statuses{QStringLiteral("good"), QStringLiteral("warn"), QStringLiteral("warn"),
                               QStringLiteral("warn"), QStringLiteral("info"), QStringLiteral("good"),
                               QStringLiteral("warn")};
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].label, labels[i]);
        EXPECT_EQ(got[i].target, targets[i]);
        EXPECT_EQ(got[i].count, counts[i]) << i;
        EXPECT_EQ(got[i].status, statuses[i]) << i;
    }
    complaint(QStringLiteral("OPEN"));
    // The old figures are passed again, yet the count rises from 5 to 6, so complaints are read
    // afresh rather than taken from f. Five is still a warn and six turns bad.
    got = dashboard().pending_actions(today, f);
    EXPECT_EQ(got[2].count, 6);
    EXPECT_EQ(got[2].status, QStringLiteral("bad"));
}

// A society whose billing is due and whose flats owe has work pending, not a
// clean slate.
TEST_F(SocietyDashboardTest, DueBillingAndOwingFlatsArePending)
{
    const qint64 a1 = flat_with_opening(QStringLiteral("A-1"), 1000, QStringLiteral("Dr"));
    (void)a1;
    // The anchor month itself counts as due, so an anchor of February gives two periods by 15
    // March.
    BillingRunService(test_session(*db, cid, test_admin_actor()))
        .save_schedule({{QStringLiteral("enabled"), 1},
                        {QStringLiteral("default_amount"), 1500},
                        {QStringLiteral("anchor_period"), QStringLiteral("2026-02")}});
    const DashboardFigures f = dashboard().figures(today);
    const QVector<PendingAction> got = dashboard().pending_actions(today, f);
    EXPECT_EQ(got[0].count, 2) << "February and March are due by 15 March";
    EXPECT_EQ(got[0].status, QStringLiteral("warn"));
    EXPECT_EQ(got[1].count, 1);
}

TEST_F(SocietyDashboardTest, FailedReadsAreEmptyAndLoggedOnce)
{
    seed();
    // Renaming the tables makes just the reads that name them fail, while the rest of the database
    // stays usable.
    exec(QStringLiteral("ALTER TABLE rwa_polls RENAME TO gone_polls"));
    exec(QStringLiteral("ALTER TABLE rwa_visitor_passes RENAME TO gone_passes"));
    QStringList warnings;
    g_warnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // One object serves the three calls below, because the test is about not repeating a warning.
    // The polls read fails in both pending_actions() calls but is logged once; with the visitor
    // read that makes two warnings.
    const SocietyDashboard d = dashboard();
    const DashboardFigures f = d.figures(today);
    const QVector<PendingAction> first = d.pending_actions(today, f);
    d.pending_actions(today, f);
    // The handler is restored and the pointer cleared before the local list goes out of scope,
    // otherwise a later warning would be written through a dangling pointer.
    qInstallMessageHandler(previous);
    g_warnings = nullptr;

    EXPECT_FALSE(first[4].count.has_value());
    EXPECT_EQ(first[2].count, 5); // the others still read
    EXPECT_EQ(first[3].count, 2);
    EXPECT_FALSE(f.visitors_today.has_value());
    EXPECT_EQ(f.open_complaints, 5);
    EXPECT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SocietyDashboardTest, OverdueAgreesWithDuesReportAndAging)
{
    seed();
    const DashboardFigures f = dashboard().figures(today);
    const QVector<DuesRow> dues = reader().dues_outstanding_report();
    double total = 0;
    for (const DuesRow& r : dues)
        total += r.outstanding;
    EXPECT_EQ(dues.size(), *f.owing_flats);
    // Sums of doubles may differ in the last digits, so the totals are compared within a tenth of
    // a paisa.
    EXPECT_NEAR(total, *f.overdue_total, 0.001);

    // The flat whose opening names no side: none of its opening is due.
    const AgingReport aging =
        PartyAging(ReportsEngine(CompanySession(*db, cid))).receivables_aging(QStringLiteral("2026-03-15"));
    const QString name = ledger_name(ledger_of(a5));
    // Starting at -1 makes a missing row fail the check instead of passing for a zero balance.
    double aged = -1;
    for (const AgingRow& r : aging.rows)
        if (r.ledger == name)
            aged = r.b0_30 + r.b31_60 + r.b61_90 + r.b90p;
    double reported = -1;
    for (const DuesRow& r : dues)
        if (r.id == a5)
            reported = r.outstanding;
    EXPECT_DOUBLE_EQ(aged, 300.0);
    EXPECT_DOUBLE_EQ(reported, 300.0);
}

} // namespace
