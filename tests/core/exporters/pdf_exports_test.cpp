// PDFs of every report, read back with Poppler: pages, orientation, the
// heading and the figures.
#include "core/country/country.h"
#include "core/exporters/export_common.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_books.h"
#include "core/reports/reports_cashflow.h"
#include "core/reports/reports_gst.h"
#include "core/reports/reports_gstr2b.h"
#include "core/reports/reports_tds.h"
#include "tests/core/exporters/export_fixture.h"

#include <functional>

namespace {

// Judged by the first page only; a square page would count as portrait.
bool landscape(const PdfRead& p) { return p.first_page_size.width() > p.first_page_size.height(); }

// A4 in points, either way round.
void expect_a4(const PdfRead& p)
{
    // Sorting the two sides lets one check serve both orientations; landscape() tells them apart.
    const double w = qMin(p.first_page_size.width(), p.first_page_size.height());
    const double h = qMax(p.first_page_size.width(), p.first_page_size.height());
    EXPECT_NEAR(w, 595.3, 1);
    EXPECT_NEAR(h, 841.9, 1);
}

} // namespace

// Uses the fixture's posted vouchers instead of hand-made rows, and works out the expected total
// from the same rows that are printed.
TEST_F(ExportBooksTest, TrialBalancePdfFromThePostedBooks)
{
    const QVector<TrialBalanceRow> tb = rpt().trial_balance(QStringLiteral("2025-06-30"));
    pdf.write(report_export::trial_balance_export(tb, QStringLiteral("2025-06-30")), rpt().get_company(),
              file("tb.pdf"));
    const PdfRead p = read_pdf(file("tb.pdf"));
    EXPECT_EQ(p.pages, 1);
    expect_a4(p);
    EXPECT_TRUE(landscape(p));
    const QString text = p.text();
    // Trimming drops the leading blanks, so this requires the company name to be the first text on
    // the page, above the report title.
    EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("Green Park CHS"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Trial Balance as on 2025-06-30")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nature")));
    EXPECT_TRUE(text.contains(QStringLiteral("TOTAL")));
    double closing = 0;
    for (const TrialBalanceRow& r : tb)
        closing += r.closing_dr;
    // The sum is rounded and formatted with the exporter's own function, so the expected text
    // follows the active country's grouping.
    EXPECT_TRUE(text.contains(exporters::amount_text(round2(closing)))) << text.toStdString();
}

// Pins the cut of a ledger name from both sides: the first 26 characters, "Maintenance Charges
// Receiv", are printed and the 27th is not. The debits 0.1, 0.2 and 0.3 add up to slightly more
// than 0.6 in doubles, and the total must still read 0.60.
TEST_F(ExportTest, TrialBalancePdfCutsTextsAndSumsBeforeFormatting)
{
    // Makes three equal rows with all six amounts at zero, so only the debits set below count
    // towards a total.
    QVector<TrialBalanceRow> tb(3, TrialBalanceRow{"L", "G", "LIABILITY", 0, 0, 0, 0, 0, 0});
    tb[0].ledger = QStringLiteral("Maintenance Charges Receivable Block C");
    tb[0].txn_dr = 0.1;
    tb[1].txn_dr = 0.2;
    tb[2].txn_dr = 0.3;
    pdf.write(report_export::trial_balance_export(tb, QStringLiteral("2026-03-31")), company, file("tb.pdf"));
    const QString text = read_pdf(file("tb.pdf")).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Maintenance Charges Receiv")));
    EXPECT_FALSE(text.contains(QStringLiteral("Maintenance Charges Receiva")));
    EXPECT_TRUE(text.contains(QStringLiteral("0.60")));
}

// Amount columns of the report PDFs are set flush right in the profile's grouping: a long and a short
// amount of one column end at the same x and start at different ones.
struct FlushRightCase {
    // Names the case in failure messages, through PrintTo.
    const char* report;
    // Builds a small report and writes it to the given path, so a single test body can check
    // reports of different types.
    std::function<void(const PDFExporter&, const CompanyRecord&, const QString&)> write;
    // Both amounts are given as printed and must match a whole word. They have to come from
    // columns with the same right edge, or the comparison means nothing.
    const char* long_amount;
    const char* short_amount;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const FlushRightCase& c, std::ostream* os) { *os << c.report; }

