/*
 * Shows two reports on flats in tabs, one of outstanding dues and one of collections over a
 * period. Each tab reads its report through flats_, fills its tables and labels, and on an
 * exception empties them and shows an error line instead. The page decides when tabs load: refresh
 * marks both stale, and load_current_tab reloads only the visible one. Sending invoices runs the
 * other way: the collection tab emits the selected flat ids with a period, and the page opens the
 * dialog with them.
 */
#include "app/pages/society/rwa_reports_page.h"

#include "app/pages/common/page_frame.h"
#include "app/pages/dues/invoice_send_dialog.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lc_rwa_reports, "app.pages.rwa_reports_page")

using record_table::RecordTable;
using record_table::RowsOf;

namespace {

QString reports_colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

QString small_caps_style()
{
    return QStringLiteral("color:%1; font-size:11px; font-weight:bold; letter-spacing:1px;")
        .arg(reports_colour("text_secondary"));
}

QString value_style(const char* key)
{
    return QStringLiteral("color:%1; font-size:20px; font-weight:bold;").arg(reports_colour(key));
}

// Starts hidden. show_failure brings the line up, and the next successful load hides it again.
QLabel* error_line(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1; font-weight:bold;").arg(reports_colour("danger")));
    label->hide();
    return label;
}

// A report that could not be read: the tab empties and says so once.
void show_failure(QLabel* error, const char* what, const std::exception& e)
{
    // The exception's own text goes to the log only; the user sees a general sentence. Emptying
    // the tables is left to the caller, which knows what it had on show.
    qCWarning(lc_rwa_reports).noquote() << what << "not loaded:" << e.what();
    error->setText(QStringLiteral("\u26A0 This report could not be loaded. See the log for details."));
    error->show();
}


QString report_or_dash(const QString& text) { return text.isEmpty() ? QStringLiteral("\u2014") : text; }

// Turns a stored code into display words: "BANK_TRANSFER" becomes "Bank Transfer".
QString title_words(QString text)
{
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words = text.toLower().split(QLatin1Char(' '));
    // Two separators in a row give an empty word, which has no first letter to raise. It is kept,
    // so the join restores the same spacing.
    for (QString& w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// Tables open with the largest amount first.
void sort_by_amount(QTableView* table, int column) { table->sortByColumn(column, Qt::DescendingOrder); }

} // namespace

// Gives the first day of the financial year that contains today, as the reports engine knows it,
// and falls back on a 1 April start when the engine throws.
QDate financial_year_start(const CompanySession& session, const QDate& today)
{
    try {
        return QDate::fromString(ReportsEngine(session).fy_open(today.toString(Qt::ISODate)),
                                 Qt::ISODate);
    } catch (const std::exception& e) {
        qCWarning(lc_rwa_reports).noquote() << "financial year start not read:" << e.what();
        // January to March belong to the year that began the previous April: 31 March 2025 gives 1
        // April 2024, while 1 April 2025 gives itself.
        return QDate(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1);
    }
}

// ---------------------------------------------------------------------------

DuesOutstandingTab::DuesOutstandingTab(const FlatsService& flats, QWidget* parent) : FlatsReportTab(flats, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(6);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(6);
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("\U0001F50D Filter by flat / owner / phone\u2026"));
    filter_->setFixedHeight(28);
    filter_->setClearButtonEnabled(true);
    bar->addWidget(filter_, 3);
    auto* reload = new QPushButton(QStringLiteral("\u21BB Refresh"), this);
    reload->setFixedHeight(28);
    bar->addWidget(reload);
    layout->addLayout(bar);
    error_ = error_line(this);
    layout->addWidget(error_);

    table_ = new RecordTable({QStringLiteral("Flat"), QStringLiteral("Bill payer"), QStringLiteral("Role"),
                              QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("Outstanding")},
                             this);
    table_utils::style_table(table_, {1, 4});
    table_utils::fit_columns(table_, {0, 2, 3, 5});
    // Columns count from zero, so 5 is "Outstanding". The index has to move along if the headings
    // above are reordered.
    sort_by_amount(table_, 5);
    layout->addWidget(table_, 1);
    total_ = new QLabel(this);
    total_->setStyleSheet(
        QStringLiteral("color:%1; font-weight:bold; font-size:13px; padding:4px 0;").arg(reports_colour("danger")));
    layout->addWidget(total_);

    // Typing filters the rows already in the table; the report is not read again.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table_, t); });
    connect(reload, &QPushButton::clicked, this, &DuesOutstandingTab::refresh);
    // Comes last because refresh writes to the error line, the table, the filter and the total,
    // which must all exist by then.
    refresh();
}

// Reads the report first and touches the table only once the outcome is known, so a failure never
// leaves old rows beside the error line.
void DuesOutstandingTab::refresh()
{
    QVector<DuesRow> rows;
    try {
        rows = flats_.dues_outstanding_report();
        error_->hide();
    } catch (const std::exception& e) {
        show_failure(error_, "dues outstanding report", e);
        table_->clear();
        // A total left standing over an empty table would pass for a current figure.
        total_->clear();
        return;
    }
    // Summed over the whole report, so the total line does not change when the filter narrows the
    // rows.
    double total = 0.0;
    // Read only: the report is shared with the service's kept copy.
    for (const DuesRow& r : std::as_const(rows))
        total += r.outstanding;
    // The calls fill the columns from left to right and must keep the order of the headings given
    // in the constructor. The key is the row's id and takes no column.
    table_->show_rows(RowsOf<DuesRow>(rows)
                          .text([](const DuesRow& r) { return r.flat_no; })
                          .text([](const DuesRow& r) { return report_or_dash(r.payer_name); })
                          .text([](const DuesRow& r) {
                              // A flat with no bill payer recorded counts as billed to its owner,
                              // so an empty value shows as "Owner".
                              return title_words(r.bill_payer.isEmpty() ? QStringLiteral("OWNER") : r.bill_payer);
                          })
                          .text([](const DuesRow& r) { return report_or_dash(r.payer_phone); })
                          .text([](const DuesRow& r) { return report_or_dash(r.payer_email); })
                          .money([](const DuesRow& r) { return r.outstanding; },
                                 record_table::Look{reports_colour("danger")})
                          .key([](const DuesRow& r) { return r.id; }));
    // The rows have just been replaced, so the text still standing in the filter box has to be
    // applied to them again.
    table_utils::apply_text_filter(table_, filter_->text());
    total_->setText(QStringLiteral("%1 flat(s) in arrears \u00B7 Total outstanding %2")
                        .arg(rows.size())
                        .arg(fmt_money(total)));
}

// ---------------------------------------------------------------------------

CollectionSummaryTab::CollectionSummaryTab(const FlatsService& flats, const QDate& period_start, QWidget* parent)
    : FlatsReportTab(flats, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 0);
    outer->setSpacing(8);

