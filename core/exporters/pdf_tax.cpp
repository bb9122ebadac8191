// PDFExporter: the GST and TDS reports.
#include "core/exporters/pdf_exporter.h"

#include "core/exporters/export_common.h"
#include "core/exporters/pdf_document.h"
#include "core/platform/money.h"
#include "core/reports/reports_gst.h"
#include "core/reports/reports_gstr2b.h"
#include "core/reports/reports_tds.h"

using exporters::_fmt;
using exporters::cut;
using exporters::period;
using exporters::rate_text;

// A portrait document with one table: a line per tax type and rate, then the totals and base
// values. All the sums come ready from the report, so a wrong total has to be looked for there.
void PDFExporter::gst_summary(const GstSummaryReport& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(false, &progress_);
    doc.heading(company, period(QStringLiteral("GST Summary: "), data.from_date, data.to_date));
    QList<QStringList> rows{{QStringLiteral("Tax Type"), QStringLiteral("Rate %"), QStringLiteral("Output Tax"),
                             QStringLiteral("ITC (Input)")}};
    for (const GstTaxRow& t : data.tax_lines)
        rows << QStringList{t.tax_type, rate_text(t.tax_rate), _fmt(t.output_tax), _fmt(t.input_tax)};
    // The rate cell stays empty, as a total spans several rates, but it must be there to keep the
    // two sums under Output Tax and ITC.
    rows << QStringList{QStringLiteral("Total"), QString(), _fmt(data.total_output), _fmt(data.total_input)};
    rows << QStringList{QStringLiteral("Net GST Payable"), QString(), QString(), _fmt(data.net_gst_payable)};
    rows << QStringList{QStringLiteral("Sales Base"), _fmt(data.sales_base), QString(), QString()};
    rows << QStringList{QStringLiteral("Exempt Sales"), _fmt(data.exempt_sales), QString(), QString()};
    rows << QStringList{QStringLiteral("Purchase Base"), _fmt(data.purchase_base), QString(), QString()};
    // 3.5 + 2.5 + 5 + 5 = 16 cm, within the 18 cm of a portrait page.
    doc.table_cm(rows, {3.5, 2.5, 5, 5});
    doc.save(path);
}

// One line per TDS rate and a closing total. A period without deductions still prints the headings
// and the total line.
void PDFExporter::tds_report(const TdsReport& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(false, &progress_);
    doc.heading(company, period(QStringLiteral("TDS Report: "), data.from_date, data.to_date));
    QList<QStringList> rows{{QStringLiteral("Rate %"), QStringLiteral("TDS Amount"), QStringLiteral("Voucher Count")}};
    for (const TdsRateRow& t : data.tds_lines)
        rows << QStringList{rate_text(t.tax_rate), _fmt(t.tds_amount), QString::number(t.voucher_count)};
    // The voucher count has no total in this table, so its cell is left empty.
    rows << QStringList{QStringLiteral("Total TDS"), _fmt(data.total_tds), QString()};
    doc.table_cm(rows, {3, 5, 4});
    doc.save(path);
}

void PDFExporter::gstr3b(const Gstr3bReport& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(false, &progress_);
    doc.heading(company, period(QStringLiteral("GSTR-3B: "), data.from_date, data.to_date));
    // Builds a five-cell line from one set of tax heads. The total is passed in separately and is
    // not checked against the three heads.
    const auto heads = [](const QString& label, const GstHeads& h, double total) {
        return QStringList{label, _fmt(h.igst), _fmt(h.cgst), _fmt(h.sgst), _fmt(total)};
    };
    // The lines are fixed and no loop adds to them, so a period without any tax prints the same
    // five lines below the headings.
    const QList<QStringList> rows{
        {QStringLiteral("Section"), QStringLiteral("IGST"), QStringLiteral("CGST"), QStringLiteral("SGST"),
         QStringLiteral("Total")},
        heads(QStringLiteral("3.1 Outward tax"), data.outward, data.total_output),
        heads(QStringLiteral("4. Eligible ITC"), data.itc, data.total_itc),
        heads(QStringLiteral("Net payable"), data.net_payable, data.total_payable),
        {QStringLiteral("Outward taxable value"), _fmt(data.outward.taxable), QString(), QString(), QString()},
        {QStringLiteral("3.1(c) Nil-rated and exempt"), _fmt(data.exempt_outward), QString(), QString(), QString()}};
    doc.table_cm(rows, {5, 3, 3, 3, 3.5});
    doc.save(path);
}

