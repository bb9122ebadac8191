// Cash-flow planning: half-month periods, the vital few and the tail, stored
// placements and the projection.

#include "core/reports/reports_cashflow.h"
#include "tests/core/reports/reports_fixture.h"

#include <tuple>

using ReportsCashflowTest = ReportsFixture;

// A row gives the inputs and the expected period count, first and last labels and last end date.
// With a count of 0 the three strings are not read, because the test returns before it looks at
// them.
struct PeriodCase {
    const char* as_of;
    int months;
    int count;
    const char* first;
    const char* last;
    const char* last_end;
};

class CashflowPeriodsTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(CashflowPeriodsTest, HalfMonthsFromTheAsOfDate)
{
    const PeriodCase c = GetParam();
    // The start month counts as one of the months, and the first period is the half that holds the
    // date. 2025-03-15 with 4 months covers March to June in 8 halves; a day later the first half
    // of March is gone and 7 remain.
    const QVector<CashflowPeriod> p = CashflowPlanner::cashflow_periods(QString::fromLatin1(c.as_of), c.months);
    ASSERT_EQ(p.size(), c.count);
    if (c.count == 0)
        return;
    // Labels hold an en dash outside ASCII, so they are read as UTF-8; reading them as Latin-1
    // would turn the dash into three wrong characters. The dates are plain ASCII.
    EXPECT_EQ(p.first().label, QString::fromUtf8(c.first));
    EXPECT_EQ(p.last().label, QString::fromUtf8(c.last));
    EXPECT_EQ(p.last().end, QString::fromLatin1(c.last_end));
}

// The 15th still belongs to the first half and the 16th opens the second. The November rows cross
// into the next year and end on 28 or 29 February by leap year, and zero months gives an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Dates, CashflowPeriodsTest,
    ::testing::Values(PeriodCase{"2025-03-15", 4, 8, "1–15 Mar 25", "16–30 Jun 25", "2025-06-30"},
                      PeriodCase{"2025-03-16", 4, 7, "16–31 Mar 25", "16–30 Jun 25", "2025-06-30"},
                      PeriodCase{"2024-11-20", 4, 7, "16–30 Nov 24", "16–28 Feb 25", "2025-02-28"},
                      PeriodCase{"2023-11-01", 4, 8, "1–15 Nov 23", "16–29 Feb 24", "2024-02-29"},
                      PeriodCase{"2025-03-15", 0, 0, "", "", ""}));

TEST(CashflowParetoTest, VitalFewReachEightyPercent)
{
    // The items come unsorted and are taken from the largest down. Of 200 in all, 80% is 160: 100
    // + 50 = 150 falls short, so the 30 is taken too, and the 20 left over is the tail.
    const ParetoSplit s = CashflowPlanner::pareto({{1, "d", 20}, {2, "a", 100}, {3, "c", 30}, {4, "b", 50}});
    QVector<qint64> vital;
    for (const CashflowOpenItem& i : s.vital)
        vital << i.ledger_id;
    EXPECT_EQ(vital, (QVector<qint64>{2, 4, 3}));
    EXPECT_EQ(std::make_pair(s.tail, s.total), std::make_pair(20.0, 200.0));
    // A lone item is vital whatever its size, which leaves a tail of nil.
    const ParetoSplit one = CashflowPlanner::pareto({{7, "x", 5}});
    EXPECT_EQ(std::make_tuple(int(one.vital.size()), one.tail, one.total), std::make_tuple(1, 0.0, 5.0));
    EXPECT_TRUE(CashflowPlanner::pareto({}).vital.isEmpty());
}

