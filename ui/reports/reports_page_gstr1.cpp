#include "ui/reports/reports_page_gstr1.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"

#include <QLabel>
#include <QTableWidget>

GSTR1Page::~GSTR1Page() = default;

TaxReportPage::Shape GSTR1Page::shape() const
{
    Shape s;
    s.headers = {QStringLiteral("Invoice"), QStringLiteral("Date"),    QStringLiteral("Party"),
                 QStringLiteral("GSTIN"),   QStringLiteral("POS"),     QStringLiteral("Cat"),
                 QStringLiteral("Taxable"), QStringLiteral("CGST"),    QStringLiteral("SGST"),
                 QStringLiteral("IGST")};
    s.stretch_cols = {PARTY};
    s.sortable = true;
    s.filtered = true;
    s.figures = {{QStringLiteral("B2B Taxable"), QStringLiteral("text_secondary")},
                 {QStringLiteral("B2C Taxable"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Total Taxable"), QStringLiteral("text_secondary")},
                 {QStringLiteral("Total Tax"), QStringLiteral("danger")}};
    s.first_value = money_placeholder();
    return s;
}

void GSTR1Page::load()
{
    const auto [from, to] = period();
    auto record = std::make_unique<Gstr1Report>(GstReports(rpt()).gstr1(from, to));
    data_ = std::move(record);
    const Gstr1Report& d = *data_;
    fill_rows(int(d.invoices.size()), [&](int i) {
        const Gstr1Invoice& inv = d.invoices[i];
        QTableWidget* t = table();
        t->setItem(i, INVOICE, tax_cells::text(inv.invoice_no));
        t->setItem(i, DATE, tax_cells::date(inv.invoice_date));
        t->setItem(i, PARTY, tax_cells::text(inv.party));
        t->setItem(i, GSTIN, tax_cells::text(inv.gstin));
        t->setItem(i, POS, tax_cells::text(inv.pos));
        t->setItem(i, CAT, tax_cells::text(inv.category));
        t->setItem(i, TAXABLE_COL, tax_cells::money(inv.taxable));
        t->setItem(i, CGST, tax_cells::money(inv.cgst));
        t->setItem(i, SGST, tax_cells::money(inv.sgst));
        t->setItem(i, IGST, tax_cells::money(inv.igst));
    });
    set_figure(B2B, fmt_money(d.b2b.taxable));
    set_figure(B2C, fmt_money(d.b2c.taxable));
    set_figure(TAXABLE, fmt_money(d.total_taxable));
    set_figure(TAX, fmt_money(d.total_tax));
    status()->setText(period_status(from, to) + QStringLiteral("  |  ") + QString::number(d.b2b.count) +
                      QStringLiteral(" B2B + ") + QString::number(d.b2c.count) + QStringLiteral(" B2C invoices"));
    show_record(from, to);
}

void GSTR1Page::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(),
                  [&](const auto& e, const auto& d, const CompanyRecord& c) { e.gstr1(d, c, path); });
}
