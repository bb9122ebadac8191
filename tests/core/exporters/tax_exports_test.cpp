// GST and TDS report files, from a month of taxed vouchers posted through
// the posting core (and the 2B reconciliation from a record built here).
#include "core/exporters/export_common.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/reports_gst.h"
#include "core/reports/reports_gstr2b.h"
#include "core/reports/reports_tds.h"
#include "tests/core/reports/reports_tax_fixture.h"
#include "tests/core/exporters/file_readers.h"

#include <QTemporaryDir>

using exporters::amount_text;

// Each test turns a report into an export description, writes it with both writers into a
// temporary folder, then reads the files back and checks cells and page text. Expected figures
// come mostly from the report record itself, so those checks cover layout and rendering rather
// than the tax arithmetic; literal figures such as 640 come from vouchers or records a test adds.
// The sheets share one frame: title in row 2, headings in row 4, data from row 5. Row numbers
// below the data are therefore counted from the size of the report's list.
class TaxExportTest : public TaxBookFixture {
protected:
    // The base class sets up first, since post_tax_book() needs its books to post into. This runs
    // again for each test, so a voucher added by one test does not reach another.
    void SetUp() override
    {
        TaxBookFixture::SetUp();
        post_tax_book();
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // Takes the bare file name and resolves it in the test's folder, so the PDF must already be
    // written. Only the first page is measured, and a square page would count as not portrait.
    bool portrait(const QString& pdf_file) const
    {
        const QSizeF size = read_pdf(file(pdf_file)).first_page_size;
        return size.height() > size.width();
    }

    // The folder lives as long as the fixture object, which is one test, and is removed with its
    // contents afterwards.
    QTemporaryDir dir;
    ExcelExporter xl;
    PDFExporter pdf;
};

TEST_F(TaxExportTest, GstSummaryAndGstr3b)
{
    // Posted before the reports are built so that they include it. Its date is the last day of the
    // period, so the 640 expected below also shows that the end date counts as inside.
    engine()->post(engine()->build_exempt_sales(TO, outstation, sales, 640));
    const GstReports gst(rpt());
    const GstSummaryReport sum = gst.gst_summary(FROM, TO);
    // A fatal check, because the lines below index tax_lines[0] and an empty list would make that
    // invalid.
    ASSERT_FALSE(sum.tax_lines.isEmpty());
    xl.write(report_export::gst_summary_export(sum), rpt().get_company(), file("gst.xlsx"));
    pdf.write(report_export::gst_summary_export(sum), rpt().get_company(), file("gst.pdf"));
    const XlsxSheetRead s = read_xlsx(file("gst.xlsx")).sheet(QStringLiteral("GST Summary"));
    EXPECT_EQ(s.at("A2").text, QStringLiteral("GST Summary: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(s.row(4), (QStringList{"Tax Type", "Rate %", "Output Tax", "Input Tax (ITC)"}));
    EXPECT_EQ(s.at("A5").text, sum.tax_lines[0].tax_type);
    EXPECT_EQ(s.at("B5").number, sum.tax_lines[0].tax_rate);
    EXPECT_EQ(s.at("B5").num_format, QString()); // a rate, not an amount
    // With two tax lines, the data fills rows 5 and 6 and the total is row 7; net payable is then
    // row 8, row 9 is empty, and the base values take rows 10 to 12.
    const int total = 5 + int(sum.tax_lines.size());
    // QString::number keeps six significant digits of a double, so 1234567 would become
    // 1.23457e+06. Whole-row comparisons like this one suit small fixture totals; larger ones are
    // better compared through the cell's number.
    EXPECT_EQ(s.row(total), (QStringList{"Total", "", QString::number(sum.total_output), QString::number(sum.total_input)}));
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(total + 1)).text, QStringLiteral("Net GST Payable"));
    EXPECT_FALSE(s.at(QStringLiteral("A%1").arg(total + 2)).present);
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(total + 3)).text, QStringLiteral("Sales Base Value"));
    // A row read back ends at its last filled cell, so two values are expected here although the
    // table has four columns. Gaps before that cell come back as empty strings, as in the total
    // row.
    EXPECT_EQ(s.row(total + 4), (QStringList{"Exempt Sales Value", "640"}));
    EXPECT_EQ(s.last_row, total + 5);
    EXPECT_TRUE(portrait("gst.pdf"));
    const QString text = read_pdf(file("gst.pdf")).text();
    // The page has its own shorter wording: this heading reads "Input Tax (ITC)" in the workbook.
    EXPECT_TRUE(text.contains(QStringLiteral("ITC (Input)")));
    EXPECT_TRUE(text.contains(exporters::rate_text(sum.tax_lines[0].tax_rate)));
    EXPECT_TRUE(text.contains(amount_text(sum.net_gst_payable)));
    EXPECT_TRUE(text.contains(QStringLiteral("Purchase Base")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exempt Sales")));

    const Gstr3bReport r3b = gst.gstr3b(FROM, TO);
    xl.write(report_export::gstr3b_export(r3b), rpt().get_company(), file("3b.xlsx"));
    pdf.write(report_export::gstr3b_export(r3b), rpt().get_company(), file("3b.pdf"));
    const XlsxSheetRead b = read_xlsx(file("3b.xlsx")).sheet(QStringLiteral("GSTR-3B"));
    EXPECT_EQ(b.row(4), (QStringList{"Section", "IGST", "CGST", "SGST", "Total"}));
    EXPECT_EQ(b.at("A5").text, QStringLiteral("3.1 Outward tax"));
    EXPECT_EQ(b.at("B5").number, r3b.outward.igst);
    // Table 4: the credit available, the common credit reversed in the
    // exempt share of the month (640 of 3840: 36 x 1/6 a head), the net.
    EXPECT_EQ(b.row(6), (QStringList{"4(A) ITC available", "0", "36", "36", "72"}));
    EXPECT_EQ(b.row(7), (QStringList{"4(B) ITC reversed (rule 42)", "0", "6", "6", "12"}));
    EXPECT_EQ(b.row(8), (QStringList{"4(C) Net eligible ITC", "0", "30", "30", "60"}));
    // Payable follows the three credit rows, and its overall figure is in the Total column, E.
    EXPECT_EQ(b.at("E9").number, r3b.total_payable);
    EXPECT_FALSE(b.at("A10").present);
    EXPECT_EQ(b.row(11), (QStringList{"Outward taxable value", QString::number(r3b.outward.taxable)}));
    EXPECT_EQ(b.row(12), (QStringList{"3.1(c) Nil-rated and exempt", "640"}));
    const QString text_3b = read_pdf(file("3b.pdf")).text();
    EXPECT_TRUE(text_3b.contains(amount_text(r3b.total_payable)));
    EXPECT_TRUE(text_3b.contains(amount_text(640)));
}

TEST_F(TaxExportTest, Gstr1AndHsnSummary)
{
    engine()->post(engine()->build_exempt_sales(TO, outstation, sales, 640));
    const GstReports gst(rpt());
    const Gstr1Report g1 = gst.gstr1(FROM, TO);
    ASSERT_FALSE(g1.invoices.isEmpty());
    xl.write(report_export::gstr1_export(g1), rpt().get_company(), file("g1.xlsx"));
    pdf.write(report_export::gstr1_export(g1), rpt().get_company(), file("g1.pdf"));
    const XlsxSheetRead s = read_xlsx(file("g1.xlsx")).sheet(QStringLiteral("GSTR-1"));
    EXPECT_EQ(s.row(4), (QStringList{"Invoice", "Date", "Party", "GSTIN", "POS", "Cat", "Taxable", "CGST", "SGST",
                                     "IGST"}));
    // The first row after the invoices: with three of them in rows 5 to 7, this is 8. The
    // subtotals and table 8 are all placed relative to it.
    const int blank = 5 + int(g1.invoices.size());
    EXPECT_FALSE(s.at(QStringLiteral("A%1").arg(blank)).present);
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(blank + 1)).text, QStringLiteral("B2B Total"));
    EXPECT_EQ(s.at(QStringLiteral("G%1").arg(blank + 1)).number, g1.b2b.taxable);
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(blank + 2)).text, QStringLiteral("B2C Total"));
    // Table 8 below: the outstation customer's exempt supply is inter-state, unregistered.
    EXPECT_FALSE(s.at(QStringLiteral("A%1").arg(blank + 3)).present);
    // The exempt sale is the month's one exempt supply, so this line and the table's total two
    // rows below both show the full 640.
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(blank + 6)).text, QStringLiteral("8C Exempt, inter-state, unregistered"));
    EXPECT_EQ(s.at(QStringLiteral("G%1").arg(blank + 6)).number, 640.0);
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(blank + 8)).text, QStringLiteral("8 Exempt Total"));
    EXPECT_EQ(s.at(QStringLiteral("G%1").arg(blank + 8)).number, 640.0);
    // The cash sale's party in full in the workbook, cut to 18 in the PDF.
    bool cash_row = false;
    // The search stops before the blank row so that subtotals are not examined, and it accepts the
    // cash sale at any position, leaving invoice order free.
    for (int r = 5; r < blank; ++r)
        cash_row |= s.at(QStringLiteral("C%1").arg(r)).text == QLatin1String(GstReports::UNREGISTERED);
    EXPECT_TRUE(cash_row);
    const QString text = read_pdf(file("g1.pdf")).text();
    EXPECT_FALSE(portrait("g1.pdf"));
    // These two checks fix the cut exactly: the first text is 18 characters long and must appear,
    // the second adds a nineteenth and must not.
    EXPECT_TRUE(text.contains(QStringLiteral("(cash / unregister")));
    EXPECT_FALSE(text.contains(QStringLiteral("(cash / unregistere")));
    // The place of supply column is given to the workbook alone.
    EXPECT_FALSE(text.contains(QStringLiteral("POS")));
    EXPECT_TRUE(text.contains(QStringLiteral("8C Exempt, inter-state, unregistered")));

    const HsnSummaryReport hsn = gst.hsn_summary(FROM, TO);
    ASSERT_FALSE(hsn.rows.isEmpty());
    xl.write(report_export::hsn_summary_export(hsn), rpt().get_company(), file("hsn.xlsx"));
    pdf.write(report_export::hsn_summary_export(hsn), rpt().get_company(), file("hsn.pdf"));
    const XlsxSheetRead h = read_xlsx(file("hsn.xlsx")).sheet(QStringLiteral("HSN Summary"));
    EXPECT_EQ(h.at("A5").text, hsn.rows[0].hsn);
    // Adding doubles can leave a tiny residue, as 0.1 + 0.2 does, and EXPECT_EQ compares exactly,
    // so the sum is rounded before the comparison.
    EXPECT_EQ(h.at("G5").number, round2(hsn.rows[0].cgst + hsn.rows[0].sgst + hsn.rows[0].igst));
    // The exempt supply of 640 in a column of its own.
    const int total = 5 + int(hsn.rows.size());
    // The total row leaves columns D to F empty and gives the combined tax in G.
    EXPECT_EQ(h.row(total), (QStringList{"Total", QString::number(hsn.total_taxable), "640", "", "", "",
                                         QString::number(hsn.total_tax)}));
    EXPECT_TRUE(portrait("hsn.pdf"));
    EXPECT_TRUE(read_pdf(file("hsn.pdf")).text().contains(amount_text(hsn.total_tax)));
}

