// One export description rendered by both writers: the same headings and
// figures reach the workbook (as numbers) and the PDF (as text), and what
// the description gives to one writer only stays out of the other.
#include "core/country/country.h"
#include "tests/core/exporters/export_fixture.h"

namespace report_export {
namespace {

ReportExport dues_export()
{
    Table dues;
    dues.columns = {Column{"Flat", 20, 4, 6}, Column{"Days", 8, 2}, Column{Label("Rate of interest", "Rate"), 10, 2},
                    Column{"Amount", 14, 3}, Column{"Note", 20, 0, 0, Shown::Sheet}};
    dues.rows = {{{"A-101 Sharma", Cell::count(45), Cell::rate(18), Cell::money(1234.5), "sheet note"}},
                 {{"B-2", Cell::count(3), Cell::rate(2.5), Cell::money_or_blank(0)}},
                 {{"Sheet only"}, Shown::Sheet},
                 {{Cell(), "Page only"}, Shown::Page},
                 {{Label("TOTAL DUES", "TOTAL"), Cell(), Cell(), Cell::money(1234.5)}}};
    Table second;
    second.columns = {Column{"Head", 16, 4}, Column{"Value", 12, 3}};
    second.rows = {{{"Second table", Cell::money(99)}}};
    Table ledger;
    ledger.sheet = QStringLiteral("Ledger A");
    ledger.sheet_subtitle = QStringLiteral("Ledger A (2025)");
    ledger.sheet_lead = {{{"Opening", Cell(), Cell::money(10)}}};
    ledger.page_caption = QStringLiteral("Ledger A");
    ledger.columns = {Column{"Date", 12, 3}, Column{"Narration", 20, 5}, Column{"Balance", 12, 3}};
    ledger.rows = {{{"2025-04-02", "Maintenance", Cell::money(2500)}}};
    return ReportExport{
        QStringLiteral("Dues"), Label("Dues of the society: 2025", "Dues: 2025"), true, {dues, second, ledger}};
}

} // namespace
} // namespace report_export

class ReportExportRenderTest : public ExportTest {
protected:
    void TearDown() override { country::reset_active(); }
};

TEST_F(ReportExportRenderTest, BothWritersShowTheSameHeadingsAndFigures)
{
    country::set_active(QStringLiteral("IN"));
    const ReportExport report = report_export::dues_export();
    xl.write(report, company, file("dues.xlsx"));
    pdf.write(report, company, file("dues.pdf"));
    const XlsxRead wb = read_xlsx(file("dues.xlsx"));
    const PdfRead p = read_pdf(file("dues.pdf"));
    const QString text = p.text();
    ASSERT_EQ(wb.sheet_names, (QStringList{"Dues", "Ledger A"}));
    const XlsxSheetRead& s = wb.sheet(QStringLiteral("Dues"));
    const XlsxSheetRead& l = wb.sheet(QStringLiteral("Ledger A"));

    // What both show: the sheet's cell (a number where it is a figure) and
    // the page's words.
    struct Shared {
        const XlsxSheetRead* sheet;
        const char* ref;
        const char* sheet_text;
        bool number;
        const char* page_text;
    };
    const Shared shared[] = {
        {&s, "A2", "Dues of the society: 2025", false, "Dues: 2025"},
        {&s, "A4", "Flat", false, "Flat"},
        {&s, "C4", "Rate of interest", false, "Rate"},
        {&s, "B5", "45", true, "45"},
        {&s, "C5", "18", true, "18.0%"},
        {&s, "D5", "1234.5", true, "1,234.50"},
        {&s, "C6", "2.5", true, "2.5%"},
        {&s, "A8", "TOTAL DUES", false, "TOTAL"},
        {&s, "A10", "Head", false, "Head"},
        {&s, "B11", "99", true, "99.00"},
        {&l, "A2", "Ledger A (2025)", false, "Ledger A"},
        {&l, "A5", "Date", false, "Date"},
        {&l, "C6", "2500", true, "2,500.00"},
    };
    for (const Shared& c : shared) {
        const XlsxCellRead cell = c.sheet->at(QString::fromLatin1(c.ref));
        EXPECT_EQ(cell.text, QString::fromUtf8(c.sheet_text)) << c.ref;
        EXPECT_EQ(cell.is_number, c.number) << c.ref;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.page_text))) << c.page_text << ": " << text.toStdString();
    }
    // Amounts carry the amount format; counts and rates are plain numbers.
    EXPECT_EQ(s.at("D5").num_format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(s.at("B5").num_format, QString());
    EXPECT_EQ(s.at("C5").num_format, QString());
    EXPECT_FALSE(s.at("D6").present); // blank at zero, on the page too
    EXPECT_TRUE(p.word(QStringLiteral("0.00")).box.isEmpty());

    // The sheet's own column and row, the page's own row; the text cut on
    // the page only.
    EXPECT_EQ(s.at("E4").text, QStringLiteral("Note"));
    EXPECT_EQ(s.at("E5").text, QStringLiteral("sheet note"));
    EXPECT_EQ(s.at("A7").text, QStringLiteral("Sheet only"));
    // The lead row stands between the sheet's subtitle and its headings.
    EXPECT_EQ(l.row(3), (QStringList{"Opening", "", "10"}));
    EXPECT_FALSE(l.at("A4").present);
    for (const char* sheet_only : {"Note", "sheet note", "Sheet only", "interest", "Sharma", "Opening", "10.00"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(sheet_only))) << sheet_only;
    EXPECT_EQ(s.at("A5").text, QStringLiteral("A-101 Sharma"));
    EXPECT_TRUE(text.contains(QStringLiteral("Page only")));
    for (int r = 1; r <= s.last_row; ++r)
        EXPECT_FALSE(s.row(r).contains(QStringLiteral("Page only"))) << r;
    // The second table follows the first after an empty row.
    EXPECT_TRUE(s.row(9).join(QString()).isEmpty());
    EXPECT_EQ(s.last_row, 11);
    // The sheet's widths are its first table's.
    EXPECT_NEAR(s.widths.value(1), 20, 1);
    EXPECT_NEAR(s.widths.value(4), 14, 1);
    EXPECT_FALSE(s.widths.contains(6));
    // Landscape, as described.
    EXPECT_GT(p.first_page_size.width(), p.first_page_size.height());
}