void PDFExporter::hsn_summary(const HsnSummaryReport& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(false, &progress_);
    doc.heading(company, period(QStringLiteral("HSN Summary: "), data.from_date, data.to_date));
    QList<QStringList> rows{{QStringLiteral("HSN/SAC"), QStringLiteral("Taxable"), QStringLiteral("CGST"),
                             QStringLiteral("SGST"), QStringLiteral("IGST"), QStringLiteral("Total Tax")}};
    // The row's tax is added up here from its three heads, so heads of 9, 9 and 0 give 18, and
    // goes through round2 before it is formatted. The last line instead prints the report's own
    // total_tax.
    for (const HsnRow& r : data.rows)
        rows << QStringList{r.hsn,          _fmt(r.taxable), _fmt(r.cgst), _fmt(r.sgst),
                            _fmt(r.igst), _fmt(round2(r.cgst + r.sgst + r.igst))};
    // Only the taxable value and the whole tax have totals; the three empty cells stand for CGST,
    // SGST and IGST and keep the tax in the sixth column.
    rows << QStringList{QStringLiteral("Total"), _fmt(data.total_taxable), QString(), QString(), QString(),
                        _fmt(data.total_tax)};
    // The six widths come to 17.1 cm of the 18 cm a portrait page offers, which leaves little room
    // for another column.
    doc.table_cm(rows, {3.5, 3, 2.6, 2.6, 2.6, 2.8});
    doc.save(path);
}

// Two tables in one landscape document: the invoices with their B2B and B2C totals, then the
// exempt values under their own headings.
void PDFExporter::gstr1(const Gstr1Report& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, period(QStringLiteral("GSTR-1: "), data.from_date, data.to_date));
    QList<QStringList> rows{{QStringLiteral("Invoice"), QStringLiteral("Date"), QStringLiteral("Party"),
                             QStringLiteral("GSTIN"), QStringLiteral("Cat"), QStringLiteral("Taxable"),
                             QStringLiteral("CGST"), QStringLiteral("SGST"), QStringLiteral("IGST")}};
    for (const Gstr1Invoice& i : data.invoices)
        rows << QStringList{i.invoice_no,     i.invoice_date, cut(i.party, 18), i.gstin,     i.category,
                            _fmt(i.taxable), _fmt(i.cgst),   _fmt(i.sgst),     _fmt(i.igst)};
    // Five cells for the label and the blanks up to Cat, then four amounts, to match the nine
    // headings. Both total lines are built here, so a change of columns is made once for the two.
    const auto total = [](const QString& label, const Gstr1Bucket& b) {
        return QStringList{label,          QString(),    QString(),    QString(),   QString(),
                           _fmt(b.taxable), _fmt(b.cgst), _fmt(b.sgst), _fmt(b.igst)};
    };
    rows << total(QStringLiteral("B2B Total"), data.b2b) << total(QStringLiteral("B2C Total"), data.b2c);
    doc.table_cm(rows, {3, 2, 4, 4, 1.5, 2.5, 2.2, 2.2, 2.2});
    // Labels and values come as pairs from the shared helper, so the lines and their order are
    // decided there and not in this method.
    QList<QStringList> exempt{{QStringLiteral("Table 8"), QStringLiteral("Value")}};
    for (const auto& [label, value] : exporters::gstr1_exempt_rows(data.exempt))
        exempt << QStringList{label, _fmt(value)};
    // Half a centimetre, about 14.2 points, parts the two tables. Elements are laid out in the
    // order they are added, so this call has to stay between the two table_cm calls.
    doc.spacer(0.5 * PdfDocument::CM);
    doc.table_cm(exempt, {8, 3.5});
    doc.save(path);
}