TEST_F(TaxExportTest, TdsReportAndRegister)
{
    const TdsReports tds(rpt());
    const TdsReport rep = tds.tds_report(FROM, TO);
    ASSERT_FALSE(rep.tds_lines.isEmpty());
    xl.write(report_export::tds_report_export(rep), rpt().get_company(), file("tds.xlsx"));
    pdf.write(report_export::tds_report_export(rep), rpt().get_company(), file("tds.pdf"));
    const XlsxSheetRead s = read_xlsx(file("tds.xlsx")).sheet(QStringLiteral("TDS Report"));
    EXPECT_EQ(s.at("A5").number, rep.tds_lines[0].tax_rate);
    EXPECT_EQ(s.at("C5").number, rep.tds_lines[0].voucher_count);
    const int total = 5 + int(rep.tds_lines.size());
    // The rate is in column A, so the label takes its place in the total row. The row ends at B:
    // the voucher counts in column C are not added up.
    EXPECT_EQ(s.row(total), (QStringList{"Total TDS", QString::number(rep.total_tds)}));
    EXPECT_TRUE(read_pdf(file("tds.pdf")).text().contains(amount_text(rep.total_tds)));

    const TdsRegisterReport reg = tds.tds_register(FROM, TO);
    ASSERT_FALSE(reg.parties.isEmpty());
    xl.write(report_export::tds_register_export(reg), rpt().get_company(), file("reg.xlsx"));
    pdf.write(report_export::tds_register_export(reg), rpt().get_company(), file("reg.pdf"));
    const XlsxSheetRead r = read_xlsx(file("reg.xlsx")).sheet(QStringLiteral("TDS Register"));
    EXPECT_EQ(r.row(4), (QStringList{"Party", "PAN", "Section", "Nature", "Rate %", "Gross Paid", "TDS", "Txns"}));
    const int rt = 5 + int(reg.parties.size());
    EXPECT_EQ(r.at(QStringLiteral("A%1").arg(rt)).text, QStringLiteral("Total"));
    // Gross and tax are read by column letter, F and G, so moving a register column means changing
    // these references as well as the heading list.
    EXPECT_EQ(r.at(QStringLiteral("F%1").arg(rt)).number, reg.total_gross);
    EXPECT_EQ(r.at(QStringLiteral("G%1").arg(rt)).number, reg.total_tds);
    const QString text = read_pdf(file("reg.pdf")).text();
    EXPECT_FALSE(portrait("reg.pdf"));
    EXPECT_TRUE(text.contains(exporters::rate_text(reg.parties[0].rate)));
    EXPECT_TRUE(text.contains(amount_text(reg.total_gross)));
}