class PdfAmountColumnsTest : public ExportTest, public ::testing::WithParamInterface<FlushRightCase> {
protected:
    // The active country is global state. TearDown also runs after a failed ASSERT, so the "IN"
    // profile does not leak into later tests.
    void TearDown() override { country::reset_active(); }
};

// Sets the country first, because the amounts are grouped when the report is written. It then
// finds the long and the short amount on the page and compares their edges.
TEST_P(PdfAmountColumnsTest, AmountsAreFlushRightInTheProfilesGrouping)
{
    country::set_active(QStringLiteral("IN"));
    GetParam().write(pdf, company, file("report.pdf"));
    const PdfRead p = read_pdf(file("report.pdf"));
    const PdfWord wide = p.word(QString::fromLatin1(GetParam().long_amount));
    const PdfWord narrow = p.word(QString::fromLatin1(GetParam().short_amount));
    // Missing words have empty boxes with equal edges, so without these checks the right-edge
    // comparison would pass when neither amount was printed.
    ASSERT_FALSE(wide.box.isEmpty()) << p.text().toStdString();
    ASSERT_FALSE(narrow.box.isEmpty()) << p.text().toStdString();
    EXPECT_NEAR(wide.box.right(), narrow.box.right(), 1.0);
    // Flush-left amounts would start at the same x. "5,00,000.00" has 11 characters and "1.00" has
    // 4, so a flush-right short amount starts well to the right.
    EXPECT_GT(narrow.box.left() - wide.box.left(), 10.0);
    // The same number in groups of three. It is not a substring of "5,00,000.00", so finding it
    // means that some amount ignored the profile.
    EXPECT_FALSE(p.text().contains(QStringLiteral("500,000.00"))) << p.text().toStdString();
}

// Each case puts 500000 and a single-digit amount into its report. When an amount is printed more
// than once, word() takes the first match, so a change to the figures must keep the first matches
// comparable.
INSTANTIATE_TEST_SUITE_P(
    Reports, PdfAmountColumnsTest,
    ::testing::Values(
        FlushRightCase{"TrialBalance",
                       [](const PDFExporter& pdf, const CompanyRecord& c, const QString& path) {
                           QVector<TrialBalanceRow> tb(2, TrialBalanceRow{"L", "G", "ASSET", 0, 0, 0, 0, 0, 0});
                           // The total comes to 5,00,001.00, which differs from both amounts
                           // searched for, so only the rows can match.
                           tb[0].closing_dr = 500000;
                           tb[1].closing_dr = 1;
                           pdf.write(report_export::trial_balance_export(tb, QStringLiteral("2026-03-31")), c, path);
                       },
                       "5,00,000.00", "1.00"},
        FlushRightCase{"ReceivablesAging",
                       [](const PDFExporter& pdf, const CompanyRecord& c, const QString& path) {
                           AgingReport a;
                           a.as_of = QStringLiteral("2026-03-31");
                           // A row holds the name, four buckets and the row total. Each amount
                           // stands in the first bucket and again in the total, so both rows offer
                           // the same two columns to match.
                           a.rows = {{"Flat A-101", 500000, 0, 0, 0, 500000}, {"Flat A-102", 7, 0, 0, 0, 7}};
                           a.totals = {500007, 0, 0, 0};
                           pdf.write(report_export::receivables_aging_export(a), c, path);
                       },
                       "5,00,000.00", "7.00"},
        FlushRightCase{"CashFlow",
                       [](const PDFExporter& pdf, const CompanyRecord& c, const QString& path) {
                           CashflowForecastReport f;
                           f.as_of = QStringLiteral("2026-03-31");
                           // The figures are money in, money out, net and closing cash. The second
                           // month closes at 500000 + 3 = 500003.
                           f.rows = {{"April", 500000, 0, 500000, 500000}, {"May", 3, 0, 3, 500003}};
                           pdf.write(report_export::cash_flow_export(f), c, path);
                       },
                       "5,00,000.00", "3.00"},
        FlushRightCase{"ProfitAndLoss",
                       [](const PDFExporter& pdf, const CompanyRecord& c, const QString& path) {
                           ProfitAndLossReport pnl;
                           pnl.from_date = QStringLiteral("2025-04-01");
                           pnl.to_date = QStringLiteral("2026-03-31");
                           // The long amount is an income and the short one an expense, so this
                           // case also checks that the two sections share one right edge. The
                           // totals and the net profit of 500000 - 2 = 499998 are supplied by the
                           // test.
                           pnl.income = {{"Maintenance", 0, 0, "Direct Incomes", 500000}};
                           pnl.expenses = {{"Repairs", 0, 0, "Indirect Expenses", 2}};
                           pnl.total_income = 500000;
                           pnl.total_expense = 2;
                           pnl.net_profit = 499998;
                           pdf.write(report_export::profit_and_loss_export(pnl), c, path);
                       },
                       "5,00,000.00", "2.00"}));

