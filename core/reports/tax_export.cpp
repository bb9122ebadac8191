// The exports of the GST and TDS reports.
#include "core/platform/money.h"
#include "core/reports/report_export.h"
#include "core/reports/reports_gst.h"
#include "core/reports/reports_gstr2b.h"
#include "core/reports/reports_tds.h"

namespace report_export {

namespace {

// Passes its arguments on by position. A column meant for the sheet alone gives a page width of 0
// and Shown::Sheet.
Column tax_col(const Label& heading, double sheet_width, double page_width, int cut = 0, Shown shown = Shown::Both)
{
    return Column{heading, sheet_width, page_width, cut, shown};
}

// Sets blocks of rows apart on the sheet; the page does not get this row.
TableRow sheet_blank() { return TableRow{{}, Shown::Sheet}; }

// The title is used twice, as the report's name and in front of the period. The table is copied
// into the result, so t must be complete before this call; a further table has to be appended to
// the returned export, as gstr1_export does.
ReportExport tax_report(const QString& title, const QString& from, const QString& to, bool wide, const Table& t)
{
    return ReportExport{title, period(title + QStringLiteral(": "), from, to), wide, {t}};
}

} // namespace

// Formats figures that the report has already worked out; neither the totals nor the net payable
// are calculated here. Cells match columns by position, so empty ones fill the gaps: the net
// payable stands in the fourth column.
ReportExport gst_summary_export(const GstSummaryReport& data)
{
    Table t;
    t.columns = {tax_col("Tax Type", 14, 3.5), tax_col("Rate %", 10, 2.5), tax_col("Output Tax", 18, 5),
                 tax_col(Label("Input Tax (ITC)", "ITC (Input)"), 18, 5)};
    for (const GstTaxRow& r : data.tax_lines)
        t.rows << TableRow{{r.tax_type, Cell::rate(r.tax_rate), Cell::money(r.output_tax), Cell::money(r.input_tax)}};
    t.rows << TableRow{{"Total", Cell(), Cell::money(data.total_output), Cell::money(data.total_input)}};
    t.rows << TableRow{{"Net GST Payable", Cell(), Cell(), Cell::money(data.net_gst_payable)}};
    t.rows << sheet_blank();
    // The base values stand right beside their labels, which puts them in the "Rate %" column
    // though they are amounts of money.
    t.rows << TableRow{{Label("Sales Base Value", "Sales Base"), Cell::money(data.sales_base), Cell(), Cell()}};
    t.rows << TableRow{{Label("Exempt Sales Value", "Exempt Sales"), Cell::money(data.exempt_sales), Cell(), Cell()}};
    t.rows << TableRow{{Label("Purchase Base Value", "Purchase Base"), Cell::money(data.purchase_base), Cell(), Cell()}};
    return tax_report(QStringLiteral("GST Summary"), data.from_date, data.to_date, false, t);
}

ReportExport tds_report_export(const TdsReport& data)
{
    Table t;
    t.columns = {tax_col("Rate %", 12, 3), tax_col("TDS Amount", 18, 5), tax_col("Voucher Count", 14, 4)};
    for (const TdsRateRow& r : data.tds_lines)
        t.rows << TableRow{{Cell::rate(r.tax_rate), Cell::money(r.tds_amount), Cell::count(r.voucher_count)}};
    // The voucher count has no total, because a voucher with TDS at two rates is in two of the
    // rows above.
    t.rows << TableRow{{"Total TDS", Cell::money(data.total_tds), Cell()}};
    return tax_report(QStringLiteral("TDS Report"), data.from_date, data.to_date, false, t);
}

ReportExport gstr3b_export(const Gstr3bReport& data)
{
    Table t;
    t.columns = {tax_col("Section", 22, 5), tax_col("IGST", 14, 3), tax_col("CGST", 14, 3), tax_col("SGST", 14, 3),
                 tax_col("Total", 16, 3.5)};
    // Builds one row from the three tax heads and a total handed in separately. The taxable value
    // that GstHeads also carries is not printed by it.
    const auto heads = [](const char* label, const GstHeads& h, double total) {
        return TableRow{{label, Cell::money(h.igst), Cell::money(h.cgst), Cell::money(h.sgst), Cell::money(total)}};
    };
    // Rows print in the order they are chained. Each takes its own field of the report, so 4(C) is
    // not subtracted here from 4(A) and 4(B).
    t.rows << heads("3.1 Outward tax", data.outward, data.total_output)
           << heads("4(A) ITC available", data.itc_available, data.total_itc_available)
           << heads("4(B) ITC reversed (rule 42)", data.itc_reversed, data.total_itc_reversed)
           << heads("4(C) Net eligible ITC", data.itc, data.total_itc)
           << heads("Net payable", data.net_payable, data.total_payable) << sheet_blank();
    // These two are taxable values, not tax: they sit in the IGST column only because it is the
    // first one after the label.
    t.rows << TableRow{{"Outward taxable value", Cell::money(data.outward.taxable), Cell(), Cell(), Cell()}};
    t.rows << TableRow{{"3.1(c) Nil-rated and exempt", Cell::money(data.exempt_outward), Cell(), Cell(), Cell()}};
    return tax_report(QStringLiteral("GSTR-3B"), data.from_date, data.to_date, false, t);
}

ReportExport hsn_summary_export(const HsnSummaryReport& data)
{
    Table t;
    // The heads run CGST, SGST, IGST here, while the GSTR-3B export starts with IGST. Cells follow
    // by position, so a row copied from one to the other would put amounts under the wrong
    // heading.
    t.columns = {tax_col("HSN/SAC", 20, 3),   tax_col("Taxable", 16, 2.8), tax_col("Exempt", 16, 2.8),
                 tax_col("CGST", 14, 2.4),     tax_col("SGST", 14, 2.4),    tax_col("IGST", 14, 2.4),
                 tax_col("Total Tax", 14, 2.6)};
    // Total Tax per row is the one figure calculated here: 9.00 CGST, 9.00 SGST and 0 IGST give
    // 18.00. Rounding clears the residue of adding binary fractions.
    for (const HsnRow& r : data.rows)
        t.rows << TableRow{{r.hsn, Cell::money(r.taxable), Cell::money(r.exempt), Cell::money(r.cgst), Cell::money(r.sgst),
                       Cell::money(r.igst), Cell::money(round2(r.cgst + r.sgst + r.igst))}};
    // The three head columns stay empty in the total row; just their combined tax is given.
    t.rows << TableRow{{"Total", Cell::money(data.total_taxable), Cell::money(data.total_exempt), Cell(), Cell(), Cell(),
                   Cell::money(data.total_tax)}};
    return tax_report(QStringLiteral("HSN Summary"), data.from_date, data.to_date, false, t);
}

ReportExport gstr1_export(const Gstr1Report& data)
{
    Table t;
    // Ten columns, of which POS goes to the sheet alone. The invoice rows still carry a cell for
    // it, since leaving it out would shift the category and the amounts one column to the left.
    t.columns = {tax_col("Invoice", 16, 3),
                 tax_col("Date", 12, 2),
                 tax_col("Party", 26, 4, 18),
                 tax_col("GSTIN", 20, 4),
                 tax_col("POS", 8, 0, 0, Shown::Sheet),
                 tax_col("Cat", 8, 1.5),
                 tax_col("Taxable", 14, 2.5),
                 tax_col("CGST", 12, 2.2),
                 tax_col("SGST", 12, 2.2),
                 tax_col("IGST", 12, 2.2)};
    // Leaves space on the page between the invoices and Table 8, which follows as the second
    // table.
    t.page_gap_after_cm = 0.5;
    for (const Gstr1Invoice& i : data.invoices)
        t.rows << TableRow{{i.invoice_no, i.invoice_date, i.party, i.gstin, i.pos, i.category, Cell::money(i.taxable),
                       Cell::money(i.cgst), Cell::money(i.sgst), Cell::money(i.igst)}};
    t.rows << sheet_blank();
    // The label and five empty cells bring the four amounts under Taxable, CGST, SGST and IGST,
    // columns seven to ten.
    const auto total = [](const char* label, const Gstr1Bucket& b) {
        return TableRow{{label, Cell(), Cell(), Cell(), Cell(), Cell(), Cell::money(b.taxable), Cell::money(b.cgst),
                    Cell::money(b.sgst), Cell::money(b.igst)}};
    };
    t.rows << total("B2B Total", data.b2b) << total("B2C Total", data.b2c);
    // Table 8, the exempt supplies: below the invoices on the sheet, a table
    // of its own on the page.
    const Gstr1Exempt& e = data.exempt;
    // One list feeds both layouts, so a label or value changed here changes on sheet and page
    // alike. The total is its last entry and is written like the others.
    const std::pair<const char*, double> exempt[] = {{"8A Exempt, inter-state, registered", e.inter_registered},
                                                     {"8B Exempt, intra-state, registered", e.intra_registered},
                                                     {"8C Exempt, inter-state, unregistered", e.inter_unregistered},
                                                     {"8D Exempt, intra-state, unregistered", e.intra_unregistered},
                                                     {"8 Exempt Total", e.total()}};
    // Its columns have a sheet width of 0 because the table is shown on the page alone.
    Table table8;
    table8.shown = Shown::Page;
    table8.columns = {tax_col("Table 8", 0, 8), tax_col("Value", 0, 3.5)};
    t.rows << sheet_blank();
    // An exempt value of 500 under 8A gives a seven-cell sheet row, with 500 in the Taxable
    // column, and a two-cell row in table8. The sheet row is marked Shown::Sheet, so the page does
    // not list it twice.
    for (const auto& [label, value] : exempt) {
        t.rows << TableRow{{label, Cell(), Cell(), Cell(), Cell(), Cell(), Cell::money(value)}, Shown::Sheet};
        table8.rows << TableRow{{label, Cell::money(value)}};
    }
    // Table 8 is appended after the call because tax_report takes a single table. The order in
    // out.tables is invoices first.
    ReportExport out = tax_report(QStringLiteral("GSTR-1"), data.from_date, data.to_date, true, t);
    out.tables << table8;
    return out;
}

ReportExport gstr2b_recon_export(const Gstr2bReconciliation& data)
{
    Table t;
    // Nine columns; the two taxable values go to the sheet alone. The rows below supply cells for
    // all nine, so that the tax amounts stay under their headings on both outputs.
    t.columns = {tax_col("Status", 22, 3.4),
                 tax_col("GSTIN", 20, 4),
                 tax_col("Invoice", 16, 3),
                 tax_col("Party", 24, 4, 16),
                 tax_col("Book Taxable", 14, 0, 0, Shown::Sheet),
                 tax_col("2B Taxable", 14, 0, 0, Shown::Sheet),
                 tax_col("Book Tax", 12, 2.5),
                 tax_col("2B Tax", 12, 2.5),
                 tax_col("Diff", 10, 2.2)};
    // Each section's rows carry its label; a field the section lacks is an
    // empty cell, a zero that it holds is written.
    const auto pairs = [&t](const char* label, const QVector<Gstr2bPairRow>& section) {
        for (const Gstr2bPairRow& r : section)
            t.rows << TableRow{{label, r.gstin, r.invoice_no, r.party, Cell::money(r.book_taxable),
                           Cell::money(r.b2b_taxable), Cell::money(r.book_tax), Cell::money(r.b2b_tax),
                           Cell::money(r.diff)}};
    };
    pairs("Matched", data.matched);
    pairs("Mismatch", data.mismatch);
    // An invoice found on one side fills that side's columns: books use the fifth and seventh
    // cells, 2B the sixth and eighth. Diff stays empty because there is nothing to compare with.
    for (const Gstr2bBooksRow& r : data.only_books)
        t.rows << TableRow{{Label("In books, not in 2B", "Books not 2B"), r.gstin, r.invoice_no, r.party,
                       Cell::money(r.book_taxable), Cell(), Cell::money(r.book_tax), Cell(), Cell()}};
    for (const Gstr2bPortalRow& r : data.only_2b)
        t.rows << TableRow{{Label("In 2B, not in books", "2B not books"), r.gstin, r.invoice_no, r.party, Cell(),
                       Cell::money(r.b2b_taxable), Cell(), Cell::money(r.b2b_tax), Cell()}};
    t.rows << sheet_blank();
    // On the sheet the two ITC amounts stand directly beside their labels, in the second column.
    t.rows << TableRow{{"ITC Matched", Cell::money(data.itc_matched)}, Shown::Sheet};
    t.rows << TableRow{{"ITC at Risk (in books, not in 2B)", Cell::money(data.itc_at_risk)}, Shown::Sheet};
    // The page has its own row for the ITC at risk, with the amount in the ninth column, under
    // Diff. The matched ITC appears on the sheet alone.
    t.rows << TableRow{
        {"ITC at Risk", Cell(), Cell(), Cell(), Cell(), Cell(), Cell(), Cell(), Cell::money(data.itc_at_risk)},
        Shown::Page};
    return tax_report(QStringLiteral("GSTR-2B Reconciliation"), data.from_date, data.to_date, true, t);
}

// The rate printed is that of the pair's first voucher, so TDS need not equal rate times gross. A
// party with 10,000 at 1% and later 10,000 at 2% shows rate 1, gross 20,000 and TDS 300.
ReportExport tds_register_export(const TdsRegisterReport& data)
{
    Table t;
    t.columns = {tax_col("Party", 24, 3.5, 18), tax_col("PAN", 16, 3),
                 tax_col("Section", 10, 1.6),   tax_col("Nature", 28, 3.5, 18),
                 tax_col("Rate %", 8, 1.6),     tax_col(Label("Gross Paid", "Gross"), 14, 2.5),
                 tax_col("TDS", 14, 2.5),       tax_col("Txns", 8, 1.4)};
    for (const TdsRegisterParty& p : data.parties)
        t.rows << TableRow{{p.party, p.pan, p.section, p.section_desc, Cell::rate(p.rate), Cell::money(p.gross),
                       Cell::money(p.tds), Cell::count(p.count)}};
    // Four empty cells carry the totals to the Gross and TDS columns. Rate and Txns have no total.
    t.rows << TableRow{
        {"Total", Cell(), Cell(), Cell(), Cell(), Cell::money(data.total_gross), Cell::money(data.total_tds), Cell()}};
    return tax_report(QStringLiteral("TDS Register"), data.from_date, data.to_date, true, t);
}

} // namespace report_export
