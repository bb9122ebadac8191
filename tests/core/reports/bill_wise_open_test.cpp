// The Bill-wise Outstanding report reads the open bills through the party
// index; it must list what the bill-wise engine's own reading lists, row for
// row and to the paisa.

#include "core/books/account_tree.h"
#include "core/books/bill_wise.h"
#include "core/platform/errors.h"
#include "core/reports/bill_wise_open.h"
#include "tests/core/reports/reports_fixture.h"

namespace {

// Two fixed decimals make the comparison exact to the paisa: 1180 becomes "1180.00", and a stray
// difference far below a paisa does not fail the test.
QString open_bill_paise(double x) { return QString::number(x, 'f', 2); }

// Flattens a report into text: a line with the date and group, one line per bill in report order,
// and a last line with the buckets and total. Comparing two such lists checks order as well as
// content, and a failure prints readable rows.
QStringList open_bill_lines(const BillAging& a)
{
    QStringList out;
    out << a.as_of + QLatin1Char(' ') + a.group;
    for (const bill_wise::AgingRow& r : a.rows)
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10")
                   .arg(r.party, r.bill_number, r.bill_date, open_bill_paise(r.bill_amount),
                        open_bill_paise(r.pending_amount), r.ref_type)
                   .arg(r.bill_ref_id)
                   .arg(r.ledger_id)
                   .arg(r.age_days)
                   .arg(r.bucket);
    // The buckets and total go in too, so two reports with equal rows but different sums still
    // differ.
    const bill_wise::AgingBuckets& b = a.buckets;
    out << QStringLiteral("buckets %1 %2 %3 %4 total %5")
               .arg(open_bill_paise(b.b0_30), open_bill_paise(b.b31_60), open_bill_paise(b.b61_90),
                    open_bill_paise(b.b90p), open_bill_paise(a.total));
    return out;
}

class BillWiseOpenTest : public ReportsFixture {};

} // namespace

// Settled, nearly settled and overpaid bills, parties whose names sort
// differently by bytes and by letters, a party of another company, bills
// sharing dates: the same report either way.
TEST_F(BillWiseOpenTest, ListsTheOpenBillsAsTheBillWiseEngineDoes)
{
    AccountTree tree(*db, company);
    // In UTF-8 the accented letter starts with a byte above every ASCII letter, and lower-case
    // "alpha" sorts after "Zeta" by bytes though before it by letters. A reading that sorts names
    // another way shows up as rows out of order.
    const qint64 accented = tree.add_ledger(QStringLiteral("\u00C9clair Flat"), QStringLiteral("Sundry Debtors"));
    const qint64 lower = tree.add_ledger(QStringLiteral("alpha flat"), QStringLiteral("Sundry Debtors"));
    const qint64 upper = tree.add_ledger(QStringLiteral("Zeta Flat"), QStringLiteral("Sundry Debtors"));
    // Holds a debtor of its own with an open bill, while both readings below are asked for
    // `company`.
    const qint64 elsewhere_company = new_company(QStringLiteral("Other Society"));
    const qint64 elsewhere = AccountTree(*db, elsewhere_company)
                                 .add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"));
    // One journal serves as the voucher behind all the bills recorded below.
    const qint64 v = jv(QStringLiteral("2025-04-01"), debtor, sales, 100);
    BillWiseEngine bills(*db, company);
    struct Bill {
        qint64 ledger;
        const char* number;
        const char* date;
        double amount;
        double pending; // stored as is afterwards
    };
    // The pending amounts sit around the point where a bill counts as settled: 0, 0.004, 0.005,
    // 0.01 and a negative one. The dates sit on bucket edges: on 2025-06-30, INV-2 is 90 days old
    // and PB-1 is 30. INV-10 is dated after that day.
    const Bill made[] = {
        {debtor, "INV-1", "2025-06-20", 1180, 1180},   {debtor, "INV-2", "2025-04-01", 500, 250.5},
        {debtor, "INV-3", "2025-04-01", 700, 0},       {debtor2, "INV-4", "2025-03-01", 90, 0.004},
        {debtor2, "INV-5", "2025-01-15", 90, 0.005},   {debtor2, "ADV-1", "2025-05-05", 300, -300},
        {accented, "INV-6", "2025-06-30", 42.42, 42.42}, {lower, "INV-7", "2024-12-31", 10, 9.99},
        {upper, "INV-8", "2025-06-01", 75, 75},        {upper, "INV-9", "2025-06-01", 25, 25},
        {creditor, "PB-1", "2025-05-31", 640, 640},    {creditor2, "PB-2", "2025-02-28", 64, 0.01},
        {lower, "INV-10", "2025-07-05", 5, 5},
    };
    for (const Bill& b : made) {
        const qint64 id = bills.record_bill(b.ledger, QString::fromLatin1(b.number), QString::fromLatin1(b.date),
                                            b.amount, v);
        // record_bill takes the bill's full amount, so the pending figure is written over it
        // directly.
        exec(QStringLiteral("UPDATE bill_references SET pending_amount = ? WHERE id = ?"), {b.pending, id});
    }
    exec(QStringLiteral("INSERT INTO bill_references (company_id, ledger_id, bill_number, bill_date, bill_amount, "
                        "pending_amount) VALUES (?, ?, 'X-1', '2025-05-01', 10, 10)"),
         {elsewhere_company, elsewhere});

    // Two groups on three dates. The earliest date lies before many of the bills, the last one
    // after all of them.
    for (const QString& group : {bill_wise::DEBTORS, bill_wise::CREDITORS})
        for (const char* as_of : {"2025-06-30", "2025-04-01", "2026-01-31"}) {
            SCOPED_TRACE(QString(group + QLatin1Char(' ') + QLatin1String(as_of)).toStdString());
            const BillAging expected = bills.aging_by_bill(QString::fromLatin1(as_of), group);
            const BillAging got = open_bills_aging(*db, company, QString::fromLatin1(as_of), group);
            // Two empty reports would also be equal, so there must be rows to compare.
            EXPECT_GT(got.rows.size(), 0);
            EXPECT_EQ(open_bill_lines(got), open_bill_lines(expected));
        }
    // A month without its zero, a day the calendar lacks, and no date at all.
    for (const char* bad : {"2025-6-30", "2025-02-30", ""})
        EXPECT_THROW(open_bills_aging(*db, company, QString::fromLatin1(bad)), UserError) << bad;
}