TEST_F(TaxExportTest, Gstr2bReconciliationSections)
{
    Gstr2bReconciliation rec;
    rec.from_date = FROM;
    rec.to_date = TO;
    // The values are positional: GSTIN, invoice, party, taxable value in the books and in 2B, tax
    // in the books and in 2B, then the difference. One entry in each list gives one sheet row per
    // section.
    rec.matched = {{"07AAACP1234F1Z5", "INV-1", "Power Co", 500, 500, 90, 90, 0}};
    rec.only_books = {{"07AAACL1234F1Z5", "L-9", "Lift Services of Delhi NCR", 1000, 180}};
    rec.only_2b = {{"27AAACM1234F1Z5", "M-3", "", 200, 36}};
    rec.itc_matched = 90;
    rec.itc_at_risk = 180;
    xl.write(report_export::gstr2b_recon_export(rec), rpt().get_company(), file("2b.xlsx"));
    pdf.write(report_export::gstr2b_recon_export(rec), rpt().get_company(), file("2b.pdf"));
    const XlsxSheetRead s = read_xlsx(file("2b.xlsx")).sheet(QStringLiteral("GSTR-2B Reconciliation"));
    EXPECT_EQ(s.row(5), (QStringList{"Matched", "07AAACP1234F1Z5", "INV-1", "Power Co", "500", "500", "90", "90", "0"}));
    // An entry found on one side fills that side's columns and leaves the other's empty. Here 1000
    // and 180 go to E and G; in the next row the 2B figures 200 and 36 go to F and H.
    EXPECT_EQ(s.row(6), (QStringList{"In books, not in 2B", "07AAACL1234F1Z5", "L-9", "Lift Services of Delhi NCR",
                                     "1000", "", "180"}));
    EXPECT_EQ(s.row(7), (QStringList{"In 2B, not in books", "27AAACM1234F1Z5", "M-3", "", "", "200", "", "36"}));
    EXPECT_FALSE(s.at("A8").present);
    EXPECT_EQ(s.row(9), (QStringList{"ITC Matched", "90"}));
    EXPECT_EQ(s.row(10), (QStringList{"ITC at Risk (in books, not in 2B)", "180"}));
    const QString text = read_pdf(file("2b.pdf")).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Books not 2B")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lift Services of ")));
    // The D is the name's 18th character, so the page cuts the party before it while the workbook
    // keeps the name whole.
    EXPECT_FALSE(text.contains(QStringLiteral("Lift Services of D")));
    EXPECT_TRUE(text.contains(QStringLiteral("ITC at Risk")));
    EXPECT_TRUE(text.contains(QStringLiteral("180.00")));
    // The page carries the credit at risk but not the matched total, which row 9 of the workbook
    // has.
    EXPECT_FALSE(text.contains(QStringLiteral("ITC Matched")));
}
