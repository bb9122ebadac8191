#include "ui/reports/reports_page_gstr1.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/record_table.h"

TaxReportPage::Shape GSTR1Page::shape() const
{
    Shape s;
    s.title = QStringLiteral("GSTR-1");
    s.subtitle = QStringLiteral("Outward supplies \u2014 invoice-wise, B2B / B2C");
    s.headers = {QStringLiteral("Invoice"), QStringLiteral("Date"),    QStringLiteral("Party"),
                 QStringLiteral("GSTIN"),   QStringLiteral("POS"),     QStringLiteral("Cat"),
                 QStringLiteral("Taxable"), QStringLiteral("CGST"),    QStringLiteral("SGST"),
                 QStringLiteral("IGST")};
    s.stretch_cols = {PARTY};
    s.sortable = true;
    s.filtered = true;
    s.figures = {{QStringLiteral("B2B Taxable")},
                 {QStringLiteral("B2C Taxable")},
                 {QStringLiteral("Total Taxable")},
                 {QStringLiteral("Total Tax"), QStringLiteral("danger")},
                 {QStringLiteral("Exempt (Table 8)")}};
    s.first_value = money_placeholder();
    return s;
}

Gstr1Report GSTR1Page::compute(const QString& from, const QString& to) const
{
    return GstReports(rpt()).gstr1(from, to);
}

void GSTR1Page::present(const Gstr1Report& d)
{
    using Inv = Gstr1Invoice;
    show_rows(record_table::RowsOf<Inv>(d.invoices)
                  .text([](const Inv& i) { return i.invoice_no; })
                  .date([](const Inv& i) { return i.invoice_date; })
                  .text([](const Inv& i) { return i.party; })
                  .text([](const Inv& i) { return i.gstin; })
                  .text([](const Inv& i) { return i.pos; })
                  .text([](const Inv& i) { return i.category; })
                  .money([](const Inv& i) { return i.taxable; })
                  .money([](const Inv& i) { return i.cgst; })
                  .money([](const Inv& i) { return i.sgst; })
                  .money([](const Inv& i) { return i.igst; }));
    set_figure(B2B, fmt_money(d.b2b.taxable));
    set_figure(B2C, fmt_money(d.b2c.taxable));
    set_figure(TAXABLE, fmt_money(d.total_taxable));
    set_figure(TAX, fmt_money(d.total_tax));
    set_figure(EXEMPT, fmt_money(d.exempt.total()));
    QString counts = QString::number(d.b2b.count) + QStringLiteral(" B2B + ") + QString::number(d.b2c.count)
                     + QStringLiteral(" B2C invoices");
    if (d.exempt.count > 0)
        counts += QStringLiteral("  |  %1 exempt document(s) in table 8").arg(d.exempt.count);
    show_period_status(d, counts);
}

GSTR1Page::Describe GSTR1Page::describe() const { return &report_export::gstr1_export; }