    auto* bar = new QHBoxLayout();
    bar->setSpacing(8);
    bar->addWidget(new QLabel(QStringLiteral("From:"), this));
    // The period opens at the start date the page passes in and runs to today, until the user
    // edits either end.
    from_ = new SmartDateEdit(period_start, this);
    from_->setFixedHeight(28);
    bar->addWidget(from_);
    bar->addWidget(new QLabel(QStringLiteral("To:"), this));
    to_ = new SmartDateEdit(date_format::local_today(), this);
    to_->setFixedHeight(28);
    bar->addWidget(to_);
    auto* run = new QPushButton(QStringLiteral("Run report"), this);
    run->setObjectName(QStringLiteral("btn_primary"));
    run->setFixedHeight(28);
    bar->addWidget(run);
    bar->addStretch();
    outer->addLayout(bar);
    error_ = error_line(this);
    outer->addWidget(error_);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(10);
    // Builds one figure card and returns only its value label, the part refresh rewrites. The
    // label opens with a dash, so a tab that has not loaded yet does not claim a zero.
    auto make_card = [&](const QString& title, const char* accent) {
        QFrame* frame = nullptr;
        QBoxLayout* l =
            page_frame::framed_box(frame, this, QStringLiteral("card"), Qt::Vertical, QMargins(16, 10, 16, 10), 2);
        auto* t = new QLabel(title, frame);
        t->setStyleSheet(small_caps_style());
        auto* v = new QLabel(QStringLiteral("\u2014"), frame);
        v->setStyleSheet(value_style(accent));
        l->addWidget(t);
        l->addWidget(v);
        cards->addWidget(frame, 1);
        return v;
    };
    billed_ = make_card(QStringLiteral("Billed (booked to flat accounts)"), "accent");
    received_ = make_card(QStringLiteral("Received (every credit to flat accounts)"), "success");
    net_ = make_card(QStringLiteral("Net \u0394 receivables"), "warning");
    outer->addLayout(cards);
    // The cards count what the flats' ledgers hold; a demand is not in them until it is paid.
    unbooked_ = new QLabel(this);
    // QLabel otherwise guesses whether a text is rich text; plain format shows the note's
    // characters exactly as they come.
    unbooked_->setTextFormat(Qt::PlainText);
    unbooked_->setWordWrap(true);
    unbooked_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(reports_colour("warning")));
    unbooked_->hide();
    outer->addWidget(unbooked_);

    auto* body = new QHBoxLayout();
    body->setSpacing(10);
    auto section = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(small_caps_style());
        return l;
    };
    QFrame* left = nullptr;
    QBoxLayout* ll =
        page_frame::framed_box(left, this, QStringLiteral("card"), Qt::Vertical, QMargins(12, 10, 12, 10), 6);
    auto* head = new QHBoxLayout();
    head->addWidget(section(QStringLiteral("Per-flat detail")));
    head->addStretch();
    send_ = new QPushButton(QStringLiteral("Send invoices to selected \u2192"), left);
    send_->setObjectName(QStringLiteral("btn_primary"));
    send_->setFixedHeight(28);
    send_->setToolTip(QStringLiteral(
        "Select one or more flats, then generate + email a maintenance invoice (PDF) to each."));
    head->addWidget(send_);
    ll->addLayout(head);
    by_flat_ = new RecordTable(
        {QStringLiteral("Flat"), QStringLiteral("Owner"), QStringLiteral("Billed"), QStringLiteral("Received")}, left);
    table_utils::style_table(by_flat_, {1});
    table_utils::fit_columns(by_flat_, {0, 2, 3});
    // Lets several flats be picked with Ctrl or Shift for one send. It is set after style_table so
    // that this mode is the one that stands.
    by_flat_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Opens with the largest "Billed" amount on top; 2 is that column counted from zero.
    sort_by_amount(by_flat_, 2);
    ll->addWidget(by_flat_, 1);
    body->addWidget(left, 2);

    QFrame* right = nullptr;
    QBoxLayout* rl =
        page_frame::framed_box(right, this, QStringLiteral("card"), Qt::Vertical, QMargins(12, 10, 12, 10), 6);
    rl->addWidget(section(QStringLiteral("Credits to flats by voucher type (Receipt: maintenance receipts)")));
    by_mode_ = new RecordTable({QStringLiteral("Type"), QStringLiteral("Count"), QStringLiteral("Total")}, right);
    table_utils::style_table(by_mode_, {0});
    table_utils::fit_columns(by_mode_, {1, 2});
    sort_by_amount(by_mode_, 2);
    rl->addWidget(by_mode_, 1);
    body->addWidget(right, 1);
    outer->addLayout(body, 1);

    // Editing a date does not reload by itself; the figures are read when this button is pressed
    // or the page refreshes the tab.
    connect(run, &QPushButton::clicked, this, &CollectionSummaryTab::refresh);
    connect(send_, &QPushButton::clicked, this, &CollectionSummaryTab::on_send_invoices);
    // Loaded by its page when first opened.
}

