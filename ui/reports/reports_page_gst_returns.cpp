/*
 * Presents the GST summary of a period as one table row per tax line, with a strip of totals above
 * the detail. compute() asks the GST engine for the report and present() fills the rows, the strip
 * and the status line from it. The row nets are worked out here, while the strip's totals are
 * taken from the record as the engine gave them.
 */
#include "ui/reports/reports_page_gst_returns.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

TaxReportPage::Shape GSTSummaryPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("GST Returns");
    s.subtitle = QStringLiteral("GSTR-1 / GSTR-3B summary \u2014 output tax, ITC, and net payable");
    s.headers = {QStringLiteral("Tax Type"), QStringLiteral("Rate %"), QStringLiteral("Output Tax"),
                 QStringLiteral("Input Tax (ITC)"), QStringLiteral("Net")};
    // set_figure() addresses these by the header's enum, OUTPUT to PURCHASE, so the two orders
    // must stay the same.
    s.figures = {{QStringLiteral("Output Tax"), QStringLiteral("danger")},
                 {QStringLiteral("ITC (Input Tax)"), QStringLiteral("success")},
                 {QStringLiteral("Net GST Payable"), QStringLiteral("warning")},
                 {QStringLiteral("Sales Base")},
                 {QStringLiteral("Exempt Sales")},
                 {QStringLiteral("Purchase Base")}};
    s.first_value = money_placeholder();
    return s;
}

GstSummaryReport GSTSummaryPage::compute(const QString& from, const QString& to) const
{
    return GstReports(rpt()).gst_summary(from, to);
}

void GSTSummaryPage::present(const GstSummaryReport& d)
{
    const QString danger = theme::at(QStringLiteral("danger"));
    const QString success = theme::at(QStringLiteral("success"));
    using record_table::Look;
    // Rounded after subtracting, since doubles leave a residue: 0.3 - 0.1 is slightly below 0.2
    // until rounded. The same function gives the cell's amount and its colour, so the two cannot
    // disagree.
    const auto net = [](const GstTaxRow& l) { return round2(l.output_tax - l.input_tax); };
    show_rows(record_table::RowsOf<GstTaxRow>(d.tax_lines)
                  .text([](const GstTaxRow& l) { return l.tax_type; })
                  .formatted([](const GstTaxRow& l) { return l.tax_rate; }, exporters::rate_text)
                  .money([](const GstTaxRow& l) { return l.output_tax; }, Look{danger})
                  .money([](const GstTaxRow& l) { return l.input_tax; }, Look{success})
                  .money(net, [net, danger, success](const GstTaxRow& l) {
                      // Compared in whole cents. Output 180 against input 150 nets 30 and takes
                      // the danger colour; 100 against 120 nets -20 and takes success, as does a
                      // net of exactly zero.
                      return Look{to_cents(net(l)) > 0 ? danger : success};
                  }));
    set_figure(OUTPUT, fmt_money(d.total_output));
    set_figure(INPUT, fmt_money(d.total_input));
    set_figure(NET, fmt_money(d.net_gst_payable));
    set_figure(SALES, fmt_money(d.sales_base));
    set_figure(EXEMPT, fmt_money(d.exempt_sales));
    set_figure(PURCHASE, fmt_money(d.purchase_base));
    show_period_status(d);
}

GSTSummaryPage::Describe GSTSummaryPage::describe() const { return &report_export::gst_summary_export; }
