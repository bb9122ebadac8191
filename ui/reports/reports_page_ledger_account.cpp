/*
 * Shows one ledger's account as a card in a scroll area and hands the same lines to the Excel and
 * PDF export. load() takes the picked ledger and period and starts a worker job, whose result
 * comes back to show_statement(), which stores it and has render_book() build the card. The report
 * and its ledger-book form are kept together by set_statement(), so table and export read the same
 * lines. A serial number tells the newest load from those it replaced. build_shell() has to run
 * before the rest, since it creates the widgets they use.
 */
#include "ui/reports/reports_page_ledger_account.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/platform/worker_hook.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/reload_on_change.h"
#include "ui/reports/reports_page_books.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/work_progress.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Shares ownership of the session's tree, because the picker made in build_shell() is given a
// reference to it.
LedgerAccountPage::LedgerAccountPage(const CompanySession& session, QWidget* parent)
    : ReportBase(session, parent), tree_(session.tree)
{
}

namespace {

WorkerHook& before_ledger_load()
{
    // Made at first use and shared by every page of this class, so a hook set once applies to
    // later loads of all of them.
    static WorkerHook hook;
    return hook;
}

} // namespace

// Stopped in the body, while the members that the job's callbacks use still exist.
LedgerAccountPage::~LedgerAccountPage() { load_job_.stop(); }

void LedgerAccountPage::set_before_load(std::function<void(const CancelToken& stop)> hook)
{
    before_ledger_load().set(std::move(hook));
}

// Builds the widgets from top to bottom. The order at the end matters: adopt_frame() hands the
// frame to the base, then set_statement() turns the export off, and the picker is connected last
// so that setting up starts no load.
void LedgerAccountPage::build_shell()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 6, 20, 14);
    root->setSpacing(6);

    QHBoxLayout* row = page_parts::card_row(root, QMargins(12, 6, 12, 6), 10);
    auto* heading = new QLabel(QStringLiteral("\U0001F4D2 Ledger Account"));
    heading->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:") +
                           theme::at(QStringLiteral("text_primary")) + QStringLiteral(";"));
    row->addWidget(heading);
    row->addSpacing(6);
    picker_ = new LedgerSearchEdit(*tree_, nullptr, QStringLiteral("Pick a ledger\u2026"));
    picker_->setFixedWidth(260);
    reload_on_change(picker_, {RecordKind::Ledgers}, [picker = picker_] { picker->reload_ledgers(); });
    row->addWidget(picker_);
    row->addSpacing(8);

    OwnFrame frame;
    row->addWidget(widgets::make_label(QStringLiteral("From")));
    // The first period runs from the start of the financial year to today.
    frame.from_date = page_parts::date_field(report_ui::fy_start(rpt().fy_start()), 28);
    row->addWidget(frame.from_date);
    row->addWidget(widgets::make_label(QStringLiteral("To")));
    frame.to_date = page_parts::date_field(date_format::local_today(), 28);
    row->addWidget(frame.to_date);
    row->addStretch();
    auto button = [&](const QString& text) {
        auto* b = new QPushButton(text);
        b->setFixedHeight(28);
        row->addWidget(b);
        return b;
    };
    frame.refresh = button(QStringLiteral("\u21BB Refresh"));
    frame.excel = button(QStringLiteral("\u2B07 Excel"));
    frame.pdf = button(QStringLiteral("\u2B07 PDF"));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_widget_ = new QWidget;
    scroll_layout_ = new QVBoxLayout(scroll_widget_);
    scroll_layout_->setContentsMargins(0, 0, 0, 0);
    scroll_layout_->setSpacing(8);
    scroll->setWidget(scroll_widget_);
    // The stretch of 1 gives the scroll area the height left over by the card row, the progress
    // strip and the status line.
    root->addWidget(scroll, 1);
    loading_ = new WorkProgress;
    root->addWidget(loading_);

    frame.status = new QLabel;
    // The status line carries ledger and group names; as plain text, a name with angle brackets is
    // shown as typed instead of being read as markup.
    frame.status->setTextFormat(Qt::PlainText);
    frame.status->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                                QStringLiteral("; font-size:11px;"));
    root->addWidget(frame.status);
    frame.body = root;
    adopt_frame(frame);
    set_statement(nullptr);

    connect(picker_, &LedgerSearchEdit::ledger_selected, this, [this] { refresh(); });
}

