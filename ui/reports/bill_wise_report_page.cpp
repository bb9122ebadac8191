#include "ui/reports/bill_wise_report_page.h"

#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/reports/bill_wise_export.h"
#include "core/reports/bill_wise_open.h"
#include "core/reports/party_accounts.h"
#include "core/reports/report_export.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/work_progress.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <numeric>
#include <optional>
#include <utility>

namespace {

using BillRow = bill_wise::AgingRow;

constexpr int PRINTED_AT_ONCE = 200;

QString shown_bill_number(const BillRow& r)
{
    return r.bill_number.isEmpty() ? QStringLiteral("\u2014") : r.bill_number;
}

// The bill's cells as the table shows them.
QStringList bill_cells(const BillRow& r)
{
    return {r.party, shown_bill_number(r), r.bill_date, QString::number(r.age_days), fmt_money(r.bill_amount),
            fmt_money(r.pending_amount)};
}

// The table's columns over `count` bills, each read through `at`.
record_table::Rows bill_rows(qint64 count, const std::function<const BillRow&(int)>& at, const QString& danger)
{
    QVector<int> places(static_cast<qsizetype>(count));
    std::iota(places.begin(), places.end(), 0);
    return record_table::RowsOf<int>(std::move(places))
        .text([at](int i) { return at(i).party; })
        .text([at](int i) { return shown_bill_number(at(i)); })
        .text([at](int i) { return at(i).bill_date; })
        .count([at](int i) { return at(i).age_days; })
        .money([at](int i) { return at(i).bill_amount; })
        .money([at](int i) { return at(i).pending_amount; },
               [danger, at](int i) {
                   return record_table::Look{at(i).bucket == bill_wise::B90P ? danger : QString(), {}, true, {}};
               });
}

} // namespace

// Every bill of a report and each one's search text, read on a worker. The
// worker fills it before its job ends; the GUI thread reads it only after.
struct BillWiseOutstandingPage::Whole : JobRead {
    QString as_of;
    QString group;
    // The report's figures too, for a refresh that shows nothing before.
    bool with_figures = false;
    std::optional<OpenBillsSummary> figures;
    std::shared_ptr<const PartyAccounts> accounts;
    QVector<BillRow> rows;
    std::shared_ptr<const QVector<QString>> texts;
    // Every column's sorted orders, so a sort takes no time on the GUI thread.
    std::shared_ptr<const record_table::ColumnOrders> orders;
};

BillWiseOutstandingPage::BillWiseOutstandingPage(const CompanySession& session, QWidget* parent)
    : ReportBase(session, parent)
{
}

BillWiseOutstandingPage::~BillWiseOutstandingPage() = default;

bool BillWiseOutstandingPage::reading() const { return whole_ && whole_->job && !whole_->over; }

void BillWiseOutstandingPage::extra_filters(QHBoxLayout* row)
{
    row->addWidget(new QLabel(QStringLiteral("Show")));
    grp_ = new QComboBox;
    grp_->addItem(QStringLiteral("Receivables (Debtors)"), bill_wise::DEBTORS);
    grp_->addItem(QStringLiteral("Payables (Creditors)"), bill_wise::CREDITORS);
    grp_->setFixedHeight(30);
    connect(grp_, &QComboBox::currentIndexChanged, this, &BillWiseOutstandingPage::refresh);
    row->addWidget(grp_);
}