// A screenful of the report (any window of its rows) and its figures summed
// without the rows: the same as the whole report, at every edge and for
// amounts that are not whole paise (two half paise on one date make 0.02
// bill by bill, 0.01 summed as they stand).
TEST_F(BillWiseOpenTest, WindowsAndFiguresAreTheWholeReports)
{
    AccountTree tree(*db, company);
    const qint64 lower = tree.add_ledger(QStringLiteral("alpha flat"), QStringLiteral("Sundry Debtors"));
    const qint64 v = jv(QStringLiteral("2025-04-01"), debtor, sales, 100);
    BillWiseEngine bills(*db, company);
    struct Bill {
        qint64 ledger;
        const char* date;
        double pending;
    };
    // The two bills of 0.005 share a party and a date, so a sum taken per date before rounding
    // would show. The 0.004 beside 250.5 tests the same on another date.
    const Bill made[] = {
        {debtor, "2025-06-20", 1180},  {debtor, "2025-04-01", 250.5}, {debtor, "2025-04-01", 0.004},
        {debtor2, "2025-01-15", 0.005}, {debtor2, "2025-01-15", 0.005}, {debtor2, "2025-05-05", -300},
        {lower, "2024-12-31", 9.99},    {lower, "2025-06-01", 75},     {lower, "2025-06-01", 25},
        {lower, "2025-05-31", 0.015},   {creditor, "2025-05-31", 640}, {creditor2, "2025-02-28", 0.01},
    };
    int n = 0;
    for (const Bill& b : made) {
        // The bill is recorded for at least 1, because several pending amounts are tiny or
        // negative: -300 and 0.005 are both recorded as 1, while 1180 stays 1180. The next
        // statement stores the real pending amount.
        const qint64 id = bills.record_bill(b.ledger, QStringLiteral("B-%1").arg(++n), QString::fromLatin1(b.date),
                                            std::max(b.pending, 1.0), v);
        exec(QStringLiteral("UPDATE bill_references SET pending_amount = ? WHERE id = ?"), {b.pending, id});
    }
    for (const QString& group : {bill_wise::DEBTORS, bill_wise::CREDITORS})
        for (const char* as_of : {"2025-06-30", "2025-04-15", "2026-01-31"}) {
            const QString date = QString::fromLatin1(as_of);
            SCOPED_TRACE(QString(group + QLatin1Char(' ') + date).toStdString());
            // The full report is the yardstick here; the test above ties it to the bill-wise
            // engine.
            const BillAging whole = open_bills_aging(*db, company, date, group);
            // Stops the test on an empty report, since the windows below start at count - 1.
            ASSERT_GT(whole.rows.size(), 0);
            const OpenBillsSummary sums = open_bills_summary(*db, company, date, group);
            EXPECT_EQ(sums.count, whole.rows.size());
            // Copying the whole report keeps its date and group, so after the rows are cleared the
            // comparison comes down to the buckets and total.
            BillAging figures = whole;
            figures.rows.clear();
            figures.buckets = sums.buckets;
            figures.total = sums.total;
            BillAging expected = whole;
            expected.rows.clear();
            EXPECT_EQ(open_bill_lines(figures), open_bill_lines(expected));

            const qint64 count = whole.rows.size();
            // Covers the first rows, the last row, sizes that run past the end, and starts at or
            // beyond the end, where no rows are expected.
            const std::pair<qint64, qint64> windows[] = {{0, 1},         {0, 2},         {1, 2},
                                                         {count - 1, 1}, {count - 1, 5}, {2, count},
                                                         {0, count},     {count, 3},     {count + 4, 1}};
            for (const auto& [first, size] : windows) {
                SCOPED_TRACE(QStringLiteral("from %1, %2 rows").arg(first).arg(size).toStdString());
                BillAging got = whole;
                got.rows = open_bills_window(*db, company, date, group, first, size);
                BillAging slice = whole;
                // mid() cuts at the end of the list and gives an empty one for a start past it,
                // which is what the window must do as well.
                slice.rows = whole.rows.mid(first, size);
                EXPECT_EQ(open_bill_lines(got), open_bill_lines(slice));
            }
        }
    // The date is checked on these two paths as well: one gets a day that does not exist, the
    // other a day-first date.
    EXPECT_THROW(open_bills_summary(*db, company, QStringLiteral("2025-02-30")), UserError);
    EXPECT_THROW(open_bills_window(*db, company, QStringLiteral("30-06-2025"), bill_wise::DEBTORS, 0, 10), UserError);
}
