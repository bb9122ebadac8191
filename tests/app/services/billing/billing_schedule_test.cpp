// The billing schedule, period arithmetic, the due-period scan and per-flat
// amount resolution.

#include "tests/app/services/billing_fixture.h"

using namespace auto_billing;

namespace {

QDate day(int y, int m, int d) { return QDate(y, m, d); }

} // namespace

// Fixture for the schedule's rules. Apart from the flat's own amount and narration, what matters
// here is stored in two tables: the schedule row, written through schedule() or by SQL where a
// test needs a value that saving would change, and the run rows, which run_row adds by hand.
class BillingScheduleTest : public BillingFixture {
protected:
    // Writes a run's outcome without billing anyone, so a test can have any status and kind. It
    // creates no invoices and leaves last_run_period alone.
    void run_row(const QString& period, const QString& status, const QString& kind = QStringLiteral("BILLING"))
    {
        exec(QStringLiteral("INSERT INTO rwa_billing_runs (company_id, period, status, kind) VALUES (?, ?, ?, ?)"),
             {cid, period, status, kind});
    }
};

TEST_F(BillingScheduleTest, DefaultScheduleIsCreatedOnceAndOff)
{
    const BillingSchedule s = svc->get_schedule();
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.frequency, "MONTHLY");
    EXPECT_EQ(s.day_of_month, 1);
    EXPECT_EQ(s.default_narration, "Maintenance charges");
    EXPECT_EQ(s.area_basis, "BUILTUP");
    EXPECT_EQ(s.billing_basis, "ACCRUAL");
    EXPECT_EQ(s.anchor_period, period_of_date(QDate::currentDate()));
    // The first get_schedule stores the default row and later calls return that one, so the id
    // stays the same and the count stays at 1.
    EXPECT_EQ(svc->get_schedule().id, s.id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_schedules")), 1);
    // The anchor is the current month, but a schedule that is switched off has nothing due.
    EXPECT_TRUE(svc->due_periods().isEmpty());
}

TEST_F(BillingScheduleTest, PeriodArithmeticCrossesYearEnds)
{
    EXPECT_EQ(add_months(QStringLiteral("2025-12"), 1), "2026-01");
    EXPECT_EQ(add_months(QStringLiteral("2026-01"), -1), "2025-12");
    // Twelve months back from March 2026 is March 2025, and three more cross a second year end to
    // December 2024.
    EXPECT_EQ(add_months(QStringLiteral("2026-03"), -15), "2024-12");
    EXPECT_EQ(add_months(QStringLiteral("2025-11"), 3), "2026-02");
    EXPECT_EQ(user_error_of([] { parse_period(QStringLiteral("2026-00")); }), "Bad period month: '2026-00'");
    // A full date, a missing dash and letters are all refused. The check is just that some message
    // comes back, not its wording.
    for (const char* bad : {"2026-04-01", "202604", "abc-de"})
        EXPECT_FALSE(user_error_of([&] { parse_period(QString::fromLatin1(bad)); }).isEmpty()) << bad;
}

struct ScanCase {
    const char* name;
    const char* frequency;
    const char* anchor;
    int day_of_month;
    const char* last_run;
    QDate today;
    QStringList expected;
};

// WithParamInterface adds GetParam to an existing fixture, so the cases below run with the
// database and helpers of BillingScheduleTest.
class DueScanTest : public BillingScheduleTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(DueScanTest, ListsDuePeriods)
{
    const ScanCase& c = GetParam();
    schedule({{QStringLiteral("enabled"), 1},
              {QStringLiteral("frequency"), QString::fromLatin1(c.frequency)},
              {QStringLiteral("anchor_period"), QString::fromLatin1(c.anchor)},
              {QStringLiteral("day_of_month"), c.day_of_month}});
    // Set by SQL because saving a schedule does not take last_run_period from the caller.
    if (*c.last_run)
        exec(QStringLiteral("UPDATE rwa_billing_schedules SET last_run_period = ?"), {QString::fromLatin1(c.last_run)});
    EXPECT_EQ(svc->due_periods(c.today), c.expected);
}

