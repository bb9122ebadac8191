// The report frame and the financial statements on a small book whose right
// answers are worked out by hand (see ReportsFixture::post_small_book).

#include "core/country/money_text.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_books.h"
#include "core/reports/reports_cashflow.h"
#include "tests/core/reports/reports_fixture.h"

#include <QScopeGuard>

#include <tuple>

namespace {

using Tb = std::tuple<QString, QString, QString, double, double, double, double, double, double>;

// Turns a row into a tuple so that whole reports can be compared in one check. The fields must
// stay in the order of Tb, because six of them are doubles and a swap would still compile.
Tb tb(const TrialBalanceRow& r)
{
    return {r.ledger, r.group, r.nature, r.opening_dr, r.opening_cr, r.txn_dr, r.txn_cr, r.closing_dr, r.closing_cr};
}

// Adds the closing columns and rounds once at the end, so that binary fractions gathered in the
// sums do not upset exact comparison.
std::pair<double, double> closing_totals(const QVector<TrialBalanceRow>& rows)
{
    double dr = 0, cr = 0;
    for (const TrialBalanceRow& r : rows) {
        dr += r.closing_dr;
        cr += r.closing_cr;
    }
    return {round2(dr), round2(cr)};
}

using Bs = std::tuple<QString, QString, double, QString>;
// Keeps the side next to the balance, because a balance sheet line shows a positive amount and its
// Dr or Cr tells which way it counts.
QVector<Bs> lines(const QVector<BalanceSheetLine>& v)
{
    QVector<Bs> out;
    for (const BalanceSheetLine& l : v)
        out.append({l.ledger, l.group, l.balance, l.side});
    return out;
}

} // namespace

using ReportsFrameTest = ReportsFixture;

// The year start is month and day without a year, and the opening is the full date expected for
// the as-of date.
struct FyCase {
    const char* fy_start;
    const char* as_of;
    const char* open;
};

// ReportsFixture already brings the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring that base in a second time.
class FyOpenTest : public ReportsFixture, public ::testing::WithParamInterface<FyCase> {};

TEST_P(FyOpenTest, OpensTheFinancialYearHoldingTheDate)
{
    const FyCase c = GetParam();
    // A company is created for each case, since the year start is a setting of the company and the
    // shared one must keep its own.
    const qint64 other = new_company(QStringLiteral("FY Co"), QStringLiteral("07"), QString::fromLatin1(c.fy_start));
    EXPECT_EQ(ReportsEngine(CompanySession(*db, other)).fy_open(QString::fromLatin1(c.as_of)),
              QString::fromLatin1(c.open));
}

// The day before the start belongs to the year opened twelve months earlier, and the start day
// opens its own. The 07-15 row shows that the day counts as well as the month: 14 July 2025 is
// still in the year from 2024-07-15. An empty start acts as 04-01.
INSTANTIATE_TEST_SUITE_P(Starts, FyOpenTest,
                         ::testing::Values(FyCase{"04-01", "2025-03-31", "2024-04-01"},
                                           FyCase{"04-01", "2025-04-01", "2025-04-01"},
                                           FyCase{"01-01", "2025-12-31", "2025-01-01"},
                                           FyCase{"07-15", "2025-07-14", "2024-07-15"},
                                           FyCase{"", "2025-03-31", "2024-04-01"}));

TEST_F(ReportsFrameTest, MissingCompanyFallsBackAndMalformedDatesAreRefused)
{
    // With no company behind the id, the year start falls back to 1 April and the company row is
    // empty; neither call throws.
    const ReportsEngine none{CompanySession(*db, 9999)};
    EXPECT_EQ(none.fy_start(), QStringLiteral("04-01"));
    EXPECT_TRUE(none.get_company().empty());
    EXPECT_EQ(rpt().get_company().value(QStringLiteral("name")).toString(), QStringLiteral("Green Park CHS"));
    EXPECT_EQ(rpt().get_company().columns.first(), QStringLiteral("id"));
    // 30 February has the right shape but is no real date, and the next line has a real date in
    // the wrong shape. Both must end in a user error, not in an empty report.
    EXPECT_FALSE(user_error_of([&] { rpt().trial_balance(QStringLiteral("2025-02-30")); }).isEmpty());
    EXPECT_FALSE(user_error_of([&] { rpt().balance_sheet(QStringLiteral("30/06/2025")); }).isEmpty());
}

