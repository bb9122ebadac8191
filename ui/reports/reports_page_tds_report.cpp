#include "ui/reports/reports_page_tds_report.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QTableWidget>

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
    fill_rows(int(lines.size()), [&](int i) {
        const TdsRateRow& l = lines[i];
        table()->setItem(i, 0, tax_cells::rate(l.tax_rate));
        table()->setItem(i, 1, tax_cells::money(l.tds_amount, warning));
        table()->setItem(i, 2, tax_cells::count(l.voucher_count));
    });
    status()->setText(period_status(from, to) + QStringLiteral("  |  Total TDS: ") + fmt_money(data_->total_tds));
    show_record(data_->from_date, data_->to_date);
}

void TDSReportPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const TdsReport& d, const CompanyRecord& c) {
        e.tds_report(d, c, path);
    });
}