TEST_F(ReportsCashflowTest, ForecastPlacesTheVitalFewAndSpreadsTheTail)
{
    // Cash 1000 Dr and bank 200 Cr: 800 to start with.
    set_opening(cash, 1000, QStringLiteral("Dr"));
    set_opening(bank, 200, QStringLiteral("Cr"));
    // Receivables 600, 300, 100 (vital: the first two); a debtor at 0.01 is
    // none. The last is a debtor of a group below Sundry Debtors.
    jv(QStringLiteral("2025-02-01"), debtor, sales, 600);
    jv(QStringLiteral("2025-02-01"), debtor2, sales, 300);
    // The new group copies its company and nature from Sundry Debtors and takes that group as its
    // parent. It must exist before the ledger is added below, since the ledger names its group.
    // The 100 posted there reaches the tail only if the forecast looks through subgroups.
    exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) SELECT company_id, "
                        "'Tenants', id, nature FROM account_groups WHERE company_id = ? AND name = 'Sundry Debtors'"),
         {company});
    const qint64 tenant = AccountTree(*db, company).add_ledger(QStringLiteral("Shop 1"), QStringLiteral("Tenants"));
    jv(QStringLiteral("2025-02-01"), tenant, sales, 100);
    const qint64 tiny = AccountTree(*db, company).add_ledger(QStringLiteral("Flat D-404"), QStringLiteral("Sundry Debtors"));
    // If this balance were counted, the receivables tail below would be 100.01 instead of 100.
    jv(QStringLiteral("2025-02-01"), tiny, sales, 0.01);
    // One payable of 400; a creditor in debit is none.
    jv(QStringLiteral("2025-02-01"), purchase, creditor, 400);
    jv(QStringLiteral("2025-02-01"), creditor2, purchase, 50);

    const CashflowPlanner plan(rpt().session());
    // This start matches the second period, so the whole 600 falls in 16–31 March.
    plan.cashflow_set_expectation(debtor, QStringLiteral("IN"), QStringLiteral("2025-03-16"));
    plan.cashflow_set_expectation(debtor2, QStringLiteral("IN"), QStringLiteral("2025-01-01")); // already past
    // The date is before the as-of date, yet it is the start of the period that holds it, so the
    // 400 is still placed. The 1 January start above matches no period, and its 300 stays
    // unscheduled.
    plan.cashflow_set_expectation(creditor, QStringLiteral("OUT"), QStringLiteral("2025-03-01"));

    // Read here, or of open items the caller read already: the same plan.
    const QString as_of = QStringLiteral("2025-03-15");
    // Both overloads go through the same checks, so a caller that passes its own open items must
    // get the figures the planner reads for itself.
    for (const CashflowForecastReport& f :
         {plan.cashflow_forecast(as_of, 1), plan.cashflow_forecast(as_of, 1, plan.cashflow_open_items(as_of))}) {
        EXPECT_EQ(f.opening, 800.0);
        using R = std::tuple<QString, double, double, double, double>;
        QVector<R> rows;
        for (const CashflowForecastRow& r : f.rows)
            rows.append({r.label, r.inflow, r.outflow, r.net, r.closing});
        // The tail of 100 is spread as 50 in each of the two halves. The first closes at 800 + 50
        // - 400 = 450, and the second at 450 + 600 + 50 = 1100.
        EXPECT_EQ(rows, (QVector<R>{{"1–15 Mar 25", 50, 400, -350, 450}, {"16–31 Mar 25", 650, 0, 650, 1100}}));
        // The unscheduled 300 is reported beside the rows and is in no closing balance, so the
        // projection leaves that money out.
        EXPECT_EQ(std::make_tuple(f.unscheduled_in, f.unscheduled_out, f.tail_in, f.tail_out),
                  std::make_tuple(300.0, 0.0, 100.0, 0.0));
    }
}

TEST_F(ReportsCashflowTest, ExpectationsAreStoredReplacedAndCleared)
{
    const CashflowPlanner plan(rpt().session());
    plan.cashflow_set_expectation(debtor, QStringLiteral("IN"), QStringLiteral("2025-03-01"));
    // A placement is keyed by ledger and kind together. This call replaces the 1 March date, while
    // the OUT placement on the same ledger stands beside it, which makes two entries.
    plan.cashflow_set_expectation(debtor, QStringLiteral("IN"), QStringLiteral("2025-03-16"));
    plan.cashflow_set_expectation(debtor, QStringLiteral("OUT"), QStringLiteral("2025-04-01"));
    CashflowExpectations e = plan.cashflow_get_expectations();
    EXPECT_EQ(e.size(), 2);
    EXPECT_EQ(e.value({debtor, QStringLiteral("IN")}), QStringLiteral("2025-03-16"));
    // A null date removes the placement of that kind and leaves the ledger's other kind alone.
    plan.cashflow_set_expectation(debtor, QStringLiteral("IN"), QString());
    e = plan.cashflow_get_expectations();
    EXPECT_EQ(e.keys(), (QList<QPair<qint64, QString>>{{debtor, QStringLiteral("OUT")}}));
}

// A placement names a kind, a ledger of this company and a real date.
TEST_F(ReportsCashflowTest, ExpectationsRefuseBadKindForeignLedgerAndBadDate)
{
    const qint64 other = new_company(QStringLiteral("Other CHS"));
    const qint64 foreign = id_of(QStringLiteral("Cash"), other);
    const CashflowPlanner plan(rpt().session());
    // Each row breaks one rule, except that the foreign ledger also comes with a null date:
    // clearing a placement must check the ledger just as setting one does. Kinds are matched by
    // exact case, so "in" is refused.
    const std::tuple<qint64, QString, QString> bad[] = {
        {debtor, QStringLiteral("SIDEWAYS"), QStringLiteral("2025-03-01")},
        {debtor, QStringLiteral("in"), QStringLiteral("2025-03-01")},
        {foreign, QStringLiteral("IN"), QStringLiteral("2025-03-01")},
        {foreign, QStringLiteral("IN"), QString()},
        {987654, QStringLiteral("OUT"), QStringLiteral("2025-03-01")},
        {debtor, QStringLiteral("IN"), QStringLiteral("2025-13-01")},
        {debtor, QStringLiteral("IN"), QStringLiteral("soon")},
    };
    // The lambda copies the values under new names because C++17 does not let a lambda capture
    // structured bindings directly.
    for (const auto& [ledger, kind, start] : bad)
        EXPECT_FALSE(user_error_of([&, l = ledger, k = kind, s = start] { plan.cashflow_set_expectation(l, k, s); })
                         .isEmpty())
            << kind.toStdString() << " " << start.toStdString();
    // The arguments used with this actor are valid ones, so the refusal can come only from the
    // missing permission. The exact message is compared to tell it from the other refusals.
    const CashflowPlanner auditor(
        rpt().session().acting_for(Actor{3, QStringLiteral("audit"), {QStringLiteral("view_audit")}}));
    EXPECT_EQ(user_error_of([&] { auditor.cashflow_set_expectation(debtor, QStringLiteral("IN"), QStringLiteral("2025-03-01")); }),
              "You do not have permission to change the cash-flow plan.");
    // Refused calls must leave nothing behind, so the table is counted as a whole, not just for
    // this company.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cashflow_expectations")), 0);
}