TEST_F(ReportsFrameTest, TrialBalanceSplitsNominalLedgersAtTheYearOpening)
{
    post_small_book();
    const QVector<TrialBalanceRow> rows = rpt().trial_balance(QStringLiteral("2025-06-30"));
    // Balance sheet ledgers keep their stored opening and show movements of all years: Bank has
    // 400 in and 200 + 500 out, so 1000 becomes 700. Rent and Maintenance Charges show this year
    // alone. What they leave out, 500 of income less 200 of rent, is the 300 in the last row, and
    // without it the columns would not agree.
    const QVector<Tb> expected{
        {"Bank OD Account", "Bank Accounts", "ASSET", 1000, 0, 400, 700, 700, 0},
        {"Flat A-101", "Sundry Debtors", "ASSET", 0, 0, 800, 400, 400, 0},
        {"Rent", "Indirect Expenses", "EXPENSE", 0, 0, 500, 0, 500, 0},
        {"Maintenance Charges", "Sales Accounts", "INCOME", 0, 0, 0, 300, 0, 300},
        {"Capital Account", "Capital Account", "LIABILITY", 0, 1000, 0, 0, 0, 1000},
        // Earlier years' income and expense, left out of their rows, come as one that adds across.
        {"Retained Earnings (b/f)", "Reserves & Surplus", "LIABILITY", 0, 0, 0, 300, 0, 300},
    };
    QVector<Tb> got;
    for (const TrialBalanceRow& r : rows)
        got.append(tb(r));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(closing_totals(rows), std::make_pair(1600.0, 1600.0));

    // In the earlier year itself there is nothing to carry: no retained row.
    const QVector<TrialBalanceRow> march = rpt().trial_balance(QStringLiteral("2025-03-31"));
    // Both March vouchers lie in the year from 2024-04-01, so they stay on their own ledgers. Bank
    // 800, the flat 500 and Rent 200 make 1500 Dr against Capital 1000 and income 500.
    EXPECT_NE(march.last().ledger, QStringLiteral("Retained Earnings (b/f)"));
    EXPECT_EQ(closing_totals(march), std::make_pair(1500.0, 1500.0));
}

