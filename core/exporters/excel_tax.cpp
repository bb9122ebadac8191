// ExcelExporter: the GST and TDS reports.
#include "core/exporters/excel_exporter.h"

#include "core/exporters/export_common.h"
#include "core/exporters/xlsx_sheet.h"
#include "core/platform/money.h"
#include "core/reports/reports_gst.h"
#include "core/reports/reports_gstr2b.h"
#include "core/reports/reports_tds.h"

using exporters::period;

namespace {

using C = XlsxCell;

// For money only. Rates and counts go through num() instead, so that they do not get the amount
// format.
XlsxCell tax_money_cell(double v) { return XlsxCell::amount(v); }
XlsxCell num(double v) { return XlsxCell::number(v); }

} // namespace

// The tax lines and their two closing rows use all four columns; the base values below are plain
// label and amount pairs. Totals and the net figure come from the report and are not derived from
// the lines.
void ExcelExporter::gst_summary(const GstSummaryReport& data, const CompanyRecord& company,
                                const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("GST Summary"), &progress_);
    sheet->header(company, period(QStringLiteral("GST Summary: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("Tax Type"), QStringLiteral("Rate %"), QStringLiteral("Output Tax"),
                        QStringLiteral("Input Tax (ITC)")});
    for (const GstTaxRow& t : data.tax_lines)
        sheet->append({t.tax_type, num(t.tax_rate), tax_money_cell(t.output_tax), tax_money_cell(t.input_tax)});
    sheet->append({QStringLiteral("Total"), C(), tax_money_cell(data.total_output), tax_money_cell(data.total_input)});
    // The two empty cells push the net figure into the last column, under Input Tax, although it
    // is neither input nor output tax.
    sheet->append({QStringLiteral("Net GST Payable"), C(), C(), tax_money_cell(data.net_gst_payable)});
    sheet->skip_row();
    // These rows hold two cells, so the amounts stand in column 1, below the rates, and have no
    // heading of their own. The empty row before them keeps them from being read as tax lines.
    sheet->append({QStringLiteral("Sales Base Value"), tax_money_cell(data.sales_base)});
    sheet->append({QStringLiteral("Exempt Sales Value"), tax_money_cell(data.exempt_sales)});
    sheet->append({QStringLiteral("Purchase Base Value"), tax_money_cell(data.purchase_base)});
    sheet->set_widths({14, 10, 18, 18});
    book->save(path);
}