// The nature is printed in full, as the screen shows it.
TEST_F(ExportTest, TrialBalancePdfNamesTheNatureInFull)
{
    // One debit and one credit row of 10 each, with the two natures whose names must fit the
    // column.
    QVector<TrialBalanceRow> tb{{"Members' dues", "Sundry Debtors", "ASSET", 0, 0, 0, 0, 10, 0},
                                {"Corpus fund", "Reserves & Surplus", "LIABILITY", 0, 0, 0, 0, 0, 10}};
    pdf.write(report_export::trial_balance_export(tb, QStringLiteral("2026-03-31")), company, file("tb.pdf"));
    const PdfRead p = read_pdf(file("tb.pdf"));
    // word() matches whole words, so a shortened nature would not be found, whereas a search in
    // the page text could accept a longer word.
    for (const char* word : {"Nature", "ASSET", "LIABILITY"})
        EXPECT_FALSE(p.word(QString::fromLatin1(word)).box.isEmpty()) << word << ": " << p.text().toStdString();
    // Set at the body size, not squeezed into too narrow a cell.
    EXPECT_NEAR(p.word(QStringLiteral("LIABILITY")).box.height(), p.word(QStringLiteral("Corpus")).box.height(), 0.5);
}

// An expense of 1234.5 without income gives a net profit of -1234.5. The PDF must caption it "Net
// Loss" and print the amount without its sign.
TEST_F(ExportTest, ProfitAndLossPdfIsPortraitWithALossPrintedAsALoss)
{
    ProfitAndLossReport pnl;
    pnl.from_date = QStringLiteral("2025-04-01");
    pnl.to_date = QStringLiteral("2026-03-31");
    // The ampersand and angle brackets would be taken for markup if they reached rich text
    // unescaped, and the bracketed word would vanish from the page.
    pnl.expenses = {{"Repairs & <Maintenance>", 0, 0, "Indirect Expenses", 1234.5}};
    pnl.total_expense = 1234.5;
    pnl.net_profit = -1234.5;
    pdf.write(report_export::profit_and_loss_export(pnl), company, file("pnl.pdf"));
    const PdfRead p = read_pdf(file("pnl.pdf"));
    EXPECT_FALSE(landscape(p));
    EXPECT_TRUE(p.text().contains(QStringLiteral("Repairs & <Maintenance>")));
    EXPECT_TRUE(p.text().contains(QStringLiteral("Net Loss"))) << p.text().toStdString();
    EXPECT_TRUE(p.text().contains(QStringLiteral("1,234.50")));
    EXPECT_FALSE(p.text().contains(QStringLiteral("-1,234.50"))); // said once, by the caption
}

