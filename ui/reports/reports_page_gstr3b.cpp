#include "ui/reports/reports_page_gstr3b.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QTableWidget>

GSTR3BPage::~GSTR3BPage() = default;

TaxReportPage::Shape GSTR3BPage::shape() const
{
    Shape s;
    s.headers = {QStringLiteral("Section"), QStringLiteral("IGST"), QStringLiteral("CGST"), QStringLiteral("SGST"),
                 QStringLiteral("Total")};
    s.stretch_cols = {0};
    s.figures = {{QStringLiteral("Outward Taxable"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Output Tax"), QStringLiteral("danger")},
                 {QStringLiteral("Eligible ITC"), QStringLiteral("success")},
                 {QStringLiteral("Net Payable"), QStringLiteral("warning")}};
    s.first_value = money_placeholder();
    return s;
}

void GSTR3BPage::load()
{
    const auto [from, to] = period();
    auto record = std::make_unique<Gstr3bReport>(GstReports(rpt()).gstr3b(from, to));
    data_ = std::move(record);
    const Gstr3bReport& d = *data_;
    const struct {
        QString section;
        const GstHeads* heads;
        double total;
        QString colour;
    } sections[] = {
        {QStringLiteral("3.1  Outward tax"), &d.outward, d.total_output, theme::at(QStringLiteral("danger"))},
        {QStringLiteral("4.  Eligible ITC"), &d.itc, d.total_itc, theme::at(QStringLiteral("success"))},
        {QStringLiteral("Net payable"), &d.net_payable, d.total_payable, theme::at(QStringLiteral("warning"))},
    };
    fill_rows(int(std::size(sections)), [&](int i) {
        const auto& s = sections[i];
        table()->setItem(i, 0, tax_cells::text(s.section));
        int col = 1;
        for (const char* head : ReportsEngine::GST_TYPES)
            table()->setItem(i, col++, tax_cells::money(s.heads->value(QString::fromLatin1(head))));
        table()->setItem(i, 4, tax_cells::money(s.total, s.colour));
    });
    const QString taxable = fmt_money(d.outward.taxable);
    set_figure(TAXABLE, taxable);
    set_figure(OUTPUT, fmt_money(d.total_output));
    set_figure(ITC, fmt_money(d.total_itc));
    set_figure(NET, fmt_money(d.total_payable));
    status()->setText(period_status(from, to) + QStringLiteral("  |  Outward taxable value: ") + taxable);
    show_record(from, to);
}

void GSTR3BPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(),
                  [&](const auto& e, const auto& d, const CompanyRecord& c) { e.gstr3b(d, c, path); });
}