TEST_F(ReportsFrameTest, ProfitAndLossCoversExactlyThePeriod)
{
    post_small_book();
    // Both ends of the period count. The sale on 1 April is in, the 500 of 31 March is out, and so
    // are the cancelled rent and the one of July.
    const ProfitAndLossReport p = rpt().profit_and_loss(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    ASSERT_EQ(p.income.size(), 1);
    EXPECT_EQ(p.income[0].ledger, QStringLiteral("Maintenance Charges"));
    EXPECT_EQ(p.income[0].group, QStringLiteral("Sales Accounts"));
    EXPECT_EQ(p.income[0].amount, 300.0);
    ASSERT_EQ(p.expenses.size(), 1);
    // An expense amount is debit less credit, the opposite of income, so that both are positive in
    // the usual case.
    EXPECT_EQ(std::make_tuple(p.expenses[0].ledger, p.expenses[0].dr, p.expenses[0].cr, p.expenses[0].amount),
              std::make_tuple(QStringLiteral("Rent"), 500.0, 0.0, 500.0));
    EXPECT_EQ(std::make_tuple(p.total_income, p.total_expense, p.net_profit), std::make_tuple(300.0, 500.0, -200.0));

    // A sales return is a debit on the income ledger and lowers its amount.
    jv(QStringLiteral("2025-06-30"), sales, debtor, 100);
    // The return is dated on the last day of the period and must still count: credit 300 less
    // debit 100 leaves 200.
    const ProfitAndLossReport after = rpt().profit_and_loss(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    EXPECT_EQ(std::make_tuple(after.income[0].dr, after.income[0].cr, after.income[0].amount),
              std::make_tuple(100.0, 300.0, 200.0));
    // A period that ends before it starts gives an empty report and is not refused.
    EXPECT_TRUE(rpt().profit_and_loss(QStringLiteral("2025-07-01"), QStringLiteral("2025-04-01")).income.isEmpty());
}

TEST_F(ReportsFrameTest, BalanceSheetFoldsBothProfitsIntoReserves)
{
    post_small_book();
    const BalanceSheetReport bs = rpt().balance_sheet(QStringLiteral("2025-06-30"));
    EXPECT_EQ(lines(bs.assets), (QVector<Bs>{{"Bank OD Account", "Bank Accounts", 700, "Dr"},
                                             {"Flat A-101", "Sundry Debtors", 400, "Dr"}}));
    // The loss of the year, 300 - 500, is a debit line among the liabilities and is subtracted
    // there: 1000 - 200 + 300 = 1100, equal to Bank 700 and the flat 400.
    EXPECT_EQ(lines(bs.liabilities),
              (QVector<Bs>{{"Capital Account", "Capital Account", 1000, "Cr"},
                           {"Profit/Loss for the period", "Reserves & Surplus", 200, "Dr"},
                           {"Retained Earnings (earlier years)", "Reserves & Surplus", 300, "Cr"}}));
    // The report keeps the period result with its sign, -200, while the line above shows 200 with
    // the side Dr.
    EXPECT_EQ(std::make_tuple(bs.total_assets, bs.total_liabilities, bs.period_pnl, bs.prior_pnl, bs.total_income,
                              bs.total_expense),
              std::make_tuple(1100.0, 1100.0, -200.0, 300.0, 300.0, 500.0));
    // The argument is the opening day of the year, and only postings before it count: 500 of sales
    // less 200 of rent.
    EXPECT_EQ(rpt().prior_fy_pnl(QStringLiteral("2025-04-01")), 300.0);
}

// Openings that do not agree among themselves are named once, on the side
// that balances: both statements agree and neither shows an unexplained gap.
TEST_F(ReportsFrameTest, OpeningsOutOfBalanceStandAsTheirOwnLine)
{
    // The first row makes debits too large, so the balancing line is a credit among the
    // liabilities; the second row is the mirror of it.
    const struct {
        const char* type;
        double amount;
        const char* tb_side; // the line's side in the trial balance
        bool on_liabilities;
    } cases[] = {
        {"Dr", 500000, "Cr", true},
        {"Cr", 250.5, "Dr", false},
    };
    post_small_book();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The small book's own openings agree at 1000 each, so the whole opening put on Cash is
        // the difference.
        set_opening(cash, c.amount, QString::fromLatin1(c.type));
        const QVector<TrialBalanceRow> rows = rpt().trial_balance(QStringLiteral("2025-06-30"));
        ASSERT_FALSE(rows.isEmpty());
        // The gap is expected as the last row, after the retained earnings, and the check above
        // keeps last() off an empty list.
        const TrialBalanceRow& gap = rows.last();
        EXPECT_EQ(gap.ledger, QStringLiteral("Difference in opening balances"));
        const bool cr = QLatin1String(c.tb_side) == QLatin1String("Cr");
        EXPECT_EQ(std::make_pair(gap.opening_dr, gap.opening_cr), std::make_pair(cr ? 0.0 : c.amount, cr ? c.amount : 0.0));
        // The line carries no movement, so its closing equals its opening.
        EXPECT_EQ(std::make_pair(gap.closing_dr, gap.closing_cr), std::make_pair(gap.opening_dr, gap.opening_cr));
        EXPECT_EQ(closing_totals(rows).first, closing_totals(rows).second);

        const BalanceSheetReport bs = rpt().balance_sheet(QStringLiteral("2025-06-30"));
        const QVector<BalanceSheetLine>& side = c.on_liabilities ? bs.liabilities : bs.assets;
        ASSERT_FALSE(side.isEmpty());
        EXPECT_EQ(lines({side.last()}),
                  (QVector<Bs>{{"Difference in opening balances", "Difference in opening balances", c.amount, c.tb_side}}));
        // The difference is signed: positive when debits exceed credits, negative when credits
        // exceed debits. The amount on the line itself is positive either way.
        EXPECT_EQ(bs.opening_difference, c.on_liabilities ? c.amount : -c.amount);
        EXPECT_EQ(bs.total_assets, bs.total_liabilities);
        // The sheet balances on that line, and says why, as the trial balance does.
        EXPECT_EQ(bs.notes.opening_difference,
                  QStringLiteral("\u26A0 Opening balances differ: %1 by %2")
                      .arg(c.on_liabilities ? QStringLiteral("debits exceed credits")
                                            : QStringLiteral("credits exceed debits"),
                           fmt_money(c.amount)));
        // The same signed figure passed in for the trial balance must give the same sentence, so
        // the two statements cannot explain one gap in different words.
        EXPECT_EQ(rpt().statement_notes(report_notes::TRIAL_BALANCE, bs.opening_difference, bs.as_of).lines(),
                  QStringList{bs.notes.opening_difference});
    }
    // Openings that agree add no line, and nothing is said.
    set_opening(cash, 0, QStringLiteral("Dr"));
    // Cash is set back to nil first, as the last case left 250.5 Cr on it.
    EXPECT_NE(rpt().trial_balance(QStringLiteral("2025-06-30")).last().ledger,
              QStringLiteral("Difference in opening balances"));
    EXPECT_EQ(rpt().balance_sheet(QStringLiteral("2025-06-30")).opening_difference, 0.0);
    EXPECT_TRUE(rpt().balance_sheet(QStringLiteral("2025-06-30")).notes.lines().isEmpty());

    // What a layer above the books says a statement leaves out, as on its day.
    report_notes::set_note(report_notes::BALANCE_SHEET, [](const Database&, qint64, const QString& as_of) -> QString {
        // The hook receives the report's own as-on date, and the check below proves it by finding
        // that date in the text.
        return QStringLiteral("Not counted: demands to ") + as_of;
    });
    // The note is registered outside the fixture, so it would outlive this test. The guard clears
    // it on every way out of the test body, including the early return of a failed ASSERT.
    const auto unset = qScopeGuard([] { report_notes::set_note(report_notes::BALANCE_SHEET, {}); });
    EXPECT_EQ(rpt().balance_sheet(QStringLiteral("2025-06-30")).notes.lines(),
              QStringList{QStringLiteral("Not counted: demands to 2025-06-30")});
    // A note registered for the balance sheet must not show up on the trial balance.
    EXPECT_TRUE(rpt().statement_notes(report_notes::TRIAL_BALANCE, 0, QStringLiteral("2025-06-30")).lines().isEmpty());
}

// Losses beyond everything owed and an overdrawn bank would leave both sides
// below zero as deductions; each balance goes to its home side instead.
TEST_F(ReportsFrameTest, BalanceSheetNeverTotalsBelowZero)
{
    post_small_book();
    // The extra rent takes the bank from 700 to -500 and the loss from 200 to 1400. Left on their
    // usual sides, the assets would be 400 - 500 = -100 and the liabilities 1000 + 300 - 1400 =
    // -100.
    jv(QStringLiteral("2025-06-25"), rent, bank, 1200);
    const BalanceSheetReport bs = rpt().balance_sheet(QStringLiteral("2025-06-30"));
    EXPECT_EQ(lines(bs.assets), (QVector<Bs>{{"Flat A-101", "Sundry Debtors", 400, "Dr"},
                                             {"Profit/Loss for the period", "Reserves & Surplus", 1400, "Dr"}}));
    EXPECT_EQ(lines(bs.liabilities),
              (QVector<Bs>{{"Capital Account", "Capital Account", 1000, "Cr"},
                           {"Retained Earnings (earlier years)", "Reserves & Surplus", 300, "Cr"},
                           {"Bank OD Account", "Bank Accounts", 500, "Cr"}}));
    // The loss now adds to the assets, 400 + 1400, and the overdraft to the liabilities, 1000 +
    // 300 + 500.
    EXPECT_EQ(std::make_pair(bs.total_assets, bs.total_liabilities), std::make_pair(1800.0, 1800.0));
}

// The net result is said once: a caption that names profit or loss and an
// amount that is never negative.
TEST_F(ReportsFrameTest, ProfitAndLossNamesTheNetResult)
{
    // A net of exactly zero counts as a profit, so the caption has a defined value at the
    // boundary.
    const struct {
        double net;
        const char* caption;
        double amount;
    } cases[] = {{-46200, "Net Loss", 46200}, {1250.5, "Net Profit", 1250.5}, {0, "Net Profit", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.net);
        ProfitAndLossReport p;
        // Caption and amount are worked out from this one field, so a report with nothing else
        // filled in is enough.
        p.net_profit = c.net;
        EXPECT_EQ(p.net_caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(p.net_amount(), c.amount);
    }
}

// Deactivating ledgers that still carry balances (a flat's receivable, an
// income ledger with earlier-year postings) must not unbalance either report,
// and both must show the same earlier-years profit.
TEST_F(ReportsFrameTest, InactiveLedgersWithBalancesKeepTheReportsInAgreement)
{
    post_small_book();
    // These two ledgers carry 400 of the closing debits and both years' income, so dropping either
    // one would break the totals of 1600.
    exec(QStringLiteral("UPDATE ledgers SET active = 0 WHERE id IN (?, ?)"), {debtor, sales});
    const QVector<TrialBalanceRow> rows = rpt().trial_balance(QStringLiteral("2025-06-30"));
    EXPECT_EQ(closing_totals(rows), std::make_pair(1600.0, 1600.0));
    ASSERT_EQ(rows.last().ledger, QStringLiteral("Retained Earnings (b/f)"));
    const BalanceSheetReport bs = rpt().balance_sheet(QStringLiteral("2025-06-30"));
    // The two statements name and place the earlier years' profit differently, so the figures are
    // compared with each other and not only with a constant.
    EXPECT_EQ(rows.last().closing_cr, bs.prior_pnl);
    EXPECT_EQ(bs.total_assets, bs.total_liabilities);
    EXPECT_EQ(lines(bs.assets).size(), 2);

    // A deactivated ledger with nothing left on it is hidden.
    jv(QStringLiteral("2025-06-25"), bank, debtor, 400);
    // The receipt brings the flat to 800 - 800 = 0, which is what allows its row to go without
    // upsetting the totals.
    const QVector<TrialBalanceRow> settled = rpt().trial_balance(QStringLiteral("2025-06-30"));
    for (const TrialBalanceRow& r : settled)
        EXPECT_NE(r.ledger, QStringLiteral("Flat A-101"));
    EXPECT_EQ(closing_totals(settled).first, closing_totals(settled).second);
}

// Ledgers come by nature, group and name as SQLite orders the texts (their
// UTF-8 bytes): capitals before small letters, a name before its longer
// namesakes, accented and CJK letters after plain ones, a letter beyond the
// first 65,536 after the full-width forms, and groups of one nature whose
// names differ only in case apart.
TEST_F(ReportsFrameTest, TrialBalanceListsLedgersInTheBooksOwnTextOrder)
{
    // One new group differs from Bank Accounts only in case, one starts with an accented letter
    // and one is a longer namesake, so that the order of groups is tested as well as that of the
    // ledgers inside them.
    exec(QStringLiteral("INSERT INTO account_groups (company_id, name, nature) VALUES (?, 'bank accounts', 'ASSET'), "
                        "(?, '\u00C9pargne', 'ASSET'), (?, 'Bank Accounts 2', 'ASSET')"),
         {company, company, company});
    // QString holds UTF-16, where the house sign is a surrogate pair starting at D83C and would
    // sort before the full-width A at FF21. In UTF-8 its first byte is F0 against EF, so it comes
    // after. A plain QString comparison would therefore fail on this pair.
    const std::pair<const char*, const char*> ledgers[] = {
        {"rent deposit", "Bank Accounts"},   {"Rent Deposit", "Bank Accounts"},
        {"Repairs", "bank accounts"},        {"Repairs A", "bank accounts"},
        {"Repairs\u00A0B", "bank accounts"}, {"\u00C9mile Dues", "\u00C9pargne"},
        {"\u65E5\u672C Office", "\u00C9pargne"}, {"\uFF21 Wide", "\u00C9pargne"},
        {"\U0001F3E0 House", "\u00C9pargne"},    {"Zeta", "Bank Accounts 2"},
        {"alpha", "Bank Accounts 2"},        {"Alpha", "Bank Accounts 2"},
    };
    AccountTree tree(*db, company);
    // Each ledger needs a balance to be listed. Twelve openings of 10 Dr are met by the 120 Cr on
    // Capital, so no line for an opening difference joins the rows.
    for (const auto& [name, group] : ledgers)
        set_opening(tree.add_ledger(QString::fromUtf8(name), QString::fromUtf8(group)), 10, QStringLiteral("Dr"));
    set_opening(id_of(QStringLiteral("Capital Account")), 120, QStringLiteral("Cr"));
    jv(QStringLiteral("2025-05-05"), rent, bank, 25);

    QStringList shown;
    for (const TrialBalanceRow& r : rpt().trial_balance(QStringLiteral("2025-06-30")))
        shown << r.ledger;
    QStringList ordered;
    // The database itself gives the expected order, so no hand-written list has to follow its
    // rules. The query also returns ledgers the report leaves out, hence the filter on the names
    // shown.
    for (const Row& r : db->execute(QStringLiteral("SELECT l.name FROM ledgers l JOIN account_groups g ON g.id = "
                                                   "l.group_id WHERE l.company_id = ? ORDER BY g.nature, g.name, l.name"),
                                    {company})
                            .rows())
        if (shown.contains(r[0].toString()))
            ordered << r[0].toString();
    // The extra three are Capital Account, Rent and the bank. The count is needed because the
    // expected list is filtered by what was shown: a row missing from the report would be missing
    // from both lists and go unnoticed.
    EXPECT_EQ(shown.size(), std::size(ledgers) + 3);
    // The names are joined into one text so that a failure prints readable lines with their
    // differences.
    EXPECT_EQ(shown.join(u'\n').toStdString(), ordered.join(u'\n').toStdString());
}

TEST_F(ReportsFrameTest, CancelledAndForeignVouchersCountNowhere)
{
    post_small_book();
    // The cancelled rent of 999 is already in the book at this point; the totals are compared
    // again after the foreign voucher is added.
    const auto before = closing_totals(rpt().trial_balance(QStringLiteral("2025-06-30")));
    // A voucher of another company whose line points at this company's bank.
    const qint64 other = new_company(QStringLiteral("Other CHS"));
    // The voucher and its line are written directly to the tables, because the line must point at
    // a ledger of a different company from its voucher.
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, total_amount) "
                        "VALUES (?, 'JOURNAL', 'X/1', '2025-05-01', 77)"),
         {other});
    const qint64 vid = scalar(QStringLiteral("SELECT MAX(id) FROM vouchers")).toLongLong();
    // The line has no matching credit. If the report went by the ledger's company and not the
    // voucher's, closing debits would rise by 77 to 1677 and total assets would be 1177.
    exec(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount) VALUES (?, ?, 77)"), {vid, bank});
    EXPECT_EQ(closing_totals(rpt().trial_balance(QStringLiteral("2025-06-30"))), before);
    EXPECT_EQ(rpt().balance_sheet(QStringLiteral("2025-06-30")).total_assets, 1100.0);
}

