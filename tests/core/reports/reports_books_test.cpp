// Cash, bank and ledger books and the receipts-and-payments summary.

#include "core/reports/reports_books.h"
#include "tests/core/reports/reports_fixture.h"

#include <tuple>

namespace {

using BookRow = std::tuple<QString, QString, double, double, double>; // date, party, dr, cr, balance

// Works for any line type with these five fields. The rows become tuples so that one comparison
// checks their number, order and values together; the amounts are doubles compared exactly,
// without a tolerance.
template <typename L>
QVector<BookRow> rows_of(const QVector<L>& lines)
{
    QVector<BookRow> out;
    for (const L& l : lines)
        out.append({l.date, l.party, l.dr, l.cr, l.balance});
    return out;
}

} // namespace

using ReportsBooksTest = ReportsFixture;

TEST_F(ReportsBooksTest, BankBookRunsFromTheOpeningThroughThePeriod)
{
    post_small_book();
    // Only the bank's line of this voucher gets a clearing date, so the book has to show its first
    // row as cleared and its second as not cleared.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-12' WHERE voucher_id = ? AND ledger_id = ?"),
         {v_receipt, bank});
    const LedgerBookReport rep = LedgerBooks(rpt()).bank_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    ASSERT_EQ(rep.books.size(), 1);
    const LedgerBook& b = rep.books[0];
    EXPECT_EQ(b.ledger, QStringLiteral("Bank OD Account"));
    EXPECT_EQ(b.opening, 800.0); // 1000 opening less the March rent
    // Each balance carries on from the one above: 800 + 400 = 1200, then 1200 - 500 = 700, which
    // is also the closing.
    EXPECT_EQ(rows_of(b.transactions), (QVector<BookRow>{{"2025-05-10", "Flat A-101", 400, 0, 1200},
                                                      {"2025-06-20", "Rent", 0, 500, 700}}));
    EXPECT_EQ(b.closing, 700.0);
    EXPECT_TRUE(b.transactions[0].cleared);
    EXPECT_FALSE(b.transactions[1].cleared);
    EXPECT_EQ(b.transactions[0].voucher_type, QStringLiteral("JOURNAL"));
}

// Whatever lies before, inside or after the period (cancelled vouchers too),
// the bank book opens and closes where the ledger's own account does.
TEST_F(ReportsBooksTest, BankBookOpensAndClosesAsTheLedgerAccountForAnyPeriod)
{
    post_small_book();
    // The periods run from a whole year to a single day, and one of them, 2024, ends before the
    // March rent, so the opening has to be worked out afresh for each.
    const std::vector<std::pair<const char*, const char*>> periods = {
        {"2025-04-01", "2025-06-30"}, {"2025-06-02", "2025-06-30"}, {"2025-03-01", "2025-12-31"},
        {"2025-07-02", "2025-12-31"}, {"2024-01-01", "2024-12-31"}, {"2025-06-01", "2025-06-01"},
    };
    for (const auto& [from, to] : periods) {
        const QString f = QString::fromLatin1(from), t = QString::fromLatin1(to);
        const LedgerBookReport rep = LedgerBooks(rpt()).bank_book(f, t);
        const auto acc = LedgerBooks(rpt()).ledger_account(bank, f, t);
        // The bank is listed for each of these periods, 2024 included. The assertion also has to
        // come before books[0] is read, since an empty list has no first element.
        ASSERT_EQ(rep.books.size(), 1);
        ASSERT_TRUE(acc);
        EXPECT_EQ(std::make_pair(rep.books[0].opening, rep.books[0].closing), std::make_pair(acc->opening, acc->closing))
            << from << " to " << to;
    }
}