// A period falls due on the billing day of its first month: with day 15, April 2026 is missing on
// the 10th and listed on the 15th. The scan starts at the anchor or just after the last run,
// whichever is later, so an anchor in June wins over a last run in February. A last run that is no
// period is ignored, while an anchor that is none gives an empty list. The names become parts of
// test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Periods, DueScanTest,
    ::testing::Values(
        ScanCase{"before_billing_day", "MONTHLY", "2026-01", 15, "", day(2026, 4, 10),
                 {"2026-01", "2026-02", "2026-03"}},
        ScanCase{"on_billing_day", "MONTHLY", "2026-01", 15, "", day(2026, 4, 15),
                 {"2026-01", "2026-02", "2026-03", "2026-04"}},
        ScanCase{"quarterly_first", "QUARTERLY", "2025-11", 1, "", day(2026, 1, 31), {"2025-11"}},
        ScanCase{"quarterly_second", "QUARTERLY", "2025-11", 1, "", day(2026, 3, 1), {"2025-11", "2026-02"}},
        ScanCase{"after_last_run", "MONTHLY", "2026-01", 1, "2026-02", day(2026, 4, 10), {"2026-03", "2026-04"}},
        ScanCase{"anchor_past_last_run", "MONTHLY", "2026-06", 1, "2026-02", day(2026, 7, 20), {"2026-06", "2026-07"}},
        ScanCase{"junk_last_run", "MONTHLY", "2026-03", 1, "junk", day(2026, 4, 10), {"2026-03", "2026-04"}},
        ScanCase{"future_anchor", "MONTHLY", "2026-09", 1, "", day(2026, 4, 10), {}},
        ScanCase{"bad_anchor", "MONTHLY", "2026-13", 1, "", day(2026, 4, 10), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillingScheduleTest, ScanExaminesAtMost600Periods)
{
    schedule({{QStringLiteral("enabled"), 1}, {QStringLiteral("anchor_period"), QStringLiteral("1965-01")}});
    const QStringList due = svc->due_periods(day(2026, 4, 10));
    // 600 months are 50 years, so the scan from January 1965 ends with December 2014. The limit
    // counts from the oldest period, and it is the newest ones that are left out.
    ASSERT_EQ(due.size(), 600);
    EXPECT_EQ(due.first(), "1965-01");
    EXPECT_EQ(due.last(), "2014-12");
}

// Decision: a period is done only when a BILLING run of it ended "OK"; a
// late-fee run, or a PARTIAL or FAILED billing run, leaves it due.
TEST_F(BillingScheduleTest, OnlyAnOkBillingRunMarksAPeriodDone)
{
    schedule({{QStringLiteral("enabled"), 1}, {QStringLiteral("anchor_period"), QStringLiteral("2026-01")}});
    run_row(QStringLiteral("2026-01"), QStringLiteral("OK"), QStringLiteral("LATE_FEE"));
    run_row(QStringLiteral("2026-02"), QStringLiteral("OK"));
    run_row(QStringLiteral("2026-03"), QStringLiteral("PARTIAL"));
    run_row(QStringLiteral("2026-04"), QStringLiteral("FAILED"));
    // run_row moves no cursor, so each period is judged by its own run rows. February drops out
    // from between periods that stay due.
    EXPECT_EQ(svc->due_periods(day(2026, 4, 5)), (QStringList{"2026-01", "2026-03", "2026-04"}));
}

TEST_F(BillingScheduleTest, SaveScheduleConvertsAndRefuses)
{
    // Values out of range are brought into it instead of being refused: day 31 becomes 28, a day
    // that exists in every month, and -3 grace days become 0. The anchor is trimmed and padded,
    // and the last_run_period passed in is not stored.
    schedule({{QStringLiteral("day_of_month"), 31},
              {QStringLiteral("late_fee_grace_days"), -3},
              {QStringLiteral("enabled"), QStringLiteral("yes")},
              {QStringLiteral("anchor_period"), QStringLiteral(" 2026-4 ")},
              {QStringLiteral("last_run_period"), QStringLiteral("2030-01")},
              {QStringLiteral("id"), 99}});
    BillingSchedule s = svc->get_schedule();
    EXPECT_EQ(s.day_of_month, 28);
    EXPECT_EQ(s.late_fee_grace_days, 0);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.anchor_period, "2026-04") << "the anchor is kept as YYYY-MM";
    EXPECT_TRUE(s.last_run_period.isEmpty());
    schedule({{QStringLiteral("day_of_month"), 0}});
    EXPECT_EQ(svc->get_schedule().day_of_month, 1);

    // Choices are compared exactly, so the lower-case spelling is refused although the word is
    // right.
    EXPECT_EQ(user_error_of([&] { schedule({{QStringLiteral("frequency"), QStringLiteral("quarterly")}}); }),
              "frequency must be one of ('MONTHLY', 'QUARTERLY')");
    EXPECT_EQ(user_error_of([&] { schedule({{QStringLiteral("billing_basis"), QStringLiteral("")}}); }),
              "billing_basis must be one of ('ACCRUAL', 'PROFORMA')");
    EXPECT_FALSE(
        user_error_of([&] { schedule({{QStringLiteral("default_amount"), std::numeric_limits<double>::quiet_NaN()}}); })
            .isEmpty());
    EXPECT_FALSE(user_error_of([&] {
                     schedule({{QStringLiteral("gst_rate"), std::numeric_limits<double>::infinity()}});
                 }).isEmpty());
    EXPECT_EQ(user_error_of([&] { svc->acting_for(auditor).save_schedule({{QStringLiteral("enabled"), 0}}); }),
              "You do not have permission to change the billing schedule.");
    // The auditor tried to set this to 0, so it also shows that a refused save changes nothing.
    EXPECT_TRUE(svc->get_schedule().enabled);
}