// One summary fills the cards, the note and both tables, so they all describe the same read. As in
// the dues tab, nothing is shown from a read that failed.
void CollectionSummaryTab::refresh()
{
    CollectionSummary s;
    try {
        // Both dates go to the service as ISO text, year first.
        s = flats_.collection_summary(from_->date().toString(Qt::ISODate), to_->date().toString(Qt::ISODate));
        error_->hide();
    } catch (const std::exception& e) {
        show_failure(error_, "collection summary", e);
        by_flat_->clear();
        by_mode_->clear();
        // The cards go back to the dash they were built with, so an unread figure is not taken for
        // zero or for the previous period's amount.
        for (QLabel* v : {billed_, received_, net_})
            v->setText(QStringLiteral("\u2014"));
        unbooked_->hide();
        return;
    }
    // The note takes up room only when the summary brings one; an empty text hides the label.
    unbooked_->setText(s.unbooked_note);
    unbooked_->setVisible(!s.unbooked_note.isEmpty());
    billed_->setText(fmt_money(s.total_billed));
    received_->setText(fmt_money(s.total_received));
    net_->setText(fmt_money(s.net));
    // A net above zero takes the danger colour, and zero or less the success colour. This replaces
    // the warning colour the card was built with.
    net_->setStyleSheet(value_style(s.net > 0 ? "danger" : "success"));
    using Flat = FlatCollectionRow;
    // The flat id is attached to each row as its key, and selected_flats needs it to turn a
    // selection into flats.
    by_flat_->show_rows(RowsOf<Flat>(s.by_flat)
                            .text([](const Flat& r) { return r.flat_no; })
                            .text([](const Flat& r) { return r.owner; })
                            .money([](const Flat& r) { return r.billed; })
                            .money([](const Flat& r) { return r.received; })
                            .key([](const Flat& r) { return r.flat_id; }));
    using Mode = CollectionModeRow;
    // Modes arrive as codes and are made readable by title_words. These rows carry no key, as
    // nothing looks them up again.
    by_mode_->show_rows(RowsOf<Mode>(s.by_mode)
                            .text([](const Mode& r) { return title_words(r.mode); })
                            .count([](const Mode& r) { return r.count; })
                            .money([](const Mode& r) { return r.total; }));
}