TEST_F(ReportsFrameTest, DayBookListsLiveVouchersOfThePeriod)
{
    post_small_book();
    const auto all = rpt().day_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    // The three are the sale, the receipt and the rent of 20 June. March and July lie outside the
    // period.
    ASSERT_EQ(all.size(), 3); // the cancelled one is left out
    EXPECT_EQ(all.first().voucher_date, QStringLiteral("2025-04-01"));
    EXPECT_EQ(all.last().total_amount, 500.0);
    // Without a type the day book lists all kinds. The small book holds journals alone, so asking
    // for payments finds nothing.
    EXPECT_TRUE(rpt().day_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"), QStringLiteral("PAYMENT"))
                    .isEmpty());
}

// "Dr" is a debit, "Cr" a credit, and any other type no opening at all, in
// every report that reads an opening balance.
struct OpeningCase {
    // The type is compared exactly, so "dr" and "Debit" do not count as "Dr".
    const char* type;
    double stored;
    // The opening as each report should read it, positive for a debit and negative for a credit.
    double signed_opening;
};

class OpeningTypeTest : public ReportsFixture, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningTypeTest, EveryReportReadsTheTypeAlike)
{
    const OpeningCase c = GetParam();
    // Cash alone gets an opening, so the openings disagree and the statements may carry a
    // difference line. That is why the loops below pick Cash by name and do not use totals.
    set_opening(cash, c.stored, QString::fromLatin1(c.type));
    const double expected = c.signed_opening;

