#include "ui/reports/reports_page_gst_returns.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QTableWidget>

GSTSummaryPage::~GSTSummaryPage() = default;

TaxReportPage::Shape GSTSummaryPage::shape() const
{
    Shape s;
    s.headers = {QStringLiteral("Tax Type"), QStringLiteral("Rate %"), QStringLiteral("Output Tax"),
                 QStringLiteral("Input Tax (ITC)"), QStringLiteral("Net")};
    s.stretch_cols = {0};
    s.figures = {{QStringLiteral("Output Tax"), QStringLiteral("danger")},
                 {QStringLiteral("ITC (Input Tax)"), QStringLiteral("success")},
                 {QStringLiteral("Net GST Payable"), QStringLiteral("warning")},
                 {QStringLiteral("Sales Base"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Purchase Base"), QStringLiteral("text_secondary")}};
    s.first_value = money_placeholder();
    return s;
}

void GSTSummaryPage::load()
{
    const auto [from, to] = period();
    auto record = std::make_unique<GstSummaryReport>(GstReports(rpt()).gst_summary(from, to));
    data_ = std::move(record);
    const GstSummaryReport& d = *data_;
    const QString danger = theme::at(QStringLiteral("danger"));
    const QString success = theme::at(QStringLiteral("success"));
    fill_rows(int(d.tax_lines.size()), [&](int i) {
        const GstTaxRow& l = d.tax_lines[i];
        const double net = round2(l.output_tax - l.input_tax);
        table()->setItem(i, 0, tax_cells::text(l.tax_type));
        table()->setItem(i, 1, tax_cells::rate(l.tax_rate));
        table()->setItem(i, 2, tax_cells::money(l.output_tax, danger));
        table()->setItem(i, 3, tax_cells::money(l.input_tax, success));
        table()->setItem(i, 4, tax_cells::money(net, to_cents(net) > 0 ? danger : success));
    });
    set_figure(OUTPUT, fmt_money(d.total_output));
    set_figure(INPUT, fmt_money(d.total_input));
    set_figure(NET, fmt_money(d.net_gst_payable));
    set_figure(SALES, fmt_money(d.sales_base));
    set_figure(PURCHASE, fmt_money(d.purchase_base));
    status()->setText(period_status(from, to));
    show_record(from, to);
}

void GSTSummaryPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(),
                  [&](const auto& e, const auto& d, const CompanyRecord& c) { e.gst_summary(d, c, path); });
}
