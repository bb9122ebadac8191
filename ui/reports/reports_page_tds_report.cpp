#include "ui/reports/reports_page_tds_report.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

#include <QLabel>

TDSReportPage::~TDSReportPage() = default;

TaxReportPage::Shape TDSReportPage::shape() const
{
    Shape s;
    s.headers = {QStringLiteral("Rate %"), QStringLiteral("TDS Amount"), QStringLiteral("Voucher Count")};
    s.stretch_cols = {0};
    return s;
}

void TDSReportPage::load()
{
    const auto [from, to] = period();
    // Computed before anything changes: a failure leaves the page as it was.
    auto d = std::make_unique<TdsReport>(TdsReports(rpt()).tds_report(from, to));
    data_ = std::move(d);
    const QVector<TdsRateRow>& lines = data_->tds_lines;
    const QString warning = theme::at(QStringLiteral("warning"));
    show_rows(record_table::RowsOf<TdsRateRow>(lines)
                  .formatted([](const TdsRateRow& l) { return l.tax_rate; }, exporters::rate_text)
                  .money([](const TdsRateRow& l) { return l.tds_amount; }, record_table::Look{warning})
                  .count([](const TdsRateRow& l) { return l.voucher_count; }));
    status()->setText(period_status(from, to) + QStringLiteral("  |  Total TDS: ") + fmt_money(data_->total_tds));
    show_record(data_->from_date, data_->to_date);
}

void TDSReportPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const TdsReport& d, const CompanyRecord& c) {
        e.tds_report(d, c, path);
    });
}