    const QVector<TrialBalanceRow> rows = rpt().trial_balance(QStringLiteral("2025-06-30"));
    // The sum starts at zero, so a type that gives no opening passes whether the report leaves
    // Cash out or lists it with nil.
    double tb_net = 0;
    for (const TrialBalanceRow& r : rows)
        if (r.ledger == QStringLiteral("Cash"))
            tb_net = r.opening_dr - r.opening_cr;
    EXPECT_EQ(tb_net, expected);

    // Cash in credit is looked for among the assets too. 250 Cr there meets the 250 Dr of the
    // difference line, so the side comes to nil and not below it, and Cash need not move to the
    // liabilities.
    double bs_net = 0;
    for (const BalanceSheetLine& l : rpt().balance_sheet(QStringLiteral("2025-06-30")).assets)
        if (l.ledger == QStringLiteral("Cash"))
            bs_net = l.side == QStringLiteral("Dr") ? l.balance : -l.balance;
    EXPECT_EQ(bs_net, expected);

    const LedgerBookReport book = LedgerBooks(rpt()).cash_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    // One book is expected even when the opening is nil, and the check protects the index on the
    // next line.
    ASSERT_EQ(book.books.size(), 1);
    EXPECT_EQ(book.books[0].opening, expected);
    // The cash-flow plan starts from this figure, so it has to agree in sign as well as in size
    // with the three reports above.
    EXPECT_EQ(CashflowPlanner(rpt().session()).opening_cash(QStringLiteral("2025-06-30")), expected);
}

// The type alone decides the side and the sign of the stored number is ignored: -250 with "Dr" is
// 250 in debit, and -250 with "Cr" is 250 in credit.
INSTANTIATE_TEST_SUITE_P(Types, OpeningTypeTest,
                         ::testing::Values(OpeningCase{"Dr", 250, 250}, OpeningCase{"Dr", -250, 250},
                                           OpeningCase{"Cr", 250, -250}, OpeningCase{"Cr", -250, -250},
                                           OpeningCase{"dr", 250, 0}, OpeningCase{"", 250, 0},
                                           OpeningCase{"Debit", 250, 0}));