bool LedgerAccountPage::select_ledger_by_name(const QString& name)
{
    // The picker's own signal loads the statement when the user picks; a
    // drill-down sets the dates after this and loads once then.
    const QSignalBlocker quiet(picker_);
    return picker_->select_by_name(name.trimmed());
}

void LedgerAccountPage::set_from_date(const QDate& date) { from_edit()->setDate(date); }

void LedgerAccountPage::set_to_date(const QDate& date) { to_edit()->setDate(date); }

record_table::RecordTable* LedgerAccountPage::statement_table() const { return table_; }

void LedgerAccountPage::set_statement(std::unique_ptr<LedgerAccountReport> data, LedgerBookReport book)
{
    // data_ is filled first and then tested below, as the parameter is empty once moved from.
    // Without a statement the book is reset too, so no lines of an earlier ledger stay behind for
    // the export.
    data_ = std::move(data);
    book_ = data_ ? std::move(book) : LedgerBookReport();
    // No statement, nothing to write: the buttons say so before a dialog.
    set_export_allowed(data_ != nullptr);
}

// Cancels the running load, then either clears the page when no ledger is picked or reads the
// statement on a worker. The card is replaced only when the result arrives, unless the ledger has
// changed.
void LedgerAccountPage::load()
{
    // Named copies, not a structured binding: the worker's lambda captures them.
    const std::pair<QString, QString> shown_period = period();
    const QString fd = shown_period.first;
    const QString td = shown_period.second;
    const std::optional<qint64> id = picker_->selected_id();
    // Whatever a load still running would show is out of date now.
    load_job_.cancel();
    // Raised before the early return as well, so the end of a cancelled load is ignored even when
    // no new one follows.
    const quint64 serial = ++load_serial_;
    if (!id) {
        loading_now_ = false;
        loading_->finish();
        clear_scroll();
        set_statement(nullptr);
        status()->setText(QStringLiteral("Pick a ledger to view its account."));
        return;
    }
    // Another ledger's card goes at once; the same ledger's stays until the
    // new dates' statement takes its place.
    if (data_ && data_->ledger_id != *id) {
        clear_scroll();
        set_statement(nullptr);
        status()->clear();
    }
    loading_now_ = true;
    loading_->start(QStringLiteral("Reading the account of %1\u2026").arg(picker_->search()->text()), false);
    load_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the ledger account"),
        [books = rpt(), id = *id, fd, td](const CancelToken& stop) {
            // The worker's lambda holds copies of the books, the id and the dates and does not
            // capture the page, so edits made to the widgets meanwhile cannot reach it.
            before_ledger_load()(stop);
            Read read;
            // An unknown ledger gives an empty optional, which is no failure: it travels back as
            // it is and ends as "Ledger not found."
            read.statement = LedgerBooks(books).ledger_account(id, fd, td);
            // A flat's ledger leaves out its open demands: the statement
            // says so, and what the flat owes in all.
            if (read.statement) {
                // The note is asked for the end of the period alone; the start date plays no part
                // in it.
                read.note = report_notes::ledger_note(books.db(), books.company_id(), id, td);
                // As the table and the export read it: a year's bank lines
                // take a tenth of a second to copy. The export writes the
                // note under the statement, with the figures it names.
                read.book = book_of(*read.statement);
                // Index 0 exists because book_of() appends exactly one book, even for a statement
                // without lines.
                if (!read.note.isEmpty())
                    read.book.books[0].notes << read.note;
            }
            return read;
        },
        [this, fd, td](JobOutcome<Read> outcome) { show_statement(std::move(outcome), fd, td); });
    // After the statement is shown, or once the load has stopped.
    JobRunner::when_over(load_job_, this, [this, serial] {
        // If load 1 is replaced by load 2, load_serial_ is already 2 when job 1 ends; 1 differs
        // from 2, so the progress strip stays up until job 2 is over.
        if (serial != load_serial_)
            return;
        loading_now_ = false;
        loading_->finish();
    });
}