void BillWiseOutstandingPage::build_shell()
{
    ReportBase::build_shell();
    QHBoxLayout* lay = page_parts::card_row(body(), QMargins(12, 8, 12, 8), 20);
    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    const QString danger = theme::at(QStringLiteral("danger"));
    const struct {
        const char* key;
        const char* caption;
    } buckets[] = {{"b0_30", "0-30"}, {"b31_60", "31-60"}, {"b61_90", "61-90"}, {"b90p", "90+"}, {"total", "Total"}};
    for (const auto& b : buckets) {
        const QString key = QString::fromLatin1(b.key);
        auto* caption = new QLabel(QString::fromLatin1(b.caption));
        caption->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px;"));
        lay->addWidget(caption);
        auto* value = new QLabel(QStringLiteral("\u2014"));
        const QString bold = key == QLatin1String("total") ? QStringLiteral("font-weight:bold;") : QString();
        const QString colour =
            key == QLatin1String("b90p") ? QStringLiteral("color:") + danger + QStringLiteral(";") : QString();
        value->setStyleSheet(QStringLiteral("font-size:13px; ") + bold + QLatin1Char(' ') + colour);
        lay->addWidget(value);
        lay->addSpacing(8);
        bucket_lbls_.insert(key, value);
    }
    lay->addStretch();

    table_ = table_utils::make_report_view({QStringLiteral("Party"), QStringLiteral("Bill No"),
                                             QStringLiteral("Bill Date"), QStringLiteral("Age (days)"),
                                             QStringLiteral("Bill Amount"), QStringLiteral("Pending")},
                                            {0});
    body()->addWidget(table_, 1);
    // Under the bills, what ties them to the ledgers.
    accounts_box_ = new QWidget;
    auto* accounts = new QVBoxLayout(accounts_box_);
    accounts->setContentsMargins(0, 4, 0, 0);
    accounts->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Balances not all in open bills — on account: receipts and "
                                              "payments not set against a bill"));
    caption->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px;"));
    accounts->addWidget(caption);
    accounts_table_ = table_utils::make_report_view({}, {0});
    accounts_table_->setMaximumHeight(170);
    table_utils::make_sortable(accounts_table_);
    accounts->addWidget(accounts_table_);
    accounts_box_->setVisible(false);
    body()->addWidget(accounts_box_);
    table_utils::make_sortable(table_);
    register_filter_target(table_);
    // A header clicked while the bills are read sorts once they are in; the
    // strip says what it waits for.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        if (!table_->isSortingEnabled() && !table_whole_)
            wait_for_bills(QStringLiteral("sort"));
    });
    connect(search_box(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    reading_ = new WorkProgress;
    body()->addWidget(reading_);
    // What is on account and owed in all follows the counts: on a narrow
    // window the line wraps rather than cutting the figure owed off.
    status()->setWordWrap(true);
}

void BillWiseOutstandingPage::wait_for_bills(const QString& to_do)
{
    if (!whole_ || !shown_)
        return;
    if (!whole_->job)
        read_whole(whole_);
    reading_->start(QStringLiteral("Reading all %1 open bills to %2 them\u2026").arg(shown_->count).arg(to_do),
                    false);
}

void BillWiseOutstandingPage::on_search_changed(const QString& text)
{
    if (std::exchange(typed_, false) && !table_whole_ && whole_) {
        wait_for_bills(QStringLiteral("search"));
        return;
    }
    ReportBase::on_search_changed(text);
}

void BillWiseOutstandingPage::load()
{
    const QString as_of = as_of_text();
    const QString group = grp_->currentData().toString();
    auto whole = std::make_shared<Whole>();
    whole->as_of = as_of;
    whole->group = group;
    // A sorted or searched table shows no bill before it has them all: the
    // report on the page stays until the new one is read whole.
    if (shown_ && !in_report_order()) {
        whole->with_figures = true;
        read_whole(whole);
        reading_->start(QStringLiteral("Reading the open bills as on %1\u2026").arg(as_of), false);
        return;
    }
    auto figures = std::make_unique<OpenBillsSummary>(open_bills_summary(database(), company_id(), as_of, group));
    accounts_ = std::make_shared<const PartyAccounts>(party_accounts(database(), company_id(), group));
    const qint64 count = figures->count;
    auto bills = std::make_shared<record_table::RecordWindows<BillRow>>(
        count, [db = database(), company = company_id(), as_of, group, whole, count](qint64 first, qint64 n) {
            // Every bill, or any once they are read: the worker's read.
            if (whole->ready() || (first == 0 && n >= count && whole->wait()))
                return whole->rows.mid(first, n);
            return open_bills_window(db, company, as_of, group, first, n);
        },
        read_failure());
    // The first screenful is read here, where a failure to read is shown as
    // the page's own (the report on the page stays); the rest as the table
    // scrolls to it.
    bills->read_at(0);
    shown_ = std::move(figures);
    bills_ = bills;
    // Sorted once every bill is in; a sort asked for meanwhile waits.
    table_->setSortingEnabled(false);
    table_whole_ = false;
    shown_whole_.reset();
    show_bills(count, [bills](int place) -> const BillRow& { return bills->at(place); }, nullptr, nullptr,
               [bills](int place) { return bills->readable(place); });
    show_figures();
    show_accounts();
    // Read on the worker when a sort or a search asks for every bill.
    if (whole_)
        whole_->job.cancel();
    reading_->finish();
    whole_ = whole;
    // A print-out that waited for the read cancelled here is made of the
    // new report.
    if (std::exchange(print_waits_, false))
        QMetaObject::invokeMethod(this, &ReportBase::print, Qt::QueuedConnection);
}

bool BillWiseOutstandingPage::in_report_order() const
{
    return table_->horizontalHeader()->sortIndicatorSection() < 0 && table_->records()->filter().isEmpty();
}

void BillWiseOutstandingPage::read_whole(const std::shared_ptr<Whole>& whole)
{
    // What a read still running would show is out of date now.
    if (whole_ && whole_ != whole)
        whole_->job.cancel();
    reading_->finish();
    whole_ = whole;
    whole->job = JobRunner::of(this)->run(
        this, QStringLiteral("the open bills"),
        [db = database(), company = company_id(), as_of = whole->as_of, group = whole->group,
         whole](const CancelToken&) {
            if (whole->with_figures) {
                whole->figures = open_bills_summary(db, company, as_of, group);
                whole->accounts = std::make_shared<const PartyAccounts>(party_accounts(db, company, group));
            }
            BillAging aging = open_bills_aging(db, company, as_of, group);
            auto texts = std::make_shared<QVector<QString>>();
            texts->reserve(aging.rows.size());
            for (const BillRow& r : std::as_const(aging.rows))
                texts->append(record_table::filter_text(bill_cells(r)));
            const QVector<BillRow>& rows = aging.rows;
            whole->orders = std::make_shared<const record_table::ColumnOrders>(record_table::column_orders(
                bill_rows(rows.size(), [&rows](int i) -> const BillRow& { return rows.at(i); }, QString())));
            whole->rows = std::move(aging.rows);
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
                take_whole(whole);
            } else if (whole->with_figures) {
                // The report on the page stays; the next visit reads again.
                show_message(QMessageBox::Warning, title(), outcome.error);
                reload_on_next_visit();
            }
            // A sort and a search asked for meanwhile are made now.
            guarded(title(), [this] {
                if (!table_->isSortingEnabled())
                    table_->setSortingEnabled(true);
                ReportBase::on_search_changed(search_box()->text());
            });
            // Then the print-out asked for meanwhile, of the rows as shown.
            if (std::exchange(print_waits_, false)) {
                if (outcome.ok())
                    print();
                else if (!whole->with_figures)
                    show_message(QMessageBox::Warning, QStringLiteral("Print"), outcome.error);
            }
        });
}