TEST_F(ReportsBooksTest, PartyNamesTheLargestOtherLineAndCountsTheRest)
{
    const qint64 travel = id_of(QStringLiteral("Travelling Expenses"));
    // Seen from the cash line of 600, the other lines are 100, 300 and 200. Salary is the largest
    // and gives the name; the remaining two become "(+2)".
    post(QStringLiteral("JOURNAL"), QStringLiteral("2025-05-01"),
         {dr(rent, 100), dr(salary, 300), dr(travel, 200), cr(cash, 600)});
    // Two cash lines in one voucher give two rows, and neither counts as the other's party: both
    // name Rent with no "(+1)". The balance moves line by line, -600 + 50 = -550, then -550 + 70 =
    // -480.
    post(QStringLiteral("JOURNAL"), QStringLiteral("2025-05-02"), {dr(cash, 50), dr(cash, 70), cr(rent, 120)});
    const LedgerBookReport rep = LedgerBooks(rpt()).cash_book(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"));
    ASSERT_EQ(rep.books.size(), 1);
    EXPECT_EQ(rows_of(rep.books[0].transactions),
              (QVector<BookRow>{{"2025-05-01", "Salary  (+2)", 0, 600, -600},
                             {"2025-05-02", "Rent", 50, 0, -550},
                             {"2025-05-02", "Rent", 70, 0, -480}}));
}

TEST_F(ReportsBooksTest, LedgerAccountOpensWithEveryEarlierPosting)
{
    post_small_book();
    // Both texts are set on the same posting, so the narration check below shows which one wins:
    // the line's own text goes before the voucher's.
    exec(QStringLiteral("UPDATE vouchers SET narration = 'voucher text' WHERE id = ?"), {v_sale});
    exec(QStringLiteral("UPDATE voucher_lines SET line_narration = 'own text' WHERE voucher_id = ? AND ledger_id = ?"),
         {v_sale, debtor});
    const auto acc = LedgerBooks(rpt()).ledger_account(debtor, QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    ASSERT_TRUE(acc);
    EXPECT_EQ(std::make_tuple(acc->ledger, acc->group, acc->group_nature, acc->opening, acc->closing),
              std::make_tuple(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"), QStringLiteral("ASSET"),
                              500.0, 400.0));
    // The opening of 500 leads to 500 + 300 = 800 and 800 - 400 = 400, the closing expected above.
    EXPECT_EQ(rows_of(acc->transactions), (QVector<BookRow>{{"2025-04-01", "Maintenance Charges", 300, 0, 800},
                                                         {"2025-05-10", "Bank OD Account", 0, 400, 400}}));
    EXPECT_EQ(acc->transactions[0].narration, QStringLiteral("own text"));
    EXPECT_FALSE(acc->transactions[0].cleared);
    EXPECT_TRUE(acc->transactions[0].cleared_date.isEmpty());

    // An income ledger does not restart at the year opening in its account.
    EXPECT_EQ(LedgerBooks(rpt()).ledger_account(sales, QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"))->opening,
              -500.0);
    // Deactivated, a ledger keeps its account.
    exec(QStringLiteral("UPDATE ledgers SET active = 0 WHERE id = ?"), {debtor});
    EXPECT_TRUE(LedgerBooks(rpt()).ledger_account(debtor, QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30")));
}

// The account header is read within the engine's company: another company's
// ledger id is no ledger here.
TEST_F(ReportsBooksTest, LedgerAccountOfAnotherCompanysLedgerIsEmpty)
{
    const qint64 other = new_company(QStringLiteral("Other CHS"));
    // The id belongs to a real ledger, looked up in the other company, so the empty result comes
    // from the company check and not from a missing row.
    const qint64 foreign = id_of(QStringLiteral("Cash"), other);
    EXPECT_FALSE(LedgerBooks(rpt()).ledger_account(foreign, QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30")));
    // An id that no ledger is expected to have gives the same empty result as a foreign one, not
    // an error.
    EXPECT_FALSE(LedgerBooks(rpt()).ledger_account(987654, QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30")));
}

// The book's flag is written into its statement, so only the two fixed
// column names are taken.
TEST_F(ReportsBooksTest, LedgerBookTakesOnlyTheFixedFlagColumns)
{
    // A permitted name with more text after it is refused, and so is the same name in capitals:
    // the whole string must match, case included.
    for (const QString& col : {QStringLiteral("is_system"), QStringLiteral("1 OR 1"), QStringLiteral("is_cash = 1 --"),
                               QStringLiteral("IS_CASH")})
        EXPECT_FALSE(user_error_of([&] {
                         LedgerBooks(rpt()).ledger_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"), col);
                     }).isEmpty())
            << col.toStdString();
    // A permitted column still gives its one book, which shows that the refusals above depend on
    // the name and not on the dates or the call.
    EXPECT_EQ(LedgerBooks(rpt()).ledger_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"),
                                             QStringLiteral("is_bank"))
                  .books.size(),
              1);
}

TEST_F(ReportsBooksTest, ReceiptsAndPaymentsCountSixTypes)
{
    auto e = engine();
    // The first two receipts lie on the first and last day of the period, and both count: 1000 +
    // 250.5 = 1250.5 over two vouchers.
    e->post(e->build_receipt(QStringLiteral("2025-04-01"), debtor, bank, 1000));
    e->post(e->build_receipt(QStringLiteral("2025-06-30"), debtor2, cash, 250.5));
    // The id is kept because cancelling needs it. The 99 must then be missing from the receipts
    // total and from their count.
    const qint64 cancelled = e->post(e->build_receipt(QStringLiteral("2025-05-01"), debtor, bank, 99)).voucher_id;
    e->cancel_voucher(cancelled, QStringLiteral("typo"));
    e->post(e->build_receipt(QStringLiteral("2025-07-01"), debtor, bank, 77)); // after the period
    e->post(e->build_payment(QStringLiteral("2025-05-05"), rent, bank, 300));
    e->post(e->build_contra(QStringLiteral("2025-05-06"), bank, cash, 40));
    // Sales are totalled with tax: 1000 at 18% counts as 1180.
    e->post(e->build_sales(QStringLiteral("2025-05-07"), debtor, sales, 1000, 18.0));
    // A credit note belongs to none of the six types. It leaves sales at 1180 and does not show up
    // in any other total.
    e->post(e->build_credit_note(QStringLiteral("2025-05-08"), debtor, sales, 100, 18.0));
    const ReceiptsPaymentsReport r =
        LedgerBooks(rpt()).receipts_payments(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    using T = std::pair<double, qint64>;
    auto t = [](const VoucherTypeTotals& v) { return T{v.total, v.count}; };
    EXPECT_EQ(t(r.receipts), (T{1250.5, 2}));
    EXPECT_EQ(t(r.payments), (T{300, 1}));
    EXPECT_EQ(t(r.contras), (T{40, 1}));
    EXPECT_EQ(t(r.sales), (T{1180, 1}));
    EXPECT_EQ(t(r.purchases), (T{0, 0}));
    EXPECT_EQ(t(r.journals), (T{0, 0}));
    EXPECT_EQ(r.from_date, QStringLiteral("2025-04-01"));
}

// A book read in windows, from any row, gives the lines, running balances,
// opening and closing the whole book does: with the kept sums (lines of a
// day read from the middle, vouchers posted out of date order, a cancelled
// one, a voucher with two lines on the bank) and, after an odd amount or
// without the sums, off the lines.
TEST_F(ReportsBooksTest, BookWindowsGiveTheWholeBookFromAnyRow)
{
    post_small_book();
    const qint64 travel = id_of(QStringLiteral("Travelling Expenses"));
    // The third voucher is dated a day before the two posted ahead of it, so reading rows in
    // posting order would give wrong running balances.
    for (const char* date : {"2025-05-12", "2025-05-12", "2025-05-11", "2025-05-12", "2025-05-13"})
        jv(QString::fromLatin1(date), bank, debtor, 125.35);
    // The voucher balances at 30.30 on each side. Its two bank lines are separate rows, so a
    // window can start or end between them.
    post(QStringLiteral("JOURNAL"), QStringLiteral("2025-05-12"),
         {dr(rent, 10.10), dr(travel, 20.20), cr(bank, 0.30), cr(bank, 30.00)}, QStringLiteral("split"));
    cancel(jv(QStringLiteral("2025-05-12"), bank, debtor, 7));
    jv(QStringLiteral("2025-05-12"), salary, bank, 1234.56);
    // The running balance is part of the comparison, so a window starting mid-book must know the
    // sum of all the rows before it, not just return the right lines.
    const auto lines_of = [](const QVector<BookLine>& lines) {
        QVector<std::tuple<qint64, QString, QString, QString, QString, double, double, double, bool>> out;
        for (const BookLine& l : lines)
            out.append({l.voucher_id, l.date, l.voucher_no, l.voucher_type, l.party + l.narration + l.reference, l.dr,
                        l.cr, l.balance, l.cleared});
        return out;
    };
    // The single day 2025-05-12 opens at 1325.35 and, after six bank lines, closes at 436.54. The
    // last period ends before it begins; outline and whole book must agree there too.
    const std::vector<std::pair<const char*, const char*>> periods = {
        {"2025-04-01", "2025-06-30"}, {"2025-05-12", "2025-05-12"}, {"2025-03-01", "2025-12-31"},
        {"2024-01-01", "2024-12-31"}, {"2025-06-30", "2025-04-01"}};
    // Run once for each state of the stored data. A failed assertion leaves only this lambda, so
    // the later runs still take place, and the trace names the state and period.
    const auto compare_all = [&](const char* how) {
        for (const auto& [from, to] : periods) {
            SCOPED_TRACE(std::string(how) + " " + from + " to " + to);
            const QString f = QString::fromLatin1(from), t = QString::fromLatin1(to);
            const LedgerBooks books(rpt());
            const LedgerBookReport whole = books.bank_book(f, t);
            const LedgerBookOutline outline = books.ledger_book_outline(f, t, QStringLiteral("is_bank"));
            ASSERT_EQ(outline.books.size(), whole.books.size());
            const LedgerBook& w = whole.books[0];
            const BookOutline& o = outline.books[0];
            EXPECT_EQ(o.ledger, w.ledger);
            EXPECT_EQ(std::make_tuple(o.opening, o.closing, o.lines),
                      std::make_tuple(w.opening, w.closing, qint64(w.transactions.size())));
            const int n = int(w.transactions.size());
            // The start goes up to n, one past the last row, and the count up to n + 1, so empty
            // windows and windows running over the end are covered. In both cases mid() cuts off
            // at the end, and book_lines must do the same.
            for (int first = 0; first <= n; ++first)
                for (int count : {1, 2, 3, n + 1})
                    EXPECT_EQ(lines_of(books.book_lines(o, first, count)),
                              lines_of(w.transactions.mid(first, count)))
                        << first << " +" << count;
            for (const BookLine& l : w.transactions) {
                // The two widest values are upper limits for each row of the book, not just for
                // one window. The balance is taken without its sign, so an overdrawn one counts at
                // its full size.
                EXPECT_LE(std::max(l.dr, l.cr), o.widest_line);
                EXPECT_LE(std::abs(l.balance), o.widest_balance);
            }
        }
    };
    compare_all("kept");
    // Only the line with the highest id among the matching ones changes, and it now holds a
    // fraction of a cent.
    exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = 125.355 WHERE id = (SELECT MAX(id) FROM "
                        "voucher_lines WHERE ledger_id = ? AND dr_amount = 125.35)"),
         {bank});
    compare_all("odd");
    // The odd amount stays in place while the tables go, so the states build on each other. The
    // run with the kept sums therefore has to come first.
    for (const char* sql : {"DROP TABLE ledger_day_sums", "DROP TABLE ledger_month_sums"})
        exec(QString::fromLatin1(sql));
    compare_all("no sums");
}