// Four groups share one table, told apart by the Status cell: matched, mismatched, only in the
// books, only in 2B. An empty group adds no line.
void PDFExporter::gstr2b_recon(const Gstr2bReconciliation& data, const CompanyRecord& company,
                               const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, period(QStringLiteral("GSTR-2B Reconciliation: "), data.from_date, data.to_date));
    QList<QStringList> rows{{QStringLiteral("Status"), QStringLiteral("GSTIN"), QStringLiteral("Invoice"),
                             QStringLiteral("Party"), QStringLiteral("Book Tax"), QStringLiteral("2B Tax"),
                             QStringLiteral("Diff")}};
    // Appends to `rows` by reference, so the order of the calls below is the order on the page.
    // Both groups have a figure from each side and so fill all seven cells.
    const auto pairs = [&rows](const QString& label, const QVector<Gstr2bPairRow>& section) {
        for (const Gstr2bPairRow& r : section)
            rows << QStringList{label, r.gstin, r.invoice_no, cut(r.party, 16), _fmt(r.book_tax), _fmt(r.b2b_tax),
                                _fmt(r.diff)};
    };
    pairs(QStringLiteral("Matched"), data.matched);
    pairs(QStringLiteral("Mismatch"), data.mismatch);
    // With no 2B entry to compare, the 2B Tax and Diff cells are left empty and not shown as zero.
    for (const Gstr2bBooksRow& r : data.only_books)
        rows << QStringList{QStringLiteral("Books not 2B"), r.gstin,   r.invoice_no, cut(r.party, 16),
                            _fmt(r.book_tax),               QString(), QString()};
    // The mirror case: Book Tax is the empty cell and the amount goes one column further right,
    // under 2B Tax.
    for (const Gstr2bPortalRow& r : data.only_2b)
        rows << QStringList{QStringLiteral("2B not books"), r.gstin,         r.invoice_no, cut(r.party, 16),
                            QString(),                      _fmt(r.b2b_tax), QString()};
    // The amount stands in the last column, under Diff, but it is the report's own figure and not
    // a sum of the differences made here.
    rows << QStringList{QStringLiteral("ITC at Risk"), QString(), QString(), QString(), QString(), QString(),
                        _fmt(data.itc_at_risk)};
    doc.table_cm(rows, {3.4, 4, 3, 4, 2.5, 2.5, 2.2});
    doc.save(path);
}

// One line per entry in data.parties, which carries its own section, rate and transaction count;
// nothing is grouped or merged here.
void PDFExporter::tds_register(const TdsRegisterReport& data, const CompanyRecord& company,
                               const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, period(QStringLiteral("TDS Register: "), data.from_date, data.to_date));
    QList<QStringList> rows{{QStringLiteral("Party"), QStringLiteral("PAN"), QStringLiteral("Section"),
                             QStringLiteral("Nature"), QStringLiteral("Rate %"), QStringLiteral("Gross"),
                             QStringLiteral("TDS"), QStringLiteral("Txns")}};
    for (const TdsRegisterParty& p : data.parties)
        rows << QStringList{cut(p.party, 18),     p.pan,         p.section,   cut(p.section_desc, 18),
                            rate_text(p.rate), _fmt(p.gross), _fmt(p.tds), QString::number(p.count)};
    // Four empty cells after the label bring the sums under Gross and TDS; the closing one fills
    // Txns, which has no total.
    rows << QStringList{QStringLiteral("Total"),  QString(),   QString(), QString(), QString(),
                        _fmt(data.total_gross), _fmt(data.total_tds), QString()};
    // Eight widths for eight headings, 19.6 cm in all. That is more than the 18 cm of a portrait
    // page, which is why the document has to be landscape.
    doc.table_cm(rows, {3.5, 3, 1.6, 3.5, 1.6, 2.5, 2.5, 1.4});
    doc.save(path);
}
