#include "ui/reports/reports_page_hsn_summary.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

#include <QLabel>

HSNSummaryPage::~HSNSummaryPage() = default;

TaxReportPage::Shape HSNSummaryPage::shape() const
{
    Shape s;
    s.headers = {QStringLiteral("HSN / SAC"), QStringLiteral("Taxable"), QStringLiteral("CGST"),
                 QStringLiteral("SGST"),      QStringLiteral("IGST"),    QStringLiteral("Total Tax")};
    s.stretch_cols = {0};
    s.sortable = true;
    s.filtered = true;
    s.figures = {{QStringLiteral("HSN Codes"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Total Taxable"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Total Tax"), QStringLiteral("danger")}};
    s.first_value = dash_placeholder();
    return s;
}

void HSNSummaryPage::load()
{
    const auto [from, to] = period();
    auto record = std::make_unique<HsnSummaryReport>(GstReports(rpt()).hsn_summary(from, to));
    data_ = std::move(record);
    const HsnSummaryReport& d = *data_;
    const QString danger = theme::at(QStringLiteral("danger"));
    show_rows(record_table::RowsOf<HsnRow>(d.rows)
                  .text([](const HsnRow& r) { return r.hsn; })
                  .money([](const HsnRow& r) { return r.taxable; })
                  .money([](const HsnRow& r) { return r.cgst; })
                  .money([](const HsnRow& r) { return r.sgst; })
                  .money([](const HsnRow& r) { return r.igst; })
                  .money([](const HsnRow& r) { return round2(r.cgst + r.sgst + r.igst); },
                         record_table::Look{danger}));
    set_figure(CODES, QString::number(d.rows.size()));
    set_figure(TAXABLE, fmt_money(d.total_taxable));
    set_figure(TAX, fmt_money(d.total_tax));
    status()->setText(period_status(from, to) +
                      QStringLiteral("  |  outward supplies grouped by HSN/SAC (set codes on sales ledgers)"));
    show_record(from, to);
}

void HSNSummaryPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(),
                  [&](const auto& e, const auto& d, const CompanyRecord& c) { e.hsn_summary(d, c, path); });
}