bool BillWiseOutstandingPage::ready_to_print()
{
    if (!reading()) {
        // In the report's order the print-out reads its bills itself (again,
        // for any the table could not read); one window's bills were read
        // with the page; every bill is in memory once read whole.
        if (!bills_ || shown_whole_ || in_report_order() || shown_->count <= PRINTED_AT_ONCE)
            return true;
        // Sorted or searched before every bill was read (or after a read
        // failed): they are read on the worker first.
        auto whole = std::make_shared<Whole>();
        whole->as_of = shown_->as_of;
        whole->group = shown_->group;
        read_whole(whole);
    }
    print_waits_ = true;
    reading_->start(QStringLiteral("Reading all the open bills to print them\u2026"), false);
    return false;
}

void BillWiseOutstandingPage::take_whole(const std::shared_ptr<const Whole>& whole)
{
    if (whole->figures) {
        shown_ = std::make_unique<OpenBillsSummary>(*whole->figures);
        accounts_ = whole->accounts;
        show_figures();
        show_accounts();
    }
    bills_.reset();
    table_whole_ = true;
    shown_whole_ = whole;
    show_bills(whole->rows.size(), [whole](int place) -> const BillRow& { return whole->rows.at(place); },
               whole->texts, whole->orders);
}

void BillWiseOutstandingPage::show_bills(qint64 count, std::function<const BillRow&(int)> at,
                                         std::shared_ptr<const QVector<QString>> filter_texts,
                                         std::shared_ptr<const record_table::ColumnOrders> orders,
                                         std::function<bool(int)> readable)
{
    record_table::Rows rows = bill_rows(count, at, theme::at(QStringLiteral("danger")));
    rows.filter_texts = std::move(filter_texts);
    rows.orders = std::move(orders);
    // Bills read as the table scrolls that could not be read show blank.
    if (readable)
        rows.blank = [readable = std::move(readable)](int i) { return !readable(i); };
    table_->show_rows(std::move(rows));
}