// One row for each entry of tds_lines, in the report's order. With no entries the sheet still gets
// its headings and a total row.
void ExcelExporter::tds_report(const TdsReport& data, const CompanyRecord& company, const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("TDS Report"), &progress_);
    sheet->header(company, period(QStringLiteral("TDS Report: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("Rate %"), QStringLiteral("TDS Amount"), QStringLiteral("Voucher Count")});
    // The count is cast because num() takes a double; whole numbers up to 2^53 come through
    // exactly.
    for (const TdsRateRow& t : data.tds_lines)
        sheet->append({num(t.tax_rate), tax_money_cell(t.tds_amount), num(static_cast<double>(t.voucher_count))});
    // The count column is left empty on the total row, as only the tax is totalled.
    sheet->append({QStringLiteral("Total TDS"), tax_money_cell(data.total_tds), C()});
    sheet->set_widths({12, 18, 14});
    book->save(path);
}

// The heads run IGST, CGST, SGST on this sheet, while the HSN and GSTR-1 sheets put IGST last.
// Cells are matched to headings by position alone, so a list of cells cannot be copied from one to
// another unchanged.
void ExcelExporter::gstr3b(const Gstr3bReport& data, const CompanyRecord& company, const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("GSTR-3B"), &progress_);
    sheet->header(company, period(QStringLiteral("GSTR-3B: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("Section"), QStringLiteral("IGST"), QStringLiteral("CGST"),
                        QStringLiteral("SGST"), QStringLiteral("Total")});
    // Builds one five-cell row. The total is passed in beside the heads, so the sheet shows the
    // report's own figure and not a sum made here. The taxable value is not part of the row; for
    // outward supplies it is written further down.
    const auto heads = [](const QString& label, const GstHeads& h, double total) {
        return XlsxRow{label, tax_money_cell(h.igst), tax_money_cell(h.cgst), tax_money_cell(h.sgst), tax_money_cell(total)};
    };
    sheet->append(heads(QStringLiteral("3.1 Outward tax"), data.outward, data.total_output));
    sheet->append(heads(QStringLiteral("4. Eligible ITC"), data.itc, data.total_itc));
    sheet->append(heads(QStringLiteral("Net payable"), data.net_payable, data.total_payable));
    sheet->skip_row();
    sheet->append({QStringLiteral("Outward taxable value"), tax_money_cell(data.outward.taxable)});
    sheet->append({QStringLiteral("3.1(c) Nil-rated and exempt"), tax_money_cell(data.exempt_outward)});
    sheet->set_widths({22, 14, 14, 14, 16});
    book->save(path);
}

// Six columns, one row for each entry of data.rows. The row's total tax is the one figure worked
// out here; the totals at the foot are the report's.
void ExcelExporter::hsn_summary(const HsnSummaryReport& data, const CompanyRecord& company,
                                const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("HSN Summary"), &progress_);
    sheet->header(company, period(QStringLiteral("HSN Summary: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("HSN/SAC"), QStringLiteral("Taxable"), QStringLiteral("CGST"),
                        QStringLiteral("SGST"), QStringLiteral("IGST"), QStringLiteral("Total Tax")});
    // The three heads are summed as doubles, which can leave a tail: 0.1 + 0.2 + 0.0 gives
    // 0.30000000000000004. The sum therefore passes through round2 before it is written, as the
    // cell stores the number itself and its format only changes how it looks.
    for (const HsnRow& r : data.rows)
        sheet->append({r.hsn, tax_money_cell(r.taxable), tax_money_cell(r.cgst), tax_money_cell(r.sgst), tax_money_cell(r.igst), tax_money_cell(round2(r.cgst + r.sgst + r.igst))});
    // Only the taxable value and the whole tax have totals here, so the three head columns stay
    // empty.
    sheet->append({QStringLiteral("Total"), tax_money_cell(data.total_taxable), C(), C(), C(), tax_money_cell(data.total_tax)});
    sheet->set_widths({22, 16, 14, 14, 14, 14});
    book->save(path);
}

// Invoices come first, then the B2B and B2C totals, then the exempt values, with an empty row
// between the blocks. All three blocks keep to the same ten columns, so a new column has to be
// added to the headings, the widths and each row built below.
void ExcelExporter::gstr1(const Gstr1Report& data, const CompanyRecord& company, const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("GSTR-1"), &progress_);
    sheet->header(company, period(QStringLiteral("GSTR-1: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("Invoice"), QStringLiteral("Date"), QStringLiteral("Party"),
                        QStringLiteral("GSTIN"), QStringLiteral("POS"), QStringLiteral("Cat"),
                        QStringLiteral("Taxable"), QStringLiteral("CGST"), QStringLiteral("SGST"),
                        QStringLiteral("IGST")});
    for (const Gstr1Invoice& i : data.invoices)
        sheet->append({i.invoice_no, i.invoice_date, i.party, i.gstin, i.pos, i.category, tax_money_cell(i.taxable),
                       tax_money_cell(i.cgst), tax_money_cell(i.sgst), tax_money_cell(i.igst)});
    sheet->skip_row();
    // A label and five empty cells fill columns 0 to 5, so the four amounts land in columns 6 to
    // 9, under Taxable, CGST, SGST and IGST like those of the invoices.
    const auto total = [](const QString& label, const Gstr1Bucket& b) {
        return XlsxRow{label, C(), C(), C(), C(), C(), tax_money_cell(b.taxable), tax_money_cell(b.cgst), tax_money_cell(b.sgst), tax_money_cell(b.igst)};
    };
    sheet->append(total(QStringLiteral("B2B Total"), data.b2b));
    sheet->append(total(QStringLiteral("B2C Total"), data.b2c));
    sheet->skip_row();
    // Labels, values and their order come from gstr1_exempt_rows. Each value goes in column 6,
    // under Taxable, and the row ends there because it has no tax to show.
    for (const auto& [label, value] : exporters::gstr1_exempt_rows(data.exempt))
        sheet->append({label, C(), C(), C(), C(), C(), tax_money_cell(value)});
    sheet->set_widths({16, 12, 26, 20, 8, 8, 14, 12, 12, 12});
    book->save(path);
}

// Four sections share one table of nine columns and are told apart by the label in column 0. They
// are written in a fixed order: matched, mismatched, only in the books, only in 2B. An empty
// section adds no row.
void ExcelExporter::gstr2b_recon(const Gstr2bReconciliation& data, const CompanyRecord& company,
                                 const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("GSTR-2B Reconciliation"), &progress_);
    sheet->header(company, period(QStringLiteral("GSTR-2B Reconciliation: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("Status"), QStringLiteral("GSTIN"), QStringLiteral("Invoice"),
                        QStringLiteral("Party"), QStringLiteral("Book Taxable"), QStringLiteral("2B Taxable"),
                        QStringLiteral("Book Tax"), QStringLiteral("2B Tax"), QStringLiteral("Diff")});
    // Each section's rows carry its label; a field the section lacks is an
    // empty cell, a zero that it holds is written.
    const auto pairs = [sheet = sheet](const QString& label, const QVector<Gstr2bPairRow>& section) {
        // The lambda takes `sheet` by an init-capture because C++17 does not let a structured
        // binding be captured by name.
        for (const Gstr2bPairRow& r : section)
            sheet->append({label, r.gstin, r.invoice_no, r.party, tax_money_cell(r.book_taxable), tax_money_cell(r.b2b_taxable),
                           tax_money_cell(r.book_tax), tax_money_cell(r.b2b_tax), tax_money_cell(r.diff)});
    };
    pairs(QStringLiteral("Matched"), data.matched);
    pairs(QStringLiteral("Mismatch"), data.mismatch);
    // Only the book side exists, so columns 4 and 6 are filled. The 2B columns and Diff stay
    // empty, since a zero there would read as a figure that was reported.
    for (const Gstr2bBooksRow& r : data.only_books)
        sheet->append({QStringLiteral("In books, not in 2B"), r.gstin, r.invoice_no, r.party, tax_money_cell(r.book_taxable),
                       C(), tax_money_cell(r.book_tax), C(), C()});
    // The mirror case: columns 5 and 7 carry the 2B figures, and the book columns and Diff stay
    // empty.
    for (const Gstr2bPortalRow& r : data.only_2b)
        sheet->append({QStringLiteral("In 2B, not in books"), r.gstin, r.invoice_no, r.party, C(),
                       tax_money_cell(r.b2b_taxable), C(), tax_money_cell(r.b2b_tax), C()});
    sheet->skip_row();
    sheet->append({QStringLiteral("ITC Matched"), tax_money_cell(data.itc_matched)});
    sheet->append({QStringLiteral("ITC at Risk (in books, not in 2B)"), tax_money_cell(data.itc_at_risk)});
    sheet->set_widths({22, 20, 16, 24, 14, 14, 12, 12, 10});
    book->save(path);
}

// One row for each entry of data.parties, with the rate and the transaction count as plain numbers
// and the two sums as amounts.
void ExcelExporter::tds_register(const TdsRegisterReport& data, const CompanyRecord& company,
                                 const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("TDS Register"), &progress_);
    sheet->header(company, period(QStringLiteral("TDS Register: "), data.from_date, data.to_date));
    sheet->col_hdrs(4, {QStringLiteral("Party"), QStringLiteral("PAN"), QStringLiteral("Section"),
                        QStringLiteral("Nature"), QStringLiteral("Rate %"), QStringLiteral("Gross Paid"),
                        QStringLiteral("TDS"), QStringLiteral("Txns")});
    for (const TdsRegisterParty& p : data.parties)
        sheet->append({p.party, p.pan, p.section, p.section_desc, num(p.rate), tax_money_cell(p.gross), tax_money_cell(p.tds),
                       num(static_cast<double>(p.count))});
    // Four empty cells after the label bring the sums to columns 5 and 6, under Gross Paid and
    // TDS. The Txns column has no total.
    sheet->append({QStringLiteral("Total"), C(), C(), C(), C(), tax_money_cell(data.total_gross), tax_money_cell(data.total_tds), C()});
    sheet->set_widths({24, 16, 10, 28, 8, 14, 14, 8});
    book->save(path);
}
