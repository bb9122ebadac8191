// The home dashboard's figures on a seeded company with a fixed "today".

#include "core/home/home_figures.h"
#include "core/platform/user_prefs.h"
#include "tests/core/reports/reports_fixture.h"
#include "tests/support/log_capture.h"

using namespace home;

namespace {

// Every default figures() call counts from this date, so posting dates in the tests are chosen
// against it: 2025-06-21 lies after today, and 90 days back is 2025-03-22, which makes January and
// February charges old and a charge of 10 May only 41 days old.
const QDate TODAY(2025, 6, 20);

} // namespace

// Builds a fresh HomeFigures for each figures() call on one session held for the whole test, so a
// test can post, cancel or break tables between calls and read the result through a new object.
class HomeFiguresTest : public ReportsFixture {
protected:
    // The session is made as the company opens, before a test breaks its file.
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // Uses db and company, so the base SetUp has to run first.
        session.emplace(*db, company);
    }
    HomeFigures figures(QDate today = TODAY) const
    {
        // The date is captured by value, because the callable outlives this function's parameter.
        return HomeFigures(*session, [today] { return today; });
    }
    // Filled only in SetUp; figures() dereferences it unchecked, so it must not be called before
    // that.
    std::optional<CompanySession> session;
    qint64 add_bank(const QString& name, double opening = 0.0, const QString& side = QStringLiteral("Dr")) const
    {
        // The opening balance stays a positive number and the side gives its sign: 10000 with "Cr"
        // is a bank overdrawn by 10000.
        LedgerFields f;
        f.is_bank = true;
        f.opening_balance = opening;
        f.opening_type = side;
        return AccountTree(*db, company).add_ledger(name, QStringLiteral("Bank Accounts"), f);
    }
    // Switches off the flag alone; the ledger's opening balance and postings stay in the books, so
    // what a figure leaves out is left out by the figure itself.
    void deactivate(qint64 ledger) const { exec(QStringLiteral("UPDATE ledgers SET active = 0 WHERE id = ?"), {ledger}); }
    static QStringList texts(const RiskCheck& c)
    {
        // Keeps the order of the flags, so comparing the whole list catches a missing, an extra
        // and a misplaced flag at once.
        QStringList out;
        for (const RiskFlag& f : c.flags)
            out << f.text;
        return out;
    }
};

// ---- Compact money text ---------------------------------------------------------------------