void BillWiseOutstandingPage::show_figures()
{
    const OpenBillsSummary& d = *shown_;
    for (const QString& key : bill_wise::BUCKETS)
        bucket_lbls_.value(key)->setText(fmt_money(d.buckets.value(key)));
    bucket_lbls_.value(QStringLiteral("total"))->setText(fmt_money(d.total));
    const QString kind = d.group == bill_wise::DEBTORS ? QStringLiteral("debtor") : QStringLiteral("creditor");
    QString line = QStringLiteral("As on ") + date_format::format_iso(d.as_of) + QStringLiteral("  |  ") + QString::number(d.count) +
                   QStringLiteral(" open bill(s) across ") + kind + QStringLiteral(" accounts  |  Outstanding: ") +
                   fmt_money(d.total);
    // What the bills leave out, and what the parties owe in all: as the export says.
    if (accounts_)
        for (const report_export::Note& n : report_export::owed_notes(*accounts_, true))
            line += QStringLiteral("  |  ") + n.text;
    status()->setText(line);
}

void BillWiseOutstandingPage::show_accounts()
{
    const report_export::Table t =
        accounts_ ? report_export::not_in_bills_table(*accounts_) : report_export::Table();
    accounts_box_->setVisible(!t.rows.isEmpty());
    QStringList headers;
    for (const report_export::Column& c : t.columns)
        headers << c.heading.sheet;
    // The table as the export describes it: the party, then amounts.
    using ExportRow = report_export::TableRow;
    record_table::RowsOf<ExportRow> rows(t.rows);
    for (int c = 0; c < headers.size(); ++c) {
        if (c == 0)
            rows.text([](const ExportRow& r) { return r.cells.value(0).text.sheet; });
        else
            rows.money([c](const ExportRow& r) { return r.cells.value(c).value; });
    }
    accounts_table_->records()->set_headers(headers);
    // Its columns fit their headings and amounts, the party's stretching.
    table_utils::style_report_view(accounts_table_, {0});
    accounts_table_->show_rows(std::move(rows));
}

std::function<print_pages::Document()> BillWiseOutstandingPage::print_out_on_worker() const
{
    // A print-out of a window's rows or fewer is made at once, in
    // milliseconds; a longer one on the worker.
    if (!shown_ || !table_->isVisibleTo(this) || table_->row_count() <= PRINTED_AT_ONCE)
        return {};
    // Before every bill is in, a table in the report's order is printed from
    // the report read on the worker; a sorted or searched one from its own
    // rows on the GUI thread.
    if (!shown_whole_ && !in_report_order())
        return {};
    const QAbstractItemModel* model = table_->model();
    print_pages::Table table;
    table.heading = table_->property(PRINT_HEADING).toString();
    table.footer = table_->property(PRINT_FOOTER).toString();
    for (int c = 0; c < model->columnCount(); ++c) {
        table.headers << model->headerData(c, Qt::Horizontal).toString();
        table.right << bool(model->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    }
    // The bills in the order shown, less those the search leaves out.
    QVector<int> shown;
    if (shown_whole_) {
        shown.resize(table_->row_count());
        for (int row = 0; row < shown.size(); ++row)
            shown[row] = table_->records()->source_row(row);
    }
    // The balances not all in bills, as shown (a few rows).
    std::optional<print_pages::Table> accounts;
    if (accounts_box_->isVisibleTo(this))
        accounts = table_copy(accounts_table_);
    return [whole = shown_whole_, shown = std::move(shown), table = std::move(table), accounts = std::move(accounts),
            doc = print_pages::Document{company_name(), title(), print_dates_text(), {}}, db = database(),
            company_id = company_id(), as_of = shown_->as_of, group = shown_->group]() mutable {
        QVector<BillRow> read;
        if (!whole) {
            read = open_bills_aging(db, company_id, as_of, group).rows;
            shown.resize(read.size());
            std::iota(shown.begin(), shown.end(), 0);
        }
        const QVector<BillRow>& rows = whole ? whole->rows : read;
        table.rows.reserve(shown.size());
        for (const int at : std::as_const(shown))
            table.rows << bill_cells(rows.at(at));
        doc.tables << std::move(table);
        if (accounts)
            doc.tables << std::move(*accounts);
        return doc;
    };
}

ReportBase::ExportWrite BillWiseOutstandingPage::export_write() const
{
    if (!shown_)
        nothing_to_export();
    // The whole report of the shown date and group, read on the worker (its
    // own connection).
    return [db = database(), company_id = company_id(), as_of = shown_->as_of, group = shown_->group,
            company = company_copy()](const ReportExporter& exp, const QString& path) {
        const PartyAccounts accounts = party_accounts(db, company_id, group);
        const ReportExport described =
            report_export::bill_wise_aging_export(open_bills_aging(db, company_id, as_of, group), &accounts);
        std::visit([&](const auto* e) { e->write(described, *company, path); }, exp);
    };
}