TEST_F(BillingScheduleTest, PeriodDatesAndInvoiceDates)
{
    // 2024 is a leap year, so February ends on the 29th. A quarter runs over three months from its
    // period: December 2025 ends on 28 February 2026.
    EXPECT_EQ(svc->period_dates(QStringLiteral("2024-02")), std::make_pair(QString("2024-02-01"), QString("2024-02-29")));
    schedule({{QStringLiteral("frequency"), QStringLiteral("QUARTERLY")}, {QStringLiteral("day_of_month"), 28}});
    EXPECT_EQ(svc->period_dates(QStringLiteral("2025-12")), std::make_pair(QString("2025-12-01"), QString("2026-02-28")));
    EXPECT_EQ(svc->invoice_date_for(QStringLiteral("2026-02")), "2026-02-28");
    // Saving would raise 0 to 1, so it is written past the save. The invoice date has to correct
    // the day as well, because no month has a day 0.
    exec(QStringLiteral("UPDATE rwa_billing_schedules SET day_of_month = 0"));
    EXPECT_EQ(svc->invoice_date_for(QStringLiteral("2026-02")), "2026-02-01");
}

TEST_F(BillingScheduleTest, AmountResolutionFollowsOverrideRateDefault)
{
    FlatFields f;
    // The two areas differ so that the amount tells which was used: 1000 × 2.5 = 2500 for the
    // built-up area, 800 × 2.5 = 2000 for the carpet area. With a rate of 0 the default of 1200
    // applies.
    f.built_up_area_sqft = 1000;
    f.area_sqft = 800;
    const qint64 flat = add_flat(QStringLiteral("A-1"), f);
    schedule({{QStringLiteral("rate_per_sqft"), 2.5}, {QStringLiteral("default_amount"), 1200}});
    // Read once and used to the end, also after the flat's own amount is saved. The 1500 expected
    // later therefore cannot come from this copy: resolve_amount looks it up.
    const FlatRecord rec = *reader().get_flat(flat);
    EXPECT_DOUBLE_EQ(svc->resolve_amount(rec, svc->get_schedule()), 2500.0);
    // Stored in lower case, and still taken as the carpet area.
    exec(QStringLiteral("UPDATE rwa_billing_schedules SET area_basis = 'carpet'"));
    EXPECT_DOUBLE_EQ(svc->resolve_amount(rec, svc->get_schedule()), 2000.0);
    exec(QStringLiteral("UPDATE rwa_billing_schedules SET rate_per_sqft = 0"));
    EXPECT_DOUBLE_EQ(svc->resolve_amount(rec, svc->get_schedule()), 1200.0);

    FlatBillingFields fixed;
    fixed.amount = 1500;
    fixed.narration = QStringLiteral("Water charges");
    svc->acting_for(manager).save_flat_billing(flat, fixed);
    EXPECT_DOUBLE_EQ(svc->resolve_amount(rec, svc->get_schedule()), 1500.0);
    EXPECT_EQ(svc->resolve_narration(rec, svc->get_schedule(), QStringLiteral("2025-06")),
              QStringLiteral("Water charges \u2014 2025-06"));

    // Sets nothing but the exclusion, so the save clears the earlier amount and narration, and the
    // narration goes back to the schedule's default text.
    FlatBillingFields excluded;
    excluded.exclude = true;
    svc->acting_for(manager).save_flat_billing(flat, excluded);
    const FlatBilling o = svc->get_flat_billing(flat);
    EXPECT_TRUE(o.exclude);
    EXPECT_FALSE(o.amount.has_value()) << "every save writes all four fields";
    EXPECT_EQ(svc->resolve_narration(rec, svc->get_schedule(), QStringLiteral("2025-06")),
              QStringLiteral("Maintenance charges \u2014 2025-06"));
    // An id without saved settings gives the defaults, not an error.
    EXPECT_EQ(svc->get_flat_billing(flat + 100).exclude, false);
}
