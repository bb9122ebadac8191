/*
 * Sums up tax deducted by rate for a period in a plain three-column table. The base builds the
 * page from shape(), then on each load passes the record from compute() to present().
 */
#include "ui/reports/reports_page_tds_report.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

TaxReportPage::Shape TDSReportPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("TDS Reports");
    s.subtitle = QStringLiteral("TDS deducted \u2014 26Q / 27Q summary");
    // Same order as the columns in present(), which are matched to the headers by position.
    s.headers = {QStringLiteral("Rate %"), QStringLiteral("TDS Amount"), QStringLiteral("Voucher Count")};
    return s;
}

TdsReport TDSReportPage::compute(const QString& from, const QString& to) const
{
    return TdsReports(rpt()).tds_report(from, to);
}

void TDSReportPage::present(const TdsReport& d)
{
    const QVector<TdsRateRow>& lines = d.tds_lines;
    const QString warning = theme::at(QStringLiteral("warning"));
    show_rows(record_table::RowsOf<TdsRateRow>(lines)
                  .formatted([](const TdsRateRow& l) { return l.tax_rate; }, exporters::rate_text)
                  .money([](const TdsRateRow& l) { return l.tds_amount; }, record_table::Look{warning})
                  .count([](const TdsRateRow& l) { return l.voucher_count; }));
    // The period printed here comes from the record itself, not from the date boxes, so it fits
    // the rows even if the boxes have changed.
    show_period_status(d, QStringLiteral("Total TDS: ") + fmt_money(d.total_tds));
}

TDSReportPage::Describe TDSReportPage::describe() const { return &report_export::tds_report_export; }
