#include "ui/reports/reports_page_tds_register.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

#include <QLabel>

TDSRegisterPage::~TDSRegisterPage() = default;

TaxReportPage::Shape TDSRegisterPage::shape() const
{
    Shape s;
    s.headers = {QStringLiteral("Party"),  QStringLiteral("PAN"),        QStringLiteral("Section"),
                 QStringLiteral("Nature"), QStringLiteral("Rate %"),     QStringLiteral("Gross Paid"),
                 QStringLiteral("TDS"),    QStringLiteral("Txns")};
    s.stretch_cols = {0, 3};
    s.sortable = true;
    s.filtered = true;
    s.figures = {{QStringLiteral("Deductees"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Gross Paid"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Total TDS"), QStringLiteral("warning")}};
    s.first_value = dash_placeholder();
    return s;
}

void TDSRegisterPage::load()
{
    const auto [from, to] = period();
    // Computed before anything changes: a failure leaves the page as it was.
    auto d = std::make_unique<TdsRegisterReport>(TdsReports(rpt()).tds_register(from, to));
    data_ = std::move(d);
    const QVector<TdsRegisterParty>& parties = data_->parties;
    const QString warning = theme::at(QStringLiteral("warning"));
    using P = TdsRegisterParty;
    show_rows(record_table::RowsOf<P>(parties)
                  .text([](const P& p) { return p.party; })
                  .text([](const P& p) { return p.pan; })
                  .text([](const P& p) { return p.section; })
                  .text([](const P& p) { return p.section_desc; })
                  .formatted([](const P& p) { return p.rate; }, exporters::rate_text)
                  .money([](const P& p) { return p.gross; })
                  .money([](const P& p) { return p.tds; }, record_table::Look{warning})
                  .count([](const P& p) { return p.count; }));
    set_figure(PARTIES, QString::number(parties.size()));
    set_figure(GROSS, fmt_money(data_->total_gross));
    set_figure(TDS, fmt_money(data_->total_tds));
    status()->setText(period_status(from, to) + QStringLiteral("  |  Total TDS deducted: ") +
                      fmt_money(data_->total_tds));
    show_record(data_->from_date, data_->to_date);
}

void TDSRegisterPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const TdsRegisterReport& d, const CompanyRecord& c) {
        e.tds_register(d, c, path);
    });
}