// Takes over a finished read on the page's side. The dates are those the load was started with,
// since the date fields may have been changed while it ran.
void LedgerAccountPage::show_statement(JobOutcome<Read> outcome, const QString& fd, const QString& td)
{
    // A failure keeps the card shown, and the next visit reads again.
    if (!outcome.ok()) {
        // data_ and book_ are left alone here, so an export still writes the statement on show, if
        // there is one.
        show_message(QMessageBox::Warning, title(), outcome.error);
        reload_on_next_visit();
        return;
    }
    // A reference into outcome, so the statement can be moved out below; the note is a separate
    // field and is still readable after that.
    std::optional<LedgerAccountReport>& found = outcome.value->statement;
    clear_scroll();
    if (!found) {
        set_statement(nullptr);
        status()->setText(QStringLiteral("Ledger not found."));
        return;
    }
    // Stored before rendering, because render_book() takes its lines from book_ and not from its
    // argument.
    set_statement(std::make_unique<LedgerAccountReport>(std::move(*found)), std::move(outcome.value->book));
    render_book(*data_, outcome.value->note.text);
    // Net is the movement over the period, closing less opening: 1000 at the start and 750 at the
    // end give -250.
    status()->setText(data_->ledger + QStringLiteral("  \u00B7  ") + data_->group + QStringLiteral("  \u00B7  Period: ") +
                      date_format::format_iso(fd) + QStringLiteral(" \u2192 ") + date_format::format_iso(td) +
                      QStringLiteral("  \u00B7  ") +
                      QString::number(data_->transactions.size()) + QStringLiteral(" transaction(s)  \u00B7  Net: ") +
                      fmt_money(data_->closing - data_->opening));
}

void LedgerAccountPage::clear_scroll()
{
    // Dropped before the layout is emptied, so statement_table() does not hand out a table that is
    // going away.
    table_ = nullptr;
    page_parts::clear_layout(scroll_layout_);
}

// Builds the card: name and details, opening balance, lines, closing balance and, if there is one,
// the note. It expects an emptied scroll layout and a book_ that belongs to data.
void LedgerAccountPage::render_book(const LedgerAccountReport& data, const QString& note)
{
    QVBoxLayout* lay = page_parts::card_column(scroll_layout_, QMargins(14, 12, 14, 12), 6, 1);

    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    auto* head = new QHBoxLayout;
    auto* name = new QLabel(data.ledger);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px;"));
    head->addWidget(name);
    // The group comes first; an account number or bank name that reads as an empty string is left
    // out, so no stray separator appears.
    QStringList info = {data.group};
    if (const QString n = data.account_number.toString(); !n.isEmpty())
        info << QStringLiteral("A/C ") + n;
    if (const QString b = data.bank_name.toString(); !b.isEmpty())
        info << b;
    auto* sub = new QLabel(info.join(QStringLiteral("  \u00B7  ")));
    sub->setObjectName(QStringLiteral("ledger_info"));
    sub->setTextFormat(Qt::PlainText);
    sub->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px; padding-left:8px;"));
    head->addWidget(sub);
    head->addStretch();
    lay->addLayout(head);

    // The balances with their sides, as the running balance and the export show them.
    auto* opening = new QLabel(QStringLiteral("Opening Balance:  ") + fmt_balance(data.opening));
    opening->setObjectName(QStringLiteral("opening_balance"));
    opening->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px;"));
    lay->addWidget(opening);

    // The same lines as the export writes, each balance with its side.
    record_table::RecordTable* table = report_ui::book_table(
        book_.books.isEmpty() ? QVector<BookLine>() : book_.books[0].transactions, data.is_bank, {3, 4}, nullptr,
        book_.balance_sides);
    table->setToolTip(QStringLiteral("Double-click a row to open the voucher"));
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Goes through open_row_voucher(), which looks the row up in table_, the table of the
    // statement now shown.
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { open_row_voucher(index.row()); });
    lay->addWidget(table, 1);

    auto* closing = new QLabel(QStringLiteral("Closing Balance:  ") + fmt_balance(data.closing));
    closing->setObjectName(QStringLiteral("closing_balance"));
    closing->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px;"));
    lay->addWidget(closing);
    if (!note.isEmpty()) {
        auto* n = new QLabel(note);
        // statement_note() finds the label by this name, so the two strings have to stay the same.
        n->setObjectName(QStringLiteral("statement_note"));
        n->setTextFormat(Qt::PlainText);
        n->setWordWrap(true);
        n->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("warning")) +
                         QStringLiteral("; font-size:11px;"));
        lay->addWidget(n);
    }
    table_ = table;
}

