/*
 * Lists a period's outward supplies with one row per HSN/SAC entry of the report, and sums them up
 * in a strip of four figures. compute() reads the report and present() fills the table and strip
 * in the order laid down by shape().
 */
#include "ui/reports/reports_page_hsn_summary.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

TaxReportPage::Shape HSNSummaryPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("HSN Summary");
    s.subtitle = QStringLiteral("Outward supplies by HSN/SAC \u2014 the GSTR-1 HSN table");
    // The tax heads run CGST, SGST, IGST here; the chain of columns in present() follows this
    // order, so both change together.
    s.headers = {QStringLiteral("HSN / SAC"), QStringLiteral("Taxable"), QStringLiteral("Exempt"),
                 QStringLiteral("CGST"),      QStringLiteral("SGST"),    QStringLiteral("IGST"),
                 QStringLiteral("Total Tax")};
    s.sortable = true;
    s.filtered = true;
    // Indexed by the enum CODES, TAXABLE, EXEMPT, TAX when present() sets the values.
    s.figures = {{QStringLiteral("HSN Codes")},
                 {QStringLiteral("Total Taxable")},
                 {QStringLiteral("Total Exempt")},
                 {QStringLiteral("Total Tax"), QStringLiteral("danger")}};
    return s;
}

HsnSummaryReport HSNSummaryPage::compute(const QString& from, const QString& to) const
{
    return GstReports(rpt()).hsn_summary(from, to);
}

void HSNSummaryPage::present(const HsnSummaryReport& d)
{
    const QString danger = theme::at(QStringLiteral("danger"));
    // The row's tax total is not stored in HsnRow, so it is added up here and rounded: 0.10 + 0.20
    // + 0 comes out slightly above 0.30 in binary, and round2 brings it back to 0.30.
    show_rows(record_table::RowsOf<HsnRow>(d.rows)
                  .text([](const HsnRow& r) { return r.hsn; })
                  .money([](const HsnRow& r) { return r.taxable; })
                  .money([](const HsnRow& r) { return r.exempt; })
                  .money([](const HsnRow& r) { return r.cgst; })
                  .money([](const HsnRow& r) { return r.sgst; })
                  .money([](const HsnRow& r) { return r.igst; })
                  .money([](const HsnRow& r) { return round2(r.cgst + r.sgst + r.igst); },
                         record_table::Look{danger}));
    // The count is that of the rows, so a period without supplies shows 0; the amounts below come
    // from the report's own totals, not from the rounded row sums.
    set_figure(CODES, QString::number(d.rows.size()));
    set_figure(TAXABLE, fmt_money(d.total_taxable));
    set_figure(EXEMPT, fmt_money(d.total_exempt));
    set_figure(TAX, fmt_money(d.total_tax));
    show_period_status(d, QStringLiteral("outward supplies grouped by HSN/SAC (set codes on sales ledgers)"));
}

HSNSummaryPage::Describe HSNSummaryPage::describe() const { return &report_export::hsn_summary_export; }