struct CompactMoneyCase {
    const char* locale;
    double amount;
    // UTF-8, since it holds currency signs; it has to be read with fromUtf8, not fromLatin1.
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failing case is printed as raw bytes.
void PrintTo(const CompactMoneyCase& c, std::ostream* os) { *os << c.locale << " " << c.amount; }

class FmtMoneyTest : public TempEnvTest, public ::testing::WithParamInterface<CompactMoneyCase> {};

TEST_P(FmtMoneyTest, WritesTheCompactForm)
{
    const CompactMoneyCase& c = GetParam();
    // dashboard_money takes only the amount, so the locale has to reach it through this
    // preference, set before the call.
    prefs().set(QStringLiteral("display_locale"), QString::fromLatin1(c.locale));
    EXPECT_EQ(dashboard_money(c.amount), QString::fromUtf8(c.text)) << c.locale << " " << c.amount;
}

// IN goes straight from plain digits to L (100,000) and Cr (10,000,000), so 1500 stays "1,500"
// there but becomes "1.50 K" in US. Because the suffix is fixed before the division is rounded,
// 9999999 / 100000 = 99.99999 prints as "100.00 L" rather than moving up to Cr, and 999999 prints
// as "1000.00 K". The minus sign stands before the currency sign.
INSTANTIATE_TEST_SUITE_P(
    Locales, FmtMoneyTest,
    ::testing::Values(
        CompactMoneyCase{"IN", 12345678.90, "₹ 1.23 Cr"}, CompactMoneyCase{"IN", 250000, "₹ 2.50 L"},
        // Rounded to a whole number before the suffix is chosen.
        CompactMoneyCase{"IN", 99999.60, "₹ 1.00 L"}, CompactMoneyCase{"IN", 99999.40, "₹ 99,999"},
        // The suffix is chosen before the quotient is rounded.
        CompactMoneyCase{"IN", 9999999, "₹ 100.00 L"}, CompactMoneyCase{"IN", -1500, "-₹ 1,500"},
        CompactMoneyCase{"IN", 999, "₹ 999"}, CompactMoneyCase{"IN", 0, "₹ 0"},
        // The sign is taken before rounding; halves go to the even neighbour.
        CompactMoneyCase{"IN", -0.3, "-₹ 0"}, CompactMoneyCase{"IN", 0.5, "₹ 0"}, CompactMoneyCase{"IN", 1.5, "₹ 2"},
        CompactMoneyCase{"IN", 2.5, "₹ 2"}, CompactMoneyCase{"IN", -250000, "-₹ 2.50 L"},
        CompactMoneyCase{"US", 1500, "$ 1.50 K"}, CompactMoneyCase{"US", 999.4, "$ 999"}, CompactMoneyCase{"US", 2500000000.0, "$ 2.50 B"},
        CompactMoneyCase{"US", 999999, "$ 1000.00 K"}, CompactMoneyCase{"US", 1234567, "$ 1.23 M"},
        // Always "." and ",": the locale's own separators are not used.
        CompactMoneyCase{"EU", 1234.5, "€ 1.23 K"}, CompactMoneyCase{"EU", 250, "€ 250"}, CompactMoneyCase{"GB", -42000, "-£ 42.00 K"}));

// ---- Month ranges ---------------------------------------------------------------------------

struct RangesCase {
    const char* today;
    DateRange cur, lm, ly;
};

void PrintTo(const RangesCase& c, std::ostream* os) { *os << c.today; }

// The expected ranges follow from the date alone, but figures() needs an open session, hence the
// company fixture.
class MonthRangesTest : public HomeFiguresTest, public ::testing::WithParamInterface<RangesCase> {};

TEST_P(MonthRangesTest, AlignsOnTodaysDayClampingOnlyTheEnd)
{
    const RangesCase& c = GetParam();
    // The date is given as ISO text and handed in as today, so the result does not depend on the
    // day the test is run.
    const MonthRanges r = figures(QDate::fromString(QString::fromLatin1(c.today), Qt::ISODate)).month_ranges();
    EXPECT_EQ(r.cur, c.cur) << c.today;
    EXPECT_EQ(r.lm, c.lm) << c.today;
    EXPECT_EQ(r.ly, c.ly) << c.today;
}

// Each range starts on the first of its month and ends on today's day number, or on the month's
// last day when that is shorter. From 2025-03-31 the previous month ends on 02-28; from 2024-02-29
// the year before ends on 2023-02-28. January steps back into December of the previous year, and
// on the first of a month all ranges are a single day.
INSTANTIATE_TEST_SUITE_P(
    Calendar, MonthRangesTest,
    ::testing::Values(RangesCase{"2025-03-31",
                                 {"2025-03-01", "2025-03-31"},
                                 {"2025-02-01", "2025-02-28"},
                                 {"2024-03-01", "2024-03-31"}},
                      RangesCase{"2024-02-29",
                                 {"2024-02-01", "2024-02-29"},
                                 {"2024-01-01", "2024-01-29"},
                                 {"2023-02-01", "2023-02-28"}},
                      RangesCase{"2025-01-15",
                                 {"2025-01-01", "2025-01-15"},
                                 {"2024-12-01", "2024-12-15"},
                                 {"2024-01-01", "2024-01-15"}},
                      RangesCase{"2025-07-31",
                                 {"2025-07-01", "2025-07-31"},
                                 {"2025-06-01", "2025-06-30"},
                                 {"2024-07-01", "2024-07-31"}},
                      RangesCase{"2025-06-01",
                                 {"2025-06-01", "2025-06-01"},
                                 {"2025-05-01", "2025-05-01"},
                                 {"2024-06-01", "2024-06-01"}}));

// ---- Header and balances --------------------------------------------------------------------

TEST_F(HomeFiguresTest, CompanyNameIsTheStoredOneOrCompany)
{
    // Outer spaces and markup characters must come back untouched: the name is neither trimmed nor
    // escaped here, so whoever shows it as rich text has to escape it.
    exec(QStringLiteral("UPDATE companies SET name = ? WHERE id = ?"), {QStringLiteral("  <b>Green</b> & Co "), company});
    EXPECT_EQ(figures().company_name(), QStringLiteral("  <b>Green</b> & Co "));
    // No company has this id, so the fallback name is returned instead of an empty one.
    EXPECT_EQ(HomeFigures(CompanySession(*db, company + 99)).company_name(), QStringLiteral("Company"));
}

TEST_F(HomeFiguresTest, CashAndBankNetsLiveBankAndCashLedgersAndFlagsOverdrawnOnes)
{
    set_opening(cash, 500, QStringLiteral("Dr"));
    // jv takes the debit ledger before the credit ledger, so this raises the bank by 1000.
    jv(QStringLiteral("2025-06-01"), bank, sales, 1000);
    const qint64 hdfc = add_bank(QStringLiteral("HDFC Current"));
    jv(QStringLiteral("2025-06-02"), rent, hdfc, 300);
    // Were this cancelled voucher counted, the bank would stand at 1000 - 5000 = -4000 and join
    // the overdrawn list.
    cancel(jv(QStringLiteral("2025-06-03"), rent, bank, 5000));
    // An inactive bank counts nowhere, however overdrawn.
    deactivate(add_bank(QStringLiteral("Old Bank"), 10000, QStringLiteral("Cr")));

    const HomeFigures f = figures();
    // HDFC's -300 lowers the total to 1200; an overdrawn account is netted, not skipped.
    EXPECT_DOUBLE_EQ(f.cash_bank(), 500 + 1000 - 300);
    const QVector<OverdrawnAccount> od = f.overdrawn_accounts();
    ASSERT_EQ(od.size(), 1);
    EXPECT_EQ(od[0].name, QStringLiteral("HDFC Current"));
    EXPECT_DOUBLE_EQ(od[0].net, -300);
}

TEST_F(HomeFiguresTest, OverdrawnNeedsMoreThanOnePaisaInCreditAndListsCashFirst)
{
    struct Case {
        double credit;
        bool flagged;
    };
    // The limit itself, 0.01, is not flagged. Each pass replaces the openings of the one before,
    // and the closing zero shows that the flags disappear again with the balance.
    for (const Case c : {Case{0.01, false}, Case{0.02, true}, Case{2500, true}, Case{0, false}}) {
        set_opening(bank, c.credit, QStringLiteral("Cr"));
        set_opening(cash, c.credit, QStringLiteral("Cr"));
        const QVector<OverdrawnAccount> od = figures().overdrawn_accounts();
        if (!c.flagged) {
            EXPECT_TRUE(od.isEmpty()) << c.credit;
            continue;
        }
        // An ASSERT, because the lines below index into the list.
        ASSERT_EQ(od.size(), 2) << c.credit;
        // Cash comes first although "Bank OD Account" sorts before it by name, so the order is not
        // alphabetical.
        EXPECT_EQ(od[0].name, QStringLiteral("Cash"));
        EXPECT_EQ(od[1].name, QStringLiteral("Bank OD Account"));
        EXPECT_DOUBLE_EQ(od[0].net, -c.credit);
    }
}

TEST_F(HomeFiguresTest, PartyTotalsCountLedgersOfTheGroupAndOfGroupsBelowItInactiveOnesToo)
{
    jv(QStringLiteral("2025-05-01"), debtor, sales, 1000);
    jv(QStringLiteral("2025-05-02"), bank, debtor2, 300); // an advance: against the total
    // Inactive ledgers count here, unlike in cash_bank(): a party that is switched off still owes
    // its 50.
    const qint64 dormant = AccountTree(*db, company).add_ledger(QStringLiteral("Flat C-303"), QStringLiteral("Sundry Debtors"));
    set_opening(dormant, 50, QStringLiteral("Dr"));
    deactivate(dormant);
    // A sub-group of Sundry Debtors: its ledgers are debtors too.
    exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) "
                        "SELECT company_id, 'Tenants', id, 'ASSET' FROM account_groups WHERE company_id = ? AND name = "
                        "'Sundry Debtors'"),
         {company});
    // The ledger names its group, so the Tenants row has to be inserted before this.
    const qint64 tenant = AccountTree(*db, company).add_ledger(QStringLiteral("Shop 1"), QStringLiteral("Tenants"));
    jv(QStringLiteral("2025-05-03"), tenant, sales, 999);
    jv(QStringLiteral("2025-05-04"), purchase, creditor, 400);
    cancel(jv(QStringLiteral("2025-05-05"), purchase, creditor, 7000));

    const HomeFigures f = figures();
    // 1749 in all. The side passed in decides the sign: debtors read positive on "Dr", creditors
    // on "Cr".
    EXPECT_DOUBLE_EQ(f.group_total(QStringLiteral("Sundry Debtors"), QStringLiteral("Dr")), 1000 - 300 + 50 + 999);
    EXPECT_DOUBLE_EQ(f.group_total(QStringLiteral("Sundry Creditors"), QStringLiteral("Cr")), 400);
    // An unknown group gives zero, not an error.
    EXPECT_DOUBLE_EQ(f.group_total(QStringLiteral("No Such Group"), QStringLiteral("Dr")), 0.0);
}

