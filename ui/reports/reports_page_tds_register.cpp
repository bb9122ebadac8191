/*
 * Lists tax deducted per party and section in a sortable, filterable table, with three figures in
 * a strip below. shape() tells the base what to build, and on each load the base calls compute()
 * for the record and then present() to show it. The order of headers and figures in shape() is a
 * contract with present(), which fills both by position.
 */
#include "ui/reports/reports_page_tds_register.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

TaxReportPage::Shape TDSRegisterPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("TDS Register");
    s.subtitle = QStringLiteral("TDS deducted by deductee & section \u2014 the 26Q working set");
    // These eight headers are matched by position with the eight columns in present(); adding or
    // moving one means changing both places.
    s.headers = {QStringLiteral("Party"),  QStringLiteral("PAN"),        QStringLiteral("Section"),
                 QStringLiteral("Nature"), QStringLiteral("Rate %"),     QStringLiteral("Gross Paid"),
                 QStringLiteral("TDS"),    QStringLiteral("Txns")};
    s.stretch_cols = {0, 3};
    s.sortable = true;
    s.filtered = true;
    // The order must be that of PARTIES, GROSS and TDS in the header. set_figure() goes by index
    // alone, so a swapped entry would put a number under the wrong caption without an error.
    s.figures = {{QStringLiteral("Deductees")},
                 {QStringLiteral("Gross Paid")},
                 {QStringLiteral("Total TDS"), QStringLiteral("warning")}};
    return s;
}

TdsRegisterReport TDSRegisterPage::compute(const QString& from, const QString& to) const
{
    return TdsReports(rpt()).tds_register(from, to);
}

void TDSRegisterPage::present(const TdsRegisterReport& d)
{
    const QVector<TdsRegisterParty>& parties = d.parties;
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
    // One entry of parties is one table row, so this equals the number of rows before any
    // filtering.
    set_figure(PARTIES, QString::number(parties.size()));
    set_figure(GROSS, fmt_money(d.total_gross));
    set_figure(TDS, fmt_money(d.total_tds));
    show_period_status(d, QStringLiteral("Total TDS deducted: ") + fmt_money(d.total_tds));
}

TDSRegisterPage::Describe TDSRegisterPage::describe() const { return &report_export::tds_register_export; }
