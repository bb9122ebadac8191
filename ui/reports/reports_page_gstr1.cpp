#include "ui/reports/reports_page_gstr1.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/report_export.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"

#include <QHeaderView>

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

namespace {

// The register's columns over records `rows`, `at` giving each one's invoice.
template <class R, class At>
record_table::RowsOf<R> gstr1_columns(record_table::RowsOf<R> rows, At at)
{
    rows.text([at](const R& r) -> QString { return at(r).invoice_no; })
        .date([at](const R& r) -> QString { return at(r).invoice_date; })
        .text([at](const R& r) -> QString { return at(r).party; })
        .text([at](const R& r) -> QString { return at(r).gstin; })
        .text([at](const R& r) -> QString { return at(r).pos; })
        .text([at](const R& r) -> QString { return at(r).category; })
        .money([at](const R& r) { return at(r).taxable; })
        .money([at](const R& r) { return at(r).cgst; })
        .money([at](const R& r) { return at(r).sgst; })
        .money([at](const R& r) { return at(r).igst; });
    return rows;
}

} // namespace

void GSTR1Page::load()
{
    const auto [from, to] = period();
    const Gstr1Register reg = GstReports(rpt()).gstr1_register(from, to);
    // A sorted or filtered table orders or searches every invoice: all are
    // read now, and the record kept holds them.
    const record_table::RecordTable* t = table();
    if ((t->isSortingEnabled() && t->horizontalHeader()->sortIndicatorSection() >= 0)
        || !t->records()->filter().isEmpty()) {
        Gstr1Report whole = reg.figures();
        whole.invoices = reg.invoices(0, reg.count());
        const Gstr1Report& record = keep(std::move(whole));
        present(record);
        show_record(record.from_date, record.to_date);
        return;
    }
    auto invoices = std::make_shared<record_table::RecordWindows<Gstr1Invoice>>(
        reg.count(), [reg](qint64 first, qint64 n) { return reg.invoices(first, n); }, read_failure());
    // The first screenful is read here, where a failure to read is the
    // load's own (the page stays as it was); the rest as the table scrolls.
    invoices->read_at(0);
    const Gstr1Report& record = keep(reg.figures());
    record_table::RowsOf<int> places(invoices->places());
    places.blank_unless([invoices](int place) { return invoices->readable(place); });
    show_rows(gstr1_columns(std::move(places),
                            [invoices](int place) -> const Gstr1Invoice& { return invoices->at(place); }));
    present_figures(record);
    show_record(record.from_date, record.to_date);
}

void GSTR1Page::present(const Gstr1Report& d)
{
    show_rows(gstr1_columns(record_table::RowsOf<Gstr1Invoice>(d.invoices),
                            [](const Gstr1Invoice& i) -> const Gstr1Invoice& { return i; }));
    present_figures(d);
}

void GSTR1Page::present_figures(const Gstr1Report& d)
{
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

ReportBase::ExportWrite GSTR1Page::export_write() const
{
    const Gstr1Report* shown = data();
    if (!shown)
        nothing_to_export();
    // A record read whole (or with no invoice at all) is exported as shown.
    if (!shown->invoices.isEmpty() || shown->b2b.count + shown->b2c.count == 0)
        return export_described(shown, describe());
    // The whole register of the period shown, read on the worker (its own
    // connection).
    return [db = database(), company_id = company_id(), from = shown->from_date, to = shown->to_date,
            company = company_copy()](const ReportExporter& exp, const QString& path) {
        const ReportExport described =
            report_export::gstr1_export(GstReports(ReportsEngine(CompanySession(db, company_id))).gstr1(from, to));
        std::visit([&](const auto* e) { e->write(described, *company, path); }, exp);
    };
}

GSTR1Page::Describe GSTR1Page::describe() const { return &report_export::gstr1_export; }