// ---- Income and expense ---------------------------------------------------------------------

TEST_F(HomeFiguresTest, IncomeAndExpenseTakeLiveLinesOfIncomeAndExpenseGroupsWithinTheRange)
{
    jv(QStringLiteral("2025-06-01"), bank, sales, 1000);  // first day: in
    jv(QStringLiteral("2025-06-20"), rent, bank, 300);    // last day: in
    jv(QStringLiteral("2025-06-15"), bank, rent, 50);     // a credit on an expense reduces it
    jv(QStringLiteral("2025-06-10"), bank, debtor, 4000); // neither side is income or expense
    // Another voucher type with its own lines, so the figure cannot rest on journals alone.
    post(QStringLiteral("PAYMENT"), QStringLiteral("2025-06-11"), {dr(purchase, 200), cr(cash, 200)});
    cancel(jv(QStringLiteral("2025-06-12"), rent, bank, 999));
    jv(QStringLiteral("2025-06-21"), rent, bank, 5000);  // after today
    jv(QStringLiteral("2025-05-31"), bank, sales, 7000); // before the month

    const HomeFigures f = figures();
    const IncomeExpense ie = f.income_expense(QStringLiteral("2025-06-01"), QStringLiteral("2025-06-20"));
    EXPECT_DOUBLE_EQ(ie.income, 1000);
    EXPECT_DOUBLE_EQ(ie.expense, 300 - 50 + 200);
    // Takes no range: it uses the month of today up to today, so it agrees with the explicit range
    // above, 1000 - 450 = 550.
    EXPECT_DOUBLE_EQ(f.net_this_month(), 1000 - 450);

    const IncomeExpense may = f.income_expense(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"));
    EXPECT_DOUBLE_EQ(may.income, 7000);
    EXPECT_DOUBLE_EQ(may.expense, 0.0);
    // A range without postings gives zeros.
    const IncomeExpense empty = f.income_expense(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31"));
    EXPECT_DOUBLE_EQ(empty.income, 0.0);
    EXPECT_DOUBLE_EQ(empty.expense, 0.0);
    // Another company's books never enter.
    EXPECT_DOUBLE_EQ(HomeFigures(CompanySession(*db, company + 1)).income_expense("2025-06-01", "2025-06-30").income,
                     0.0);
}

// ---- Risk flags -----------------------------------------------------------------------------

TEST_F(HomeFiguresTest, SpendingFlagNeedsExpenseMoreThanAPaisaAboveIncome)
{
    struct Case {
        double income, expense;
        const char* flag; // nullptr: none
    };
    // In doubles 100.01 - 100 comes out slightly above 0.01, so a bare difference compared with
    // 0.01 would raise a flag in the first case. In the second the excess of 0.02 is enough for a
    // flag, yet its amount is rounded to "₹ 0" in the text.
    const Case cases[] = {
        {100, 100.01, nullptr},
        {0, 0.02, "Spending is ahead of income this month by ₹ 0"},
        {40000, 41500, "Spending is ahead of income this month by ₹ 1,500"},
        {500, 200, nullptr},
    };
    // Keeps the bank well in debit. Without it the third case would leave the bank at 40000 -
    // 41500 = -1500 and add an overdrawn flag to the one expected.
    set_opening(bank, 1e6, QStringLiteral("Dr"));
    QList<qint64> previous;
    for (const Case& c : cases) {
        // Cancelled vouchers drop out of income and expense, so each case starts again from an
        // empty month.
        for (const qint64 v : previous)
            cancel(v);
        previous.clear();
        if (c.income > 0)
            previous << jv(QStringLiteral("2025-06-05"), bank, sales, c.income);
        previous << jv(QStringLiteral("2025-06-06"), rent, bank, c.expense);
        const RiskCheck check = figures().risk_flags();
        EXPECT_TRUE(check.error.isEmpty()) << check.error.toStdString();
        if (!c.flag) {
            EXPECT_TRUE(check.flags.isEmpty()) << c.expense;
            continue;
        }
        ASSERT_EQ(check.flags.size(), 1) << c.expense;
        EXPECT_EQ(check.flags[0].severity, QStringLiteral("bad"));
        EXPECT_EQ(check.flags[0].text, QString::fromUtf8(c.flag));
        EXPECT_EQ(check.flags[0].target, QStringList({"P & L", "Trial Balance"}));
    }
}

TEST_F(HomeFiguresTest, RiskFlagsComeInRuleOrderWithTheirTargets)
{
    jv(QStringLiteral("2025-06-05"), bank, sales, 40000);
    // Paid from cash while the income went to the bank, so cash alone is overdrawn, by 41500, and
    // spending exceeds income by 1500.
    jv(QStringLiteral("2025-06-06"), rent, cash, 41500);
    // Old charges: over 90 days at 2025-06-20.
    jv(QStringLiteral("2025-01-10"), debtor, sales, 250000);
    // Dated in February, so this expense feeds the payables flag without changing June's spending.
    jv(QStringLiteral("2025-02-01"), purchase, creditor, 1500);
    // The largest total outstanding, though none of it is overdue.
    jv(QStringLiteral("2025-05-10"), debtor2, sales, 300000);

    const RiskCheck check = figures().risk_flags();
    EXPECT_TRUE(check.error.isEmpty());
    // The receivables flag counts only the overdue 250000 and names the party with the largest
    // overdue amount, not debtor2, who owes 300000 but only for 41 days.
    EXPECT_EQ(texts(check),
              QStringList({QString::fromUtf8("Spending is ahead of income this month by ₹ 1,500"),
                           QString::fromUtf8("Cash is overdrawn (-₹ 41,500)"),
                           QString::fromUtf8("₹ 2.50 L receivable overdue beyond 90 days — Flat B-202 the largest"),
                           QString::fromUtf8("₹ 1,500 payable overdue beyond 90 days — Power Co the largest")}));
    ASSERT_EQ(check.flags.size(), 4);
    EXPECT_EQ(check.flags[1].severity, QStringLiteral("bad"));
    EXPECT_EQ(check.flags[1].target, QStringList({"Ledger Balances", "Bank Book", "Cash Book"}));
    EXPECT_EQ(check.flags[2].severity, QStringLiteral("warn"));
    EXPECT_EQ(check.flags[2].target, QStringList({"Receivables Aging"}));
    EXPECT_EQ(check.flags[3].target, QStringList({"Payables Aging"}));
}

TEST_F(HomeFiguresTest, AnOverdueTotalOfOnePaisaRaisesNoFlag)
{
    // The same one-paisa limit on both sides: 0.01 receivable stays silent, while 0.02 payable is
    // flagged, though it is written as "₹ 0".
    jv(QStringLiteral("2025-01-10"), debtor, sales, 0.01);
    jv(QStringLiteral("2025-01-10"), purchase, creditor, 0.02);
    EXPECT_EQ(texts(figures().risk_flags()),
              QStringList({QString::fromUtf8("₹ 0 payable overdue beyond 90 days — Power Co the largest")}));
}

// ---- Recent vouchers ------------------------------------------------------------------------

TEST_F(HomeFiguresTest, RecentVouchersAreTheEightNewestLiveOnesNewestFirst)
{
    QList<qint64> ids;
    for (int day = 1; day <= 5; ++day) {
        // Padded to two digits, so day 1 gives "2025-06-01", a valid ISO date that also sorts
        // correctly as text.
        const QString date = QStringLiteral("2025-06-%1").arg(day, 2, 10, QLatin1Char('0'));
        ids << post(QStringLiteral("JOURNAL"), date, {dr(rent, 100.0 * day), cr(bank, 100.0 * day)},
                    QStringLiteral("  rent %1  ").arg(day));
        // Posted after the rent of the same day, so it must come before it in the list.
        ids << jv(date, bank, sales, 10.0 * day);
    }
    // The last id is the sale of 5 June, the voucher expected at the top.
    exec(QStringLiteral("UPDATE vouchers SET narration = NULL WHERE id = ?"), {ids.last()});
    // Has the latest date of all, so it would head the list if cancelled vouchers were let in.
    cancel(jv(QStringLiteral("2025-06-30"), rent, bank, 1));

    const QVector<RecentVoucher> recent = figures().recent_vouchers();
    // Ten live vouchers were posted, two a day; the eight newest cover 5 June back to 2 June and
    // leave out both of 1 June.
    ASSERT_EQ(recent.size(), 8);
    // Within a day, the later posting first.
    EXPECT_EQ(recent[0].voucher_date, QStringLiteral("2025-06-05"));
    EXPECT_DOUBLE_EQ(recent[0].total_amount, 50);
    // A NULL narration stays a null string, and the next one keeps its outer spaces.
    EXPECT_TRUE(recent[0].narration.isNull());
    EXPECT_EQ(recent[1].narration, QStringLiteral("  rent 5  "));
    EXPECT_DOUBLE_EQ(recent[1].total_amount, 500);
    EXPECT_EQ(recent[1].voucher_type, QStringLiteral("JOURNAL"));
    EXPECT_FALSE(recent[1].voucher_number.isEmpty());
    EXPECT_EQ(recent[7].voucher_date, QStringLiteral("2025-06-02"));
    // The rent of 2 June, 100 * 2: the earlier posting of that day, hence the last in the list.
    EXPECT_DOUBLE_EQ(recent[7].total_amount, 200);
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(HomeFiguresTest, FailedReadsGiveFallbacksAreLoggedAndTheRiskCheckSaysWhy)
{
    // Expense without income would normally raise the spending flag, so the empty flag list
    // further down comes from the failed read and not from a month with nothing to report.
    jv(QStringLiteral("2025-06-05"), rent, bank, 500);
    // Renaming the tables makes the queries fail while the database stays open. It has to come
    // after the posting, which needs them.
    exec(QStringLiteral("ALTER TABLE vouchers RENAME TO vouchers_gone"));
    exec(QStringLiteral("ALTER TABLE companies RENAME TO companies_gone"));
    // Must exist before the figures are read, so that their log lines are caught.
    LogCapture log;
    const HomeFigures f = figures();
    EXPECT_EQ(f.company_name(), QStringLiteral("Company"));
    EXPECT_DOUBLE_EQ(f.cash_bank(), 0.0);
    EXPECT_DOUBLE_EQ(f.group_total(QStringLiteral("Sundry Debtors"), QStringLiteral("Dr")), 0.0);
    EXPECT_DOUBLE_EQ(f.net_this_month(), 0.0);
    EXPECT_DOUBLE_EQ(f.income_expense("2025-06-01", "2025-06-20").expense, 0.0);
    EXPECT_TRUE(f.overdrawn_accounts().isEmpty());
    EXPECT_TRUE(f.recent_vouchers().isEmpty());
    // One failing check does not end the run: the log is expected to hold a line for the spending
    // check and one for the aging check.
    const RiskCheck check = f.risk_flags();
    EXPECT_TRUE(check.flags.isEmpty());
    EXPECT_TRUE(check.error.contains(QStringLiteral("vouchers"))) << check.error.toStdString();
    // Each failure leaves a line in the log.
    for (const char* figure : {"the company name", "cash and bank", "a party total", "this month's result",
                               "income and expense", "the overdrawn accounts", "the recent vouchers",
                               "the spending check", "the aging check"})
        EXPECT_TRUE(log.all().contains(QStringLiteral("Home dashboard: %1 could not be read").arg(figure))) << figure;
}

TEST_F(HomeFiguresTest, AFailedAgingKeepsTheFlagsFoundBeforeIt)
{
    jv(QStringLiteral("2025-06-06"), rent, bank, 700);
    // Covers the 700 paid out, so the bank is not overdrawn and the spending flag stands alone.
    set_opening(bank, 10000, QStringLiteral("Dr"));
    // The reports engine reads the company's year start first.
    exec(QStringLiteral("ALTER TABLE companies RENAME TO companies_gone"));
    // Flags and error can both be filled: an error means the list may be incomplete, not that it
    // is empty.
    const RiskCheck check = figures().risk_flags();
    EXPECT_EQ(texts(check), QStringList({QString::fromUtf8("Spending is ahead of income this month by ₹ 700")}));
    EXPECT_TRUE(check.error.contains(QStringLiteral("companies"))) << check.error.toStdString();
}
