// The bill-wise outstanding files, from bills opened by posted sales (its
// own unit: bill_wise.h and reports_engine.h cannot be included together).
#include "core/books/bill_wise.h"
#include "core/reports/company_record.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/bill_wise_export.h"
#include "core/books/voucher_engine.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/test_env.h"

#include <QTemporaryDir>

#include <algorithm>

// Hand-built BillAging values pass through bill_wise_aging_export to the Excel and PDF writers,
// and the files are read back and compared with what went in. The first test checks cells, number
// formats and text in both kinds of file. The second works on the PDF's word positions:
// header_words finds where the columns begin, and the words of each party and bill must lie
// between those edges. Each test writes to its own QTemporaryDir, which deletes the files when the
// test ends.
TEST(BillWiseExportTest, BillsBucketsAndTotal)
{
    BillAging aging;
    aging.group = QStringLiteral("Sundry Creditors");
    aging.as_of = QStringLiteral("2026-03-31");
    bill_wise::AgingRow a;
    a.party = QStringLiteral("Lift Services of Delhi NCR Ltd");
    a.bill_number = QStringLiteral("LS/2025-26/00042");
    a.bill_date = QStringLiteral("2026-02-14");
    a.age_days = 45;
    a.bill_amount = 1180;
    a.pending_amount = 1180;
    bill_wise::AgingRow b = a;
    b.party = QStringLiteral("Power Co");
    b.bill_number.clear();
    b.age_days = 10;
    b.bill_amount = 500;
    b.pending_amount = 250.5;
    aging.rows = {a, b};
    // Buckets follow age_days and hold pending amounts: the 10-day bill puts 250.5 in 0-30, the
    // 45-day bill 1180 in 31-60. The two buckets left unset must still be printed, as 0.
    aging.buckets.b0_30 = 250.5;
    aging.buckets.b31_60 = 1180;
    // 1180 + 250.5, the pending amounts; the bill amounts would add up to 1680.
    aging.total = 1430.5;

    QTemporaryDir dir;
    CompanyRecord company; // no row: "Company"
    ExcelExporter().write(report_export::bill_wise_aging_export(aging), company, dir.filePath("bw.xlsx"));
    PDFExporter().write(report_export::bill_wise_aging_export(aging), company, dir.filePath("bw.pdf"));

    const XlsxRead wb = read_xlsx(dir.filePath("bw.xlsx"));
    // ASSERT, not EXPECT, because the checks below read the first sheet.
    ASSERT_EQ(wb.sheet_names, QStringList{"Bill-wise Outstanding"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A1").text, QStringLiteral("Company"));
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Bill-wise Outstanding (Sundry Creditors) as on 2026-03-31"));
    EXPECT_EQ(s.row(5), (QStringList{a.party, a.bill_number, "2026-02-14", "45", "1180", "1180"}));
    EXPECT_EQ(s.at("D5").num_format, QString()); // days, not money
    EXPECT_EQ(s.at("F5").num_format, QStringLiteral("#,##0.00"));
    // The two bills fill rows 5 and 6, so a blank row 7 separates them from the buckets in rows 8
    // and 9.
    EXPECT_FALSE(s.at("A7").present);
    EXPECT_EQ(s.row(8), (QStringList{"Buckets", "0-30", "250.5", "31-60", "1180"}));
    EXPECT_EQ(s.row(9), (QStringList{"", "61-90", "0", "90+", "0"}));
    // The total stands in column F under the pending amounts; the bill amount column E stays blank
    // in this row.
    EXPECT_EQ(s.row(10), (QStringList{"TOTAL", "", "", "", "", "1430.5"}));
    EXPECT_EQ(s.last_row, 10);

    const PdfRead p = read_pdf(dir.filePath("bw.pdf"));
    // Wider than high: the page is landscape.
    EXPECT_GT(p.first_page_size.width(), p.first_page_size.height());
    const QString text = p.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Bill-wise Outstanding (Sundry Creditors) as on 2026-03-31")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lift Services of Delhi NCR Ltd")));
    EXPECT_TRUE(text.contains(QStringLiteral("LS/2025-26/00042")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,430.50")));
}

namespace {

// The words of the table's header row, left to right.
QList<PdfWord> header_words(const PdfRead& p)
{
    // The word "Party" fixes the height of the header row; words whose vertical centre is less
    // than 2 units from it belong to the same row.
    const PdfWord party = p.word(QStringLiteral("Party"));
    QList<PdfWord> row;
    for (const PdfWord& w : p.first_page_words)
        if (qAbs(w.box.center().y() - party.box.center().y()) < 2)
            row << w;
    // Sorting by left edge makes the result independent of the order in which the words were read
    // from the PDF.
    std::sort(row.begin(), row.end(), [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    return row;
}

} // namespace

// A society's bill is known by its tax invoice and its demand together, and
// a party by its whole name: each is printed whole, inside its own column,
// on more lines when it is longer than the column is wide.
TEST(BillWiseExportTest, PartyAndBillNumberArePrintedWholeWithinTheirColumns)
{
    const QStringList parties = {QStringLiteral("A-502 Rajendra Prasad Srivastava"),
                                 QStringLiteral("Maharashtra State Electricity Distribution Corporation Limited, "
                                                "Mumbai Suburban Circle, Bandra East Division")};
    const QStringList bills = {QStringLiteral("TAXINV INV-10017 vs PI-5040"),
                               QStringLiteral("TAXINV INV-10018 vs PI-5041 and PI-5042 and PI-5043 and PI-5044 "
                                              "carried from earlier year")};
    BillAging aging;
    aging.group = QStringLiteral("Sundry Debtors");
    aging.as_of = QStringLiteral("2026-12-27");
    for (qsizetype i = 0; i < parties.size(); ++i) {
        bill_wise::AgingRow r;
        r.party = parties[i];
        r.bill_number = bills[i];
        r.bill_date = QStringLiteral("2026-04-01");
        r.age_days = 270;
        r.bill_amount = 3990;
        r.pending_amount = 3990;
        aging.rows << r;
    }
    // Two bills of 3990 each.
    aging.total = 7980;
    QTemporaryDir dir;
    PDFExporter().write(report_export::bill_wise_aging_export(aging), CompanyRecord{}, dir.filePath("bw.pdf"));
    const PdfRead p = read_pdf(dir.filePath("bw.pdf"));

    // Party, Bill No, Bill Date: the columns begin at their headers' first words.
    const QList<PdfWord> head = header_words(p);
    // The headers split into the words Party, Bill, No, Bill, Date, so index 1 starts the second
    // column and index 3 the third.
    ASSERT_GE(head.size(), 5);
    ASSERT_EQ(head[0].text, QStringLiteral("Party"));
    ASSERT_EQ(head[1].text, QStringLiteral("Bill"));
    ASSERT_EQ(head[3].text, QStringLiteral("Bill"));
    const double bill_column = head[1].box.left();
    const double date_column = head[3].box.left();
    // A failed ASSERT leaves just this lambda, so a missing word ends the check of its own text
    // while the loops below go on to the next one.
    const auto words_within = [&](const QString& text, double left, double right) {
        for (const QString& part : text.split(QLatin1Char(' '))) {
            const PdfWord w = p.word(part);
            ASSERT_FALSE(w.box.isEmpty()) << part.toStdString() << " missing from: " << p.text().toStdString();
            // One unit of slack is allowed on the left, but a word must end at least two units
            // before the next column begins.
            EXPECT_GE(w.box.left(), left - 1) << part.toStdString();
            EXPECT_LE(w.box.right(), right - 2) << part.toStdString();
        }
    };
    for (const QString& party : parties)
        words_within(party, 0, bill_column);
    for (const QString& bill : bills)
        words_within(bill, bill_column, date_column);
    // The long ones took more than one line, each line's words one size.
    const PdfWord first = p.word(QStringLiteral("Maharashtra"));
    const PdfWord last = p.word(QStringLiteral("Division"));
    // Box positions grow downwards, so a top edge below the first word's bottom edge means a later
    // line.
    EXPECT_GT(last.box.top(), first.box.bottom());
    EXPECT_NEAR(last.box.height(), first.box.height(), 0.5);
}
