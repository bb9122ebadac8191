/*
 * Turns one period's GSTR-3B figures into a table of five rows and a strip of five amounts.
 * compute() fetches the report for the two dates and present() lays it out, both relying on the
 * column and figure order that shape() declares. Table totals and strip amounts come from the same
 * report fields, so the two agree.
 */
#include "ui/reports/reports_page_gstr3b.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

TaxReportPage::Shape GSTR3BPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("GSTR-3B");
    s.subtitle = QStringLiteral("Summary return working \u2014 outward tax vs eligible ITC, net payable");
    s.headers = {QStringLiteral("Section"), QStringLiteral("IGST"), QStringLiteral("CGST"), QStringLiteral("SGST"),
                 QStringLiteral("Total")};
    // In the order of the enum TAXABLE, EXEMPT, OUTPUT, ITC, NET: present() addresses the figures
    // by those indices, so moving one here means moving it there too.
    s.figures = {{QStringLiteral("Outward Taxable")},
                 {QStringLiteral("Nil-rated / Exempt")},
                 {QStringLiteral("Output Tax"), QStringLiteral("danger")},
                 {QStringLiteral("Eligible ITC"), QStringLiteral("success")},
                 {QStringLiteral("Net Payable"), QStringLiteral("warning")}};
    s.first_value = money_placeholder();
    return s;
}

Gstr3bReport GSTR3BPage::compute(const QString& from, const QString& to) const
{
    return GstReports(rpt()).gstr3b(from, to);
}

void GSTR3BPage::present(const Gstr3bReport& d)
{
    // One table row; total is taken from the report rather than added up from heads here.
    struct Section {
        QString section;
        GstHeads heads;
        double total;
        QString colour;
    };
    const QVector<Section> sections = {
        {QStringLiteral("3.1  Outward tax"), d.outward, d.total_output, theme::at(QStringLiteral("danger"))},
        {QStringLiteral("4(A)  ITC available"), d.itc_available, d.total_itc_available, QString()},
        {QStringLiteral("4(B)  ITC reversed (rule 42)"), d.itc_reversed, d.total_itc_reversed, QString()},
        {QStringLiteral("4(C)  Net eligible ITC"), d.itc, d.total_itc, theme::at(QStringLiteral("success"))},
        {QStringLiteral("Net payable"), d.net_payable, d.total_payable, theme::at(QStringLiteral("warning"))},
    };
    auto rows = record_table::RowsOf<Section>(sections);
    rows.text([](const Section& s) { return s.section; });
    // One money column per head, in the order of GST_TYPES, which has to agree with the IGST, CGST
    // and SGST headers in shape().
    for (const char* head : ReportsEngine::GST_TYPES) {
        const QString key = QString::fromLatin1(head);
        // key is captured by value because it lives for one turn of the loop only, while the rows
        // are shown after it.
        rows.money([key](const Section& s) { return s.heads.value(key); });
    }
    rows.money([](const Section& s) { return s.total; },
               [](const Section& s) { return record_table::Look{s.colour}; });
    show_rows(rows);
    const QString taxable = fmt_money(d.outward.taxable);
    const QString exempt = fmt_money(d.exempt_outward);
    set_figure(TAXABLE, taxable);
    set_figure(EXEMPT, exempt);
    set_figure(OUTPUT, fmt_money(d.total_output));
    set_figure(ITC, fmt_money(d.total_itc));
    set_figure(NET, fmt_money(d.total_payable));
    QString detail = QStringLiteral("Outward taxable value: ") + taxable
                     + QStringLiteral("  |  Nil-rated and exempt (3.1(c)): ") + exempt;
    // Tested in cents, so a floating-point residue too small to print does not add a clause about
    // a zero reversal.
    if (to_cents(d.total_itc_reversed) != 0)
        detail += QStringLiteral("  |  ITC reversed for exempt supplies (rule 42): ") + fmt_money(d.total_itc_reversed);
    show_period_status(d, detail);
}

GSTR3BPage::Describe GSTR3BPage::describe() const { return &report_export::gstr3b_export; }