// Prints the fixture's bank ledger for one quarter. Besides the headings and amounts it checks a
// voucher number that is too wide for its column at the normal size.
TEST_F(ExportBooksTest, BankBookPdfHasAHeadingAndTableForEachLedger)
{
    const LedgerBookReport book = LedgerBooks(rpt()).bank_book(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    pdf.write(report_export::ledger_book_export(book, QStringLiteral("Bank Book")), rpt().get_company(),
              file("bank.pdf"));
    const PdfRead p = read_pdf(file("bank.pdf"));
    EXPECT_TRUE(landscape(p));
    const QString text = p.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Bank Book: 2025-04-01 to 2025-06-30")));
    EXPECT_TRUE(text.contains(QStringLiteral("Bank OD Account")));
    EXPECT_TRUE(text.contains(QStringLiteral("Opening")));
    EXPECT_TRUE(text.contains(QStringLiteral("JOU")));
    // A voucher number wider than its column is set smaller, never cut.
    ASSERT_FALSE(book.books.value(0).transactions.isEmpty());
    // Indexing is allowed only after the ASSERT above; value(0) there gives an empty book, not a
    // crash, when no book was found.
    const QString number = book.books[0].transactions[0].voucher_no;
    // A precondition of the width check: with a short voucher number the text would fit anyway and
    // the check would prove nothing.
    EXPECT_GE(number.size(), 15);
    const PdfWord voucher = p.word(number);
    const PdfWord type = p.word(QStringLiteral("JOU"));
    ASSERT_FALSE(voucher.box.isEmpty()) << text.toStdString();
    ASSERT_FALSE(type.box.isEmpty());
    // Compares the number's right edge with the start of the type in the next column. A number
    // that ran over would reach or pass that point.
    EXPECT_LT(voucher.box.right(), type.box.left() - 5); // within its own cell (5 pt padding)
    // The voucher type is printed as its first three letters, so the full word must not appear.
    EXPECT_FALSE(text.contains(QStringLiteral("JOURNAL")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,200.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Closing")));
    EXPECT_TRUE(text.contains(QStringLiteral("700.00")));
}

// A book's narration and reference are printed whole, each inside its own
// column, on more lines when longer than the column is wide (the Ledger
// Account and the Bank Book write the same table).
TEST_F(ExportTest, BookNarrationAndReferenceWrapWithinTheirColumns)
{
    // Both texts are longer than one line of their columns, which forces the wrap this test is
    // about.
    const QString narration = QStringLiteral("Maintenance for October and November received by transfer from "
                                             "the owner at flat B-1204 with the late fee");
    const QString reference = QStringLiteral("NEFT N3402612345 CHQ 004512 dated 30/12");
    LedgerBookReport book;
    book.from_date = QStringLiteral("2026-04-01");
    book.to_date = QStringLiteral("2026-12-31");
    // The opening balance is zero, so the one receipt is also the running balance and the closing
    // balance set below.
    LedgerBook bank{"HDFC Bank", 0, {}, 0};
    // The largest amount the Dr column holds: its text begins near the column's left edge.
    bank.transactions << BookLine{1, "2026-12-05", "RV/1", "RECEIPT", "Flat A-502", narration, reference,
                                  1234567.89, 0, 1234567.89, false};
    bank.closing = 1234567.89;
    book.books = {bank};
    pdf.write(report_export::ledger_book_export(book, QStringLiteral("Bank Book")), company, file("bank.pdf"));
    const PdfRead p = read_pdf(file("bank.pdf"));

    const PdfWord narration_head = p.word(QStringLiteral("Narration"));
    const PdfWord ref_head = p.word(QStringLiteral("Ref"));
    // Amounts are flush right, so a short one would start far inside the Dr column and give too
    // loose a limit for the reference text.
    const PdfWord dr_amount = p.word(exporters::amount_text(1234567.89));
    ASSERT_FALSE(narration_head.box.isEmpty()) << p.text().toStdString();
    ASSERT_FALSE(ref_head.box.isEmpty());
    ASSERT_FALSE(dr_amount.box.isEmpty()) << p.text().toStdString();
    // Looks up each word and requires it between two x positions: the left edge of its own column
    // and the start of the next one. The left side allows 1 point of tolerance; the right side
    // demands a gap of 2. A failed ASSERT leaves only the lambda, so the checks after the call
    // still run.
    const auto words_within = [&](const QString& text, double left, double right) {
        for (const QString& part : text.split(QLatin1Char(' '))) {
            const PdfWord w = p.word(part);
            ASSERT_FALSE(w.box.isEmpty()) << part.toStdString() << " missing from: " << p.text().toStdString();
            EXPECT_GE(w.box.left(), left - 1) << part.toStdString();
            EXPECT_LE(w.box.right(), right - 2) << part.toStdString();
        }
    };
    // The column heads serve as column edges: the narration must stay between "Narration" and
    // "Ref", the reference between "Ref" and the Dr amount.
    words_within(narration, narration_head.box.left(), ref_head.box.left());
    words_within(reference, ref_head.box.left(), dr_amount.box.left());
    // Takes the first and last word of each text. Y grows downwards, so a last word whose top is
    // below the first word's bottom is on a later line. Equal heights show that the text was
    // wrapped, not shrunk to fit.
    for (const auto& [first, last] : {std::pair{"Maintenance", "fee"}, std::pair{"NEFT", "30/12"}}) {
        SCOPED_TRACE(first);
        const PdfWord a = p.word(QString::fromLatin1(first));
        const PdfWord b = p.word(QString::fromLatin1(last));
        EXPECT_GT(b.box.top(), a.box.bottom());
        EXPECT_NEAR(b.box.height(), a.box.height(), 0.5);
    }
}

// 120 rows are too many for one page. The table must go on without repeating the column heads or
// the company name, and the closing balance must be on the last page.
TEST_F(ExportTest, ALongTableFlowsOntoMorePagesWithoutRepeatingItsHeader)
{
    LedgerBookReport book;
    book.from_date = QStringLiteral("2025-04-01");
    book.to_date = QStringLiteral("2026-03-31");
    LedgerBook cash{"Cash", 0, {}, 0};
    // The balance grows by 10 a row, so row 120 ends at 1200, the same figure as the closing
    // balance.
    for (int i = 1; i <= 120; ++i)
        cash.transactions << BookLine{i, "2025-05-01", QStringLiteral("RV/%1").arg(i), "RECEIPT", "Flat A-101",
                                      QStringLiteral("Line %1").arg(i), "", 10, 0, 10.0 * i, false};
    cash.closing = 1200;
    book.books = {cash};
    pdf.write(report_export::ledger_book_export(book, QStringLiteral("Cash Book")), company, file("cash.pdf"));
    const PdfRead p = read_pdf(file("cash.pdf"));
    // An ASSERT, because the checks below index the second page.
    ASSERT_GE(p.pages, 2);
    EXPECT_TRUE(p.page_texts[0].contains(QStringLiteral("Particulars")));
    EXPECT_FALSE(p.page_texts[1].contains(QStringLiteral("Particulars")));
    EXPECT_FALSE(p.page_texts[1].contains(QStringLiteral("Green Park CHS")));
    EXPECT_TRUE(p.page_texts.last().contains(QStringLiteral("1,200.00")));
    EXPECT_TRUE(p.text().contains(QStringLiteral("RV/120")));
}

// Tells apart figures that are copied from figures that are summed, and checks that a report
// without rows still prints its total line.
TEST_F(ExportTest, AgingPdfsAreLandscapeWithTheBucketGrandTotal)
{
    AgingReport recv;
    recv.as_of = QStringLiteral("2026-03-31");
    // The row total of 999 deliberately disagrees with its buckets, which add up to 175. Finding
    // 999.00 shows that the row total is printed as given.
    recv.rows = {{"Flat A-101", 100, 50, 0, 25, 999}};
    recv.totals = {100, 50, 0, 25};
    pdf.write(report_export::receivables_aging_export(recv), company, file("recv.pdf"));
    // An empty payables report: the column heads and a TOTAL of 0.00 are expected.
    pdf.write(report_export::payables_aging_export(AgingReport{QStringLiteral("2026-03-31"), {}, {}}), company,
              file("pay.pdf"));
    const PdfRead r = read_pdf(file("recv.pdf"));
    EXPECT_TRUE(landscape(r));
    EXPECT_TRUE(r.text().contains(QStringLiteral("Receivables Aging as on 2026-03-31")));
    EXPECT_TRUE(r.text().contains(QStringLiteral("999.00")));
    EXPECT_TRUE(r.text().contains(QStringLiteral("175.00"))); // from the totals, not the rows
    const QString pay = read_pdf(file("pay.pdf")).text();
    EXPECT_TRUE(pay.contains(QStringLiteral("Supplier")));
    EXPECT_TRUE(pay.contains(QStringLiteral("TOTAL")));
    EXPECT_TRUE(pay.contains(QStringLiteral("0.00")));
}

// Negative opening cash must keep its minus sign. The period brings in 1000 and pays out 200, so
// it closes at -2500 + 800 = -1700. The same report goes to both writers.
TEST_F(ExportTest, CashFlowPdfOpensWithTheOpeningCash)
{
    CashflowForecastReport cf;
    cf.as_of = QStringLiteral("2026-03-31");
    cf.opening = -2500;
    cf.rows = {{"1–15 Apr 26", 1000, 200, 800, -1700}};
    pdf.write(report_export::cash_flow_export(cf), company, file("cf.pdf"));
    xl.write(report_export::cash_flow_export(cf), company, file("cf.xlsx"));
    const QString text = read_pdf(file("cf.pdf")).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Cash-Flow Planning (assisted) as on 2026-03-31")));
    EXPECT_TRUE(text.contains(QStringLiteral("Opening cash")));
    EXPECT_TRUE(text.contains(QStringLiteral("-2,500.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("1–15 Apr 26")));
    EXPECT_TRUE(text.contains(QStringLiteral("-1,700.00")));
    // Row 6 is the period's row in the workbook. The reader returns numbers as stored, so they
    // have no grouping or decimals, unlike "-1,700.00" in the PDF.
    EXPECT_EQ(read_xlsx(file("cf.xlsx")).first().row(6), (QStringList{"1–15 Apr 26", "1000", "200", "800", "-1700"}));
}

// Only the receipts are filled in, yet the caption for journal entries must be printed as well.
// The large amount shows Indian grouping, the last three digits and then pairs: 1234567.5 becomes
// 12,34,567.50.
TEST_F(ExportTest, ReceiptsAndPaymentsPdf)
{
    ReceiptsPaymentsReport rp;
    rp.from_date = QStringLiteral("2025-04-01");
    rp.to_date = QStringLiteral("2026-03-31");
    rp.receipts = {1234567.5, 12};
    pdf.write(report_export::receipts_payments_export(rp), company, file("rp.pdf"));
    const PdfRead p = read_pdf(file("rp.pdf"));
    EXPECT_FALSE(landscape(p));
    const QString text = p.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Receipts & Payments: 2025-04-01 to 2026-03-31")));
    // The amount as the India profile groups it.
    EXPECT_TRUE(text.contains(QStringLiteral("12,34,567.50")));
    EXPECT_TRUE(text.contains(QStringLiteral("Journal Entries")));
}

// The first table has a subtitle and must show it; the second passes an empty one and must fall
// back to its title.
TEST_F(ExportTest, SimpleTablePdfShowsTheSubtitleOrElseTheTitle)
{
    // The cells are ready-made texts, so "$700.00" must appear exactly as given and not be
    // reformatted.
    const QList<TableRow> rows{{1, "Ravi Contractors", "1099-NEC", "$700.00", "Yes"}};
    const QStringList headers{"#", "Contractor", "Form", "Total Paid", "Reportable"};
    pdf.write(report_export::table_export(QStringLiteral("1099 Contractors"),
                                          QStringLiteral("1099 Contractors: 2025-01-01 to 2025-12-31"), headers, rows),
              company, file("a.pdf"));
    // The last argument asks for landscape; the first table leaves it out and comes out portrait.
    // With no rows at all, the column heads must still be printed.
    pdf.write(report_export::table_export(QStringLiteral("Schedule C"), QString(), {"Line", "Category", "Amount"}, {},
                                          {}, {}, true),
              company, file("b.pdf"));
    const PdfRead a = read_pdf(file("a.pdf"));
    EXPECT_FALSE(landscape(a));
    EXPECT_TRUE(a.text().contains(QStringLiteral("1099 Contractors: 2025-01-01 to 2025-12-31")));
    EXPECT_TRUE(a.text().contains(QStringLiteral("Ravi Contractors")));
    EXPECT_TRUE(a.text().contains(QStringLiteral("$700.00")));
    const PdfRead b = read_pdf(file("b.pdf"));
    EXPECT_TRUE(landscape(b));
    EXPECT_TRUE(b.text().contains(QStringLiteral("Schedule C")));
    EXPECT_TRUE(b.text().contains(QStringLiteral("Category")));
}