// Turns the table's selection into flat ids, one per selected row, in the order the rows stand on
// screen.
QVector<qint64> CollectionSummaryTab::selected_flats() const
{
    QList<int> rows;
    // The selection lists cells, not rows: a fully selected row of four columns turns up four
    // times.
    for (const QModelIndex& index : by_flat_->selectionModel()->selectedIndexes())
        rows << index.row();
    // unique drops only neighbouring duplicates, so the sort has to come first: 5, 2, 5, 2 becomes
    // 2, 2, 5, 5 and then 2, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QVector<qint64> ids;
    for (int row : rows) {
        // Row numbers and ids come from the same model, so they still match after the user sorts
        // by another column. Missing data converts to 0, which the next test skips.
        const qint64 id = by_flat_->model()->index(row, 0).data(Qt::UserRole).toLongLong();
        if (id != 0)
            ids << id;
    }
    return ids;
}

void CollectionSummaryTab::on_send_invoices()
{
    // An empty selection ends in a message and no signal, so a listener always receives at least
    // one id.
    const QVector<qint64> ids = selected_flats();
    if (ids.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("No flats selected"),
                                 QStringLiteral("Select one or more flats in the Per-flat detail table, then click "
                                                "Send invoices."));
        return;
    }
    // The summary's own period: a flat's invoices of other months stay unsent.
    emit send_invoices_requested(ids, from_->date().toString(Qt::ISODate), to_->date().toString(Qt::ISODate));
}

// ---------------------------------------------------------------------------

RWAReportsPage::RWAReportsPage(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), session_(session), actor_(session.actor)
{
    // Title and subtitle keep their natural height, and the tabs take the remaining space through
    // their stretch of 1.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 24);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("RWA Reports"), this);
    title->setObjectName(QStringLiteral("page_title"));
    auto* subtitle =
        new QLabel(QStringLiteral("What flats owe (their accounts and open demands, less advances) and what was "
                                  "billed to and received on flat accounts"),
                   this);
    subtitle->setObjectName(QStringLiteral("page_subtitle"));
    layout->addWidget(title);
    layout->addWidget(subtitle);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_, 1);
    const FlatsService flats(session);
    dues_ = new DuesOutstandingTab(flats, tabs_);
    // The collection period starts with the current financial year, so the first summary covers
    // the year to date.
    collection_ = new CollectionSummaryTab(
        flats, financial_year_start(session, date_format::local_today()), tabs_);
    tabs_->addTab(dues_, QStringLiteral("Dues Outstanding"));
    tabs_->addTab(collection_, QStringLiteral("Collection Summary"));
    // The dues tab loaded while it was built; the other waits to be opened.
    collection_stale_ = true;
    // Connected after both tabs are in, because adding the first tab already emits currentChanged
    // and would call load_current_tab during construction.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { load_current_tab(); });
    // Only the flat ids go to the sender; the tab keeps its figures.
    connect(collection_, &CollectionSummaryTab::send_invoices_requested, this,
            [this](const QVector<qint64>& flat_ids, const QString& from, const QString& to) {
                // A failing read of the documents is a box, never an exception out of the slot.
                run_or_report(collection_, [&] {
                    // The dialog lives only for this request and acts for the page's actor. exec
                    // holds the slot until it closes, so an exception from building or running it
                    // is still inside run_or_report.
                    InvoiceSendDialog dialog(session_.acting_for(actor_), FlatInvoices{flat_ids, from, to},
                                             collection_);
                    dialog.exec();
                });
            });
}

void RWAReportsPage::refresh()
{
    // Each report reads every flat's ledger: only the tab in view reloads
    // now, the other when it is next opened.
    dues_stale_ = true;
    collection_stale_ = true;
    load_current_tab();
}

// Runs after a refresh and on every tab change, and does nothing if the visible tab is current.
// After a refresh with the dues in view, collection_stale_ stays true; opening the collection tab
// loads it once, and switching back and forth reads nothing more.
void RWAReportsPage::load_current_tab()
{
    if (tabs_->currentWidget() == dues_ && dues_stale_) {
        // Cleared before the load, so a failed read is not repeated at each tab change. The error
        // line stays until the next page refresh or the tab's own button.
        dues_stale_ = false;
        dues_->refresh();
    } else if (tabs_->currentWidget() == collection_ && collection_stale_) {
        collection_stale_ = false;
        collection_->refresh();
    }
}