// Reads the text back from the label instead of keeping a copy. Before build_shell() there is no
// scroll widget and the answer is empty, as it is for a statement without a note.
QString LedgerAccountPage::statement_note() const
{
    const auto* n = scroll_widget_ ? scroll_widget_->findChild<QLabel*>(QStringLiteral("statement_note")) : nullptr;
    return n ? n->text() : QString();
}

void LedgerAccountPage::open_row_voucher(int row)
{
    drill_to_voucher(report_ui::book_row_voucher(table_, row));
}

// Returns a copy; without a statement it is a report with no books.
LedgerBookReport LedgerAccountPage::wrap_for_export() const { return book_; }

// Copies the statement line by line into the form shared by table and export. It is static and
// works on its argument alone, which lets the worker call it while the page goes on using its own
// data.
LedgerBookReport LedgerAccountPage::book_of(const LedgerAccountReport& data)
{
    LedgerBookReport out;
    out.from_date = data.from_date;
    out.to_date = data.to_date;
    // render_book() passes this flag to the table, and it travels with the book to the export, so
    // both show the balances in the same way.
    out.balance_sides = true;
    LedgerBook book;
    book.ledger = data.ledger;
    book.opening = data.opening;
    book.closing = data.closing;
    // Sized up front, as a bank ledger can bring a great many lines.
    book.transactions.reserve(data.transactions.size());
    for (const AccountLine& a : data.transactions) {
        BookLine l;
        l.voucher_id = a.voucher_id;
        l.date = a.date;
        l.voucher_no = a.voucher_no;
        l.voucher_type = a.type;
        l.party = a.party;
        l.narration = a.narration;
        l.reference = a.reference;
        l.dr = a.dr;
        l.cr = a.cr;
        l.balance = a.balance;
        l.cleared = a.cleared;
        book.transactions.append(std::move(l));
    }
    out.books.append(std::move(book));
    return out;
}

// Without a statement a null report is passed on and the title stays empty; with one, a ledger
// named Cash is titled "Ledger - Cash". The title is captured by value, so the lambda does not
// depend on this call's locals.
ReportBase::ExportWrite LedgerAccountPage::export_write() const
{
    const LedgerBookReport book = wrap_for_export();
    const QString title = data_ ? QStringLiteral("Ledger - ") + data_->ledger : QString();
    return export_described(data_ ? &book : nullptr, [title](const LedgerBookReport& r) {
        return report_export::ledger_book_export(r, title);
    });
}

// Uses the dates of the statement shown and not those in the fields, which may have been edited
// since it was loaded; the base class's text serves when there is no statement.
QString LedgerAccountPage::export_dates_text() const
{
    if (!data_)
        return ReportBase::export_dates_text();
    return data_->from_date + QStringLiteral("_to_") + data_->to_date;
}
