// Workbooks of every report, read back cell by cell.
#include "core/reports/reports_aging.h"
#include "core/reports/reports_books.h"
#include "core/reports/reports_cashflow.h"
#include "tests/core/exporters/export_fixture.h"

namespace {

// Each report is turned into an export by its report_export function, written by the Excel writer,
// and read back by sheet name, cell text, number and format. Tests on ExportBooksTest take their
// figures from the posted books, while those on ExportTest build the report by hand to reach a
// particular edge case. The row numbers follow from the layouts: a heading in rows 1 and 2, then
// column headers, data, and a total or closing row where the report has one. Some tests also write
// the PDF, to check that it agrees on signs, headings or page shape. This date is the end of the
// period for the posted-book tests.
const QString kYearEnd = QStringLiteral("2025-06-30");

} // namespace

TEST_F(ExportBooksTest, TrialBalanceFromThePostedBooks)
{
    const QVector<TrialBalanceRow> tb = rpt().trial_balance(kYearEnd);
    xl.write(report_export::trial_balance_export(tb, kYearEnd), rpt().get_company(), file("tb.xlsx"));
    const XlsxRead wb = read_xlsx(file("tb.xlsx"));
    EXPECT_EQ(wb.sheet_names, QStringList{"Trial Balance"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A1").text, QStringLiteral("Green Park CHS"));
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Trial Balance as on 2025-06-30"));
    EXPECT_EQ(s.row(4), (QStringList{"#", "Ledger", "Group", "Nature", "Op Dr", "Op Cr", "Txn Dr", "Txn Cr",
                                     "Cl Dr", "Cl Cr"}));
    // Headers are in row 4, one row per ledger follows, then the total: with 3 ledgers the data
    // fills rows 5 to 7 and the last row is 8.
    ASSERT_EQ(s.last_row, 4 + tb.size() + 1);
    EXPECT_TRUE(s.at("A5").is_number);
    EXPECT_EQ(s.at("A5").number, 1);
    EXPECT_EQ(s.at("B5").text, tb[0].ledger);
    const int total_row = 5 + int(tb.size());
    const QString t = QString::number(total_row);
    EXPECT_EQ(s.at("B" + t).text, QStringLiteral("TOTAL"));
    // The closing totals are added up again here from the report's rows, so the sheet's total row
    // is checked against its source and not against itself.
    double closing_dr = 0, closing_cr = 0;
    for (const TrialBalanceRow& r : tb) {
        closing_dr += r.closing_dr;
        closing_cr += r.closing_cr;
    }
    // Amounts are formatted numbers, so the sheet can add them up.
    for (const QString& col : {QStringLiteral("E"), QStringLiteral("I"), QStringLiteral("J")}) {
        EXPECT_TRUE(s.at(col + t).is_number) << col.toStdString();
        EXPECT_EQ(s.at(col + t).num_format, QStringLiteral("#,##0.00")) << col.toStdString();
    }
    EXPECT_DOUBLE_EQ(s.at("I" + t).number, round2(closing_dr));
    EXPECT_DOUBLE_EQ(s.at("J" + t).number, round2(closing_cr));
    EXPECT_DOUBLE_EQ(s.at("I" + t).number, s.at("J" + t).number); // the books balance
    // Widths are keyed by column number counted from 1, so 2 is column B, the ledger name.
    EXPECT_NEAR(s.widths.value(2), 30, 1);
}

TEST_F(ExportTest, TrialBalanceTotalsAreRoundedToTwoPlaces)
{
    // Three otherwise empty rows carry 0.1, 0.2 and 0.3. Added as doubles they give
    // 0.6000000000000001, so the exact comparison with 0.6 passes only if the writer rounds the
    // total. The rows fill 5 to 7, which puts the Txn Dr total in G8.
    QVector<TrialBalanceRow> tb(3, TrialBalanceRow{"L", "G", "LIABILITY", 0, 0, 0, 0, 0, 0});
    tb[0].txn_dr = 0.1;
    tb[1].txn_dr = 0.2;
    tb[2].txn_dr = 0.3;
    xl.write(report_export::trial_balance_export(tb, QStringLiteral("2026-03-31")), company, file("tb.xlsx"));
    xl.write(report_export::trial_balance_export({}, QStringLiteral("2026-03-31")), company, file("empty.xlsx"));
    EXPECT_EQ(read_xlsx(file("tb.xlsx")).first().at("G8").number, 0.6);
    const XlsxSheetRead empty = read_xlsx(file("empty.xlsx")).first();
    // With no ledgers the total row moves up to row 5, directly under the headers, and shows zeros
    // instead of being left out.
    EXPECT_EQ(empty.row(5), (QStringList{"", "TOTAL", "", "", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(ExportBooksTest, ProfitAndLossAndBalanceSheet)
{
    const ProfitAndLossReport pnl = rpt().profit_and_loss(QStringLiteral("2025-04-01"), kYearEnd);
    xl.write(report_export::profit_and_loss_export(pnl), rpt().get_company(), file("pnl.xlsx"));
    const XlsxSheetRead p = read_xlsx(file("pnl.xlsx")).sheet(QStringLiteral("P and L"));
    EXPECT_EQ(p.row(4), (QStringList{"Section", "Ledger", in_currency("Amount (\u00A4)")}));
    // A section's name stands on its first row only; its total row leaves that column blank.
    EXPECT_EQ(p.row(5), (QStringList{"Income", "Maintenance Charges", "300"}));
    EXPECT_EQ(p.row(6), (QStringList{"", "Total Income", "300"}));
    EXPECT_EQ(p.row(7), (QStringList{"Expense", "Rent", "500"}));
    EXPECT_EQ(p.row(8), (QStringList{"", "Total Expenses", "500"}));
    // Income 300 less expenses 500 is -200; the sheet says so through the label "Net Loss" and
    // shows the amount without a sign.
    EXPECT_EQ(p.row(9), (QStringList{"", "Net Loss", "200"}));
    EXPECT_EQ(p.at("C9").num_format, QStringLiteral("#,##0.00"));

    const BalanceSheetReport bs = rpt().balance_sheet(kYearEnd);
    xl.write(report_export::balance_sheet_export(bs), rpt().get_company(), file("bs.xlsx"));
    const XlsxSheetRead b = read_xlsx(file("bs.xlsx")).sheet(QStringLiteral("Balance Sheet"));
    EXPECT_EQ(b.at("A2").text, QStringLiteral("Balance Sheet as on 2025-06-30"));
    EXPECT_EQ(b.row(4), (QStringList{"Assets", "Amount", "Liabilities", "Amount"}));
    // Assets and liabilities share the rows side by side, so the longer list decides where the
    // totals go.
    const int total_row = 5 + int(qMax(bs.assets.size(), bs.liabilities.size()));
    const QString t = QString::number(total_row);
    EXPECT_EQ(b.at("A" + t).text, QStringLiteral("Total Assets"));
    EXPECT_EQ(b.at("B" + t).number, bs.total_assets);
    EXPECT_EQ(b.at("D" + t).number, bs.total_liabilities);
    EXPECT_EQ(b.last_row, total_row);
}

TEST_F(ExportTest, BalanceSheetPairsSidesAndSignsTheWrongSide)
{
    BalanceSheetReport bs;
    bs.as_of = QStringLiteral("2026-03-31");
    // Each line carries its side, Dr or Cr. An asset with a Cr balance or a liability with a Dr
    // balance is on the wrong side and must be shown negative: the overdraft of 2500 Cr becomes
    // -2500, the advance of 50 Dr becomes -50.
    bs.assets = {{"Cash", "Cash-in-Hand", 100, "Dr"}, {"Bank OD", "Bank Accounts", 2500, "Cr"}};
    bs.liabilities = {{"Capital", "Capital Account", 1000, "Cr"}, {"Advance", "Current Liabilities", 50, "Dr"},
                      {"Loan", "Loans", 10, "Cr"}};
    xl.write(report_export::balance_sheet_export(bs), company, file("bs.xlsx"));
    pdf.write(report_export::balance_sheet_export(bs), company, file("bs.pdf"));
    const XlsxSheetRead s = read_xlsx(file("bs.xlsx")).first();
    EXPECT_EQ(s.row(5), (QStringList{"Cash", "100", "Capital", "1000"}));
    EXPECT_EQ(s.row(6), (QStringList{"Bank OD", "-2500", "Advance", "-50"}));
    // Two assets face three liabilities, so the asset cells of the third row are blank and the
    // totals follow in row 8.
    EXPECT_EQ(s.row(7), (QStringList{"", "", "Loan", "10"}));
    EXPECT_EQ(s.at("A8").text, QStringLiteral("Total Assets"));
    const PdfRead p = read_pdf(file("bs.pdf"));
    EXPECT_TRUE(p.text().contains(QStringLiteral("-2,500.00")));
    EXPECT_GT(p.first_page_size.width(), p.first_page_size.height()); // landscape
}

TEST_F(ExportBooksTest, BankBookSheetsKeepTextsAsTextsAndAmountsAsNumbers)
{
    // Both texts are changed in the database after posting and before the book is read, so they
    // reach the sheet by the same path as real data.
    exec(QStringLiteral("UPDATE vouchers SET narration = '=1+1' WHERE id = ?"), {v_receipt});
    exec(QStringLiteral("UPDATE ledgers SET name = 'HDFC Bank A/c' WHERE id = ?"), {bank});
    const LedgerBookReport book = LedgerBooks(rpt()).bank_book(QStringLiteral("2025-04-01"), kYearEnd);
    xl.write(report_export::ledger_book_export(book, QStringLiteral("Bank Book")), rpt().get_company(),
             file("bank.xlsx"));
    const XlsxRead wb = read_xlsx(file("bank.xlsx"));
    // A slash is not allowed in an Excel sheet name and becomes an underscore; the heading in A2
    // keeps the ledger's real name.
    ASSERT_EQ(wb.sheet_names, QStringList{"HDFC Bank A_c"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Bank Book: HDFC Bank A/c (2025-04-01 to 2025-06-30)"));
    // The opening balance stands in the Balance column, above the column headers in row 5.
    EXPECT_EQ(s.row(3), (QStringList{"Opening Balance", "", "", "", "", "", "", "", "800"}));
    EXPECT_FALSE(s.at("A4").present);
    EXPECT_EQ(s.row(5), (QStringList{"Date", "Voucher", "Type", "Particulars", "Narration", "Ref", "Dr", "Cr",
                                     "Balance"}));
    EXPECT_EQ(s.at("A6").text, QStringLiteral("2025-05-10"));
    EXPECT_EQ(s.at("C6").text, QStringLiteral("JOURNAL"));
    // A narration that looks like a formula stays that text.
    EXPECT_EQ(s.at("E6").text, QStringLiteral("=1+1"));
    EXPECT_FALSE(s.at("E6").is_formula);
    EXPECT_FALSE(s.at("E6").is_number);
    EXPECT_EQ(s.at("G6").number, 400);
    EXPECT_FALSE(s.at("H6").present); // zero credit: empty
    EXPECT_EQ(s.at("I6").num_format, QStringLiteral("#,##0.00"));
    // 800 opening plus the 400 debit of row 6 makes 1200; a credit of 500 in row 7 brings it to
    // the closing 700.
    EXPECT_EQ(s.row(8), (QStringList{"Closing Balance", "", "", "", "", "", "", "", "700"}));
}

TEST_F(ExportTest, LedgerBookSheetNamesAreCutAndMadeUnique)
{
    LedgerBookReport book;
    book.from_date = QStringLiteral("2025-04-01");
    book.to_date = QStringLiteral("2026-03-31");
    const QString long_name = QStringLiteral("Petty Cash at the Society Office Desk");
    // Each book is given as name, opening balance, entries and closing balance. The first name has
    // 37 characters, and the last two differ only in case.
    book.books = {{long_name, 0, {}, 0}, {"Cash", -2500, {}, -2500}, {"CASH", 0, {}, 0}};
    xl.write(report_export::ledger_book_export(book, QStringLiteral("Cash Book")), company, file("cash.xlsx"));
    const XlsxRead wb = read_xlsx(file("cash.xlsx"));
    // The cut to 28 leaves room for a number within Excel's limit of 31 characters. Excel treats
    // names that differ only in case as the same, so "CASH" becomes "CASH1".
    EXPECT_EQ(wb.sheet_names, (QStringList{long_name.left(28), "Cash", "CASH1"}));
    // The cut applies to the sheet name alone; the heading prints the whole ledger name.
    EXPECT_EQ(wb.first().at("A2").text, QStringLiteral("Cash Book: ") + long_name + " (2025-04-01 to 2026-03-31)");
    const XlsxSheetRead& cash = wb.sheet(QStringLiteral("Cash"));
    EXPECT_EQ(cash.at("I3").number, -2500);
    // Without entries the closing balance comes right after the headers in row 5.
    EXPECT_EQ(cash.row(6), (QStringList{"Closing Balance", "", "", "", "", "", "", "", "-2500"}));
}

TEST_F(ExportTest, LedgerBookWithoutLedgersWritesANote)
{
    LedgerBookReport none;
    none.from_date = QStringLiteral("2025-04-01");
    none.to_date = QStringLiteral("2026-03-31");
    xl.write(report_export::ledger_book_export(none, QStringLiteral("Cash Book")), company, file("cash.xlsx"));
    const XlsxRead wb = read_xlsx(file("cash.xlsx"));
    // A workbook needs at least one sheet, so with no ledger to name it after, the sheet takes the
    // report's title and holds a note.
    EXPECT_EQ(wb.sheet_names, QStringList{"Cash Book"});
    EXPECT_EQ(wb.first().at("A2").text, QStringLiteral("Cash Book: 2025-04-01 to 2026-03-31"));
    EXPECT_EQ(wb.first().at("A4").text, QStringLiteral("no ledgers"));

    pdf.write(report_export::ledger_book_export(none, QStringLiteral("Cash Book")), company, file("cash.pdf"));
    const PdfRead p = read_pdf(file("cash.pdf"));
    EXPECT_EQ(p.pages, 1);
    EXPECT_TRUE(p.text().contains(QStringLiteral("Cash Book: 2025-04-01 to 2026-03-31")));
}

TEST_F(ExportBooksTest, AgingAndCashFlowFromThePostedBooks)
{
    const AgingReport recv = PartyAging(rpt()).receivables_aging(kYearEnd);
    // With no rows, A5 would hold the TOTAL line and the checks below would compare the wrong
    // cells.
    ASSERT_FALSE(recv.rows.isEmpty());
    xl.write(report_export::receivables_aging_export(recv), rpt().get_company(), file("recv.xlsx"));
    const XlsxSheetRead r = read_xlsx(file("recv.xlsx")).sheet(QStringLiteral("Receivables Aging"));
    EXPECT_EQ(r.at("A2").text, QStringLiteral("Receivables Aging as on 2025-06-30"));
    EXPECT_EQ(r.row(4), (QStringList{"Customer", "0-30 days", "31-60 days", "61-90 days", "90+ days", "Total"}));
    EXPECT_EQ(r.at("A5").text, QStringLiteral("Flat A-101"));
    const QString t = QString::number(5 + recv.rows.size());
    EXPECT_EQ(r.at("A" + t).text, QStringLiteral("TOTAL"));
    EXPECT_EQ(r.at("F" + t).number, 400); // 500 + 300 charged, 400 received

    const CashflowForecastReport cf = CashflowPlanner(rpt().session()).cashflow_forecast(kYearEnd, 1);
    xl.write(report_export::cash_flow_export(cf), rpt().get_company(), file("cf.xlsx"));
    const XlsxSheetRead c = read_xlsx(file("cf.xlsx")).sheet(QStringLiteral("Cash-Flow Planning"));
    EXPECT_EQ(c.at("A2").text, QStringLiteral("Cash-Flow Planning (assisted) as on 2025-06-30"));
    // QString::number gives six significant digits by default, so this comparison holds while the
    // opening cash fits in them; 1234567.5 would turn into 1.23457e+06.
    EXPECT_EQ(c.row(5), (QStringList{"Opening cash", "", "", "", QString::number(cf.opening)}));
    // The forecast rows start at row 6 and no total row follows them.
    EXPECT_EQ(c.last_row, 5 + cf.rows.size());
    // value(0) yields a default row when the list is empty, where an index would be out of range.
    EXPECT_EQ(c.at("A6").text, cf.rows.value(0).label);
}

TEST_F(ExportTest, AgingTotalRowAddsTheBucketTotals)
{
    AgingReport pay;
    pay.as_of = QStringLiteral("2026-03-31");
    // Bucket totals are set with no party rows behind them, so the grand total must come from the
    // buckets: 1200.5 + 300.25 + 0 + 99.99 = 1600.74.
    pay.totals = {1200.5, 300.25, 0, 99.99};
    xl.write(report_export::payables_aging_export(pay), company, file("pay.xlsx"));
    const XlsxRead wb = read_xlsx(file("pay.xlsx"));
    EXPECT_EQ(wb.sheet_names, QStringList{"Payables Aging"});
    EXPECT_EQ(wb.first().at("A4").text, QStringLiteral("Supplier"));
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A5").text, QStringLiteral("TOTAL"));
    EXPECT_EQ(s.at("E5").number, 99.99);
    EXPECT_EQ(s.at("F5").number, 1600.74);
    EXPECT_EQ(s.last_row, 5);
}

TEST_F(ExportTest, ReceiptsAndPayments)
{
    ReceiptsPaymentsReport rp;
    rp.from_date = QStringLiteral("2025-04-01");
    rp.to_date = QStringLiteral("2026-03-31");
    // Amount first, then count; the sheet shows them the other way round, count in B and amount in
    // C.
    rp.sales = {1234567.5, 3};
    xl.write(report_export::receipts_payments_export(rp), company, file("rp.xlsx"));
    const XlsxRead wb = read_xlsx(file("rp.xlsx"));
    EXPECT_EQ(wb.sheet_names, QStringList{"Receipts and Payments"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Receipts & Payments: 2025-04-01 to 2026-03-31"));
    // A voucher type without vouchers keeps its row and shows zeros, so the types always fill rows
    // 5 to 10 and Sales is found in row 7.
    EXPECT_EQ(s.row(5), (QStringList{"Receipts", "0", "0"}));
    EXPECT_EQ(s.row(7), (QStringList{"Sales", "3", "1234567.5"}));
    EXPECT_EQ(s.at("B7").num_format, QString()); // a count is a plain number
    EXPECT_EQ(s.at("C7").num_format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(s.row(10), (QStringList{"Contra", "0", "0"}));
    EXPECT_EQ(s.last_row, 10);
}

TEST_F(ExportTest, SimpleTableCutsItsSheetNameAndWritesCellsByKind)
{
    const QString title = QStringLiteral("Contractors paid above the threshold [FY]");
    // The second row has two cells for four headers; the missing ones must stay absent, not shift
    // or fail. The first row mixes a whole number, a text that looks like a formula, a fraction
    // and a flag.
    const QList<TableRow> rows{{1, "=SUM(A1:A2)", 1234.5, true}, {2, "Short"}};
    xl.write(report_export::table_export(title, QString(), {"#", "Contractor", "Total Paid", "Reportable"}, rows),
             company, file("t.xlsx"));
    const XlsxRead wb = read_xlsx(file("t.xlsx"));
    // Cut to Excel's limit of 31 characters, which also drops the brackets that a sheet name may
    // not contain.
    EXPECT_EQ(wb.sheet_names, QStringList{"Contractors paid above the thre"});
    EXPECT_EQ(wb.sheet_names[0].size(), 31);
    const XlsxSheetRead& s = wb.first();
    // An empty heading falls back to the title, here in full length.
    EXPECT_EQ(s.at("A2").text, title);
    EXPECT_EQ(s.row(5), (QStringList{"1", "=SUM(A1:A2)", "1234.5", "true"}));
    EXPECT_FALSE(s.at("B5").is_formula);
    EXPECT_EQ(s.at("C5").num_format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(s.row(6), (QStringList{"2", "Short"}));
    // No widths were given, so each column gets the default of 20.
    for (int c = 1; c <= 4; ++c)
        EXPECT_NEAR(s.widths.value(c), 20, 1);

    // No rows, a heading of its own, and widths for two of the four columns: B gets its 30, and
    // column 3, beyond the list, gets no width at all.
    xl.write(report_export::table_export(QStringLiteral("Schedule C"),
                                         QStringLiteral("Schedule C: 2025-01-01 to 2025-12-31"),
                                         {"Line", "Category", "Amount", "Note"}, {}, {}, {8, 30}),
             company, file("c.xlsx"));
    const XlsxSheetRead c = read_xlsx(file("c.xlsx")).first();
    EXPECT_EQ(c.at("A2").text, QStringLiteral("Schedule C: 2025-01-01 to 2025-12-31"));
    EXPECT_NEAR(c.widths.value(2), 30, 1);
    EXPECT_FALSE(c.widths.contains(3));
}
