#include "ui/reports/reports_page_gstr1.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/reports/report_export.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"
#include "ui/kit/work_progress.h"

#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

// Invoices read at a time as the table shows them.
constexpr qint64 INVOICES_AT_ONCE = 200;

} // namespace

// Every invoice of a register and each one's filter text, read on a worker.
// The worker fills it before its job ends; the GUI thread reads it only
// after.
struct GSTR1Page::Whole : JobRead {
    // The register read (shown in windows, or shown once read whole).
    std::optional<Gstr1Register> reg;
    // A refresh's: the page shows the register before until it is in.
    bool refresh = false;
    Gstr1Report report;
    std::shared_ptr<const QVector<QString>> texts;
    // Every column's sorted orders, so a sort takes no time on the GUI thread.
    std::shared_ptr<const record_table::ColumnOrders> orders;
};

GSTR1Page::~GSTR1Page() = default;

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

void GSTR1Page::build_shell()
{
    TaxRecordPage::build_shell();
    record_table::RecordTable* t = table();
    // A header clicked while the invoices are read sorts once they are in;
    // the strip says what it waits for.
    connect(t->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this, t](int section) {
        if (section >= 0 && !t->isSortingEnabled() && !table_whole_)
            wait_for_invoices(QStringLiteral("sort"));
    });
    connect(search_box(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    reading_ = new WorkProgress;
    body()->addWidget(reading_);
}

bool GSTR1Page::reading() const { return whole_ && whole_->job && !whole_->over; }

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
    const qint64 count = reg.count();
    // A register of one window or less: its first window is all of it.
    if (count <= INVOICES_AT_ONCE) {
        Gstr1Report whole = reg.figures();
        whole.invoices = reg.invoices(0, count);
        drop_whole();
        whole_.reset();
        table_whole_ = true;
        const Gstr1Report& record = keep(std::move(whole));
        present(record);
        show_record(record.from_date, record.to_date);
        return;
    }
    auto whole = std::make_shared<Whole>();
    whole->reg = reg;
    // A sorted or filtered table orders or searches every invoice: the
    // register on the page stays until the new one is read whole.
    if (has_record() && (table()->horizontalHeader()->sortIndicatorSection() >= 0
                         || !search_box()->text().trimmed().isEmpty())) {
        whole->refresh = true;
        read_whole(whole);
        reading_->start(QStringLiteral("Reading the invoices of %1 to %2\u2026").arg(from, to), false);
        return;
    }
    auto invoices = std::make_shared<record_table::RecordWindows<Gstr1Invoice>>(
        count, [reg, whole, count](qint64 first, qint64 n) {
            // Every invoice, or any once they are read: the worker's read.
            if (whole->ready() || (first == 0 && n >= count && whole->wait()))
                return whole->report.invoices.mid(first, n);
            return reg.invoices(first, n);
        },
        read_failure(), INVOICES_AT_ONCE);
    // The first screenful is read here, where a failure to read is the
    // load's own (the page stays as it was); the rest as the table scrolls.
    invoices->read_at(0);
    drop_whole();
    const Gstr1Report& record = keep(reg.figures());
    table_whole_ = false;
    record_table::RowsOf<int> places(invoices->places());
    places.blank_unless([invoices](int place) { return invoices->readable(place); });
    // Sorted once every invoice is in; a sort asked for meanwhile waits.
    show_rows_unsorted(gstr1_columns(std::move(places),
                                     [invoices](int place) -> const Gstr1Invoice& { return invoices->at(place); }));
    present_figures(record);
    show_record(record.from_date, record.to_date);
    // Read on the worker when a sort or a filter asks for every invoice.
    whole_ = whole;
}

void GSTR1Page::refresh()
{
    TaxRecordPage::refresh();
    // A period shown no more: nothing read for it is to come.
    if (!has_record()) {
        drop_whole();
        whole_.reset();
    }
}

void GSTR1Page::drop_whole()
{
    // What a read still running would show is out of date now.
    if (whole_)
        whole_->job.cancel();
    reading_->finish();
}

void GSTR1Page::on_search_changed(const QString& text)
{
    if (std::exchange(typed_, false) && !table_whole_ && whole_) {
        wait_for_invoices(QStringLiteral("filter"));
        return;
    }
    TaxRecordPage::on_search_changed(text);
}

void GSTR1Page::wait_for_invoices(const QString& to_do)
{
    if (!whole_ || !data())
        return;
    if (!whole_->job)
        read_whole(whole_);
    reading_->start(QStringLiteral("Reading all %1 invoices to %2 them\u2026")
                        .arg(data()->b2b.count + data()->b2c.count)
                        .arg(to_do),
                    false);
}

void GSTR1Page::read_whole(const std::shared_ptr<Whole>& whole)
{
    if (whole_ != whole)
        drop_whole();
    reading_->finish();
    whole_ = whole;
    whole->job = JobRunner::of(this)->run(
        this, QStringLiteral("the GSTR-1 invoices"),
        [whole](const CancelToken&) {
            const Gstr1Register& reg = *whole->reg;
            Gstr1Report report = reg.figures();
            report.invoices = reg.invoices(0, reg.count());
            // The rows' filter texts as the table would make them, each
            // date shown once.
            QHash<QString, QString> dates;
            auto texts = std::make_shared<QVector<QString>>();
            texts->reserve(report.invoices.size());
            for (const Gstr1Invoice& i : std::as_const(report.invoices)) {
                auto date = dates.constFind(i.invoice_date);
                if (date == dates.constEnd())
                    date = dates.insert(i.invoice_date, date_format::format_iso(i.invoice_date));
                texts->append(record_table::filter_text({i.invoice_no, *date, i.party, i.gstin, i.pos, i.category,
                                                         fmt_money(i.taxable), fmt_money(i.cgst), fmt_money(i.sgst),
                                                         fmt_money(i.igst)}));
            }
            whole->orders = std::make_shared<const record_table::ColumnOrders>(record_table::column_orders(
                gstr1_columns(record_table::RowsOf<Gstr1Invoice>(report.invoices),
                              [](const Gstr1Invoice& i) -> const Gstr1Invoice& { return i; })));
            whole->report = std::move(report);
            whole->texts = std::move(texts);
            whole->read = true;
            return true;
        },
        [this, whole](const JobOutcome<bool>& outcome) {
            if (whole != whole_)
                return;
            whole->over = true;
            reading_->finish();
            if (outcome.ok()) {
                guarded(title(), [this, whole] { take_whole(*whole); });
                return;
            }
            if (whole->refresh) {
                // The register on the page stays; the next visit reads again.
                show_message(QMessageBox::Warning, title(), outcome.error);
                reload_on_next_visit();
            }
            // A sort and a filter asked for meanwhile are made now, from
            // the register's windows.
            guarded(title(), [this] {
                table()->setSortingEnabled(true);
                TaxRecordPage::on_search_changed(search_box()->text());
            });
        });
}

void GSTR1Page::take_whole(const Whole& whole)
{
    QHeaderView* header = table()->horizontalHeader();
    const int section = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    table_whole_ = true;
    const Gstr1Report& record = keep(whole.report);
    show_rows(gstr1_columns(
        record_table::RowsOf<Gstr1Invoice>(record.invoices).filter_texts(whole.texts).orders(whole.orders),
        [](const Gstr1Invoice& i) -> const Gstr1Invoice& { return i; }));
    // The sort asked for, which the table's own start may have set back.
    if (header->sortIndicatorSection() != section || header->sortIndicatorOrder() != order)
        table()->sortByColumn(section, order);
    present_figures(record);
    show_record(record.from_date, record.to_date);
}

std::function<print_pages::Document()> GSTR1Page::print_out_on_worker() const
{
    // A register shown in windows is read whole on the worker; one in
    // memory is printed from the table's own rows.
    std::optional<Gstr1Register> reg;
    if (!table_whole_ && whole_ && whole_->reg)
        reg = whole_->reg;
    return tables_on_worker([this, reg](const record_table::RecordTable* t) -> std::function<record_table::Rows()> {
        if (t != table() || !reg)
            return {};
        return [reg] {
            return record_table::Rows(gstr1_columns(record_table::RowsOf<Gstr1Invoice>(reg->invoices(0, reg->count())),
                                                    [](const Gstr1Invoice& i) -> const Gstr1Invoice& { return i; }));
        };
    });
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
