/*
 * Runs a reconciliation page as three steps in one stacked widget: setup, review and summary, the
 * last two built when first needed. The open statement's id in current_statement_id ties them
 * together. populate_review reads four lists through the review policy, show_review stores them in
 * review_lists and fills the tables, and the row buttons and the selection find their lines there.
 * lock_review records whether the statement is finalised, which hides or greys what would change
 * it. on_finalise saves a snapshot, and finalised then closes the review and returns to setup.
 * build_steps has to run before any other step is asked for.
 */
#include "ui/reconciliation/reco_page_core.h"

#include "core/books/fy_manager.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/work_progress.h"
#include "ui/reconciliation/review_support.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace reco_parts {

// Builds no widgets; build_steps does that later. The session's tree pointer is dereferenced here,
// so it must not be null. The page serves as parent of the message boxes and as context of the
// connections.
PageCore::PageCore(QWidget* page, const CompanySession& session, const PageSeams& seams)
    : db(session.db), company_id(session.company_id), tree(*session.tree), actor_(session.actor), page_(page),
      core_seams_(seams)
{
}

// Blocks the calling thread until the running job ends, and returns at once when there is none.
void PageCore::wait_idle() const
{
    if (job_)
        job_.wait();
}

void PageCore::build_steps(const QString& title, const QString& subtitle)
{
    // The stack comes first because the setup page is added to it here and built_step adds the
    // other two later.
    stack_pages = build_frame(page_, title, subtitle);
    setup_page = build_setup_page();
    stack_pages->addWidget(setup_page);
}

// Takes the page pointer by reference, so the page built on the first call is stored in the member
// and later calls return it unchanged. A null pointer means not built yet. The page is already
// stored and in the stack when step_built runs, so that hook can use it.
QWidget* PageCore::built_step(QWidget*& step, QWidget* (PageCore::*build)())
{
    if (!step) {
        step = (this->*build)();
        stack_pages->addWidget(step);
        step_built();
    }
    return step;
}

QWidget* PageCore::review_step() { return built_step(review_page, &PageCore::build_review_page); }

QWidget* PageCore::summary_step() { return built_step(summary_page, &PageCore::build_summary_page); }

// The date can be replaced through the seams; the default period start and both date editors
// follow it because they ask here.
QDate PageCore::today() const { return core_seams_.today ? core_seams_.today() : date_format::local_today(); }

QDate PageCore::default_period_start() const { return fy_manager::current_fy_start(db, company_id, today()); }

// The message boxes of this class pass through here, so one seam can answer them all. A
// replacement must return a button of the very box it was given, because callers compare pointers.
QAbstractButton* PageCore::ask(QMessageBox& box)
{
    if (core_seams_.ask)
        return core_seams_.ask(box);
    box.exec();
    return box.clickedButton();
}

void PageCore::tell(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, over ? over : page_);
    // Plain text, since the message may carry an error text or a name that would otherwise be read
    // as markup.
    box.setTextFormat(Qt::PlainText);
    ask(box);
}

bool PageCore::confirm(const QString& title, const QString& text, QMessageBox::StandardButton def)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, page_);
    box.setTextFormat(Qt::PlainText); // it names files, ledgers and accounts
    box.setDefaultButton(def);
    // Only the Yes button counts as consent; No, Escape or a closed box all give false.
    return ask(box) == box.button(QMessageBox::Yes);
}

std::optional<QString> PageCore::input(const QString& title, const QString& label)
{
    return ask_text(core_seams_.input, page_, title, label);
}

int PageCore::run_dialog(QDialog& dialog)
{
    if (core_seams_.run_dialog)
        return core_seams_.run_dialog(dialog);
    return dialog.exec();
}

// Runs the call and turns a failure into a message box titled with the given text. Results leave
// the call through variables its lambda captured by reference, as the snapshot id does in
// on_finalise; they mean something only when this returns true.
bool PageCore::attempt(const QString& failed, const std::function<void()>& call)
{
    if (const auto error = bank_review::failure_of(call)) {
        tell(QMessageBox::Critical, failed, *error);
        return false;
    }
    return true;
}

// The argument completes a sentence: "clear a book entry" is shown as "You do not have permission
// to clear a book entry." The refusal is told here, so callers just return.
bool PageCore::may_change_books(const QString& what)
{
    if (actor_.can(QStringLiteral("edit_accounts")))
        return true;
    tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
         QStringLiteral("You do not have permission to ") + what + QStringLiteral("."));
    return false;
}

// Lends these helpers to a separate actions object. The functions hold a pointer to this core and
// must not be called after it is gone. The statement id and the selection are asked for at each
// call, so the host sees the current ones.
void PageCore::share_with(ActionsHost& host)
{
    host.may_edit = [this](const QString& what) { return may_edit(what); };
    host.input = [this](const QString& title, const QString& label) { return input(title, label); };
    host.confirm = [this](const QString& title, const QString& text) { return confirm(title, text); };
    host.attempt = [this](const QString& failed, const std::function<void()>& call) { return attempt(failed, call); };
    host.run_dialog = [this](QDialog& dialog) { return run_dialog(dialog); };
    host.statement_id = [this] { return current_statement_id; };
    host.selected_lines = [this] { return selected_stmt_lines(); };
    host.selected_ids = [this] { return selected_stmt_line_ids(); };
    host.refill = [this] { populate_review(); };
}

QPushButton* PageCore::write_button(QPushButton* button)
{
    // The property marks the button as one that changes data. The enabled state is set once, from
    // the user's permission; the lock on a finalised statement is handled by lock_review, which
    // hides buttons instead.
    button->setProperty(WRITES, true);
    button->setEnabled(actor_.can(QStringLiteral("edit_accounts")));
    return button;
}

void PageCore::write_actions(RecordTable* table, QVector<record_table::RowAction> actions, int spacing,
                             const QString& style)
{
    // Replaces whatever enabled test the action came with. The test runs when asked, not now, so a
    // review that becomes locked greys its row buttons without the actions being made again.
    for (record_table::RowAction& a : actions)
        a.enabled = [this](int) { return actor_.can(QStringLiteral("edit_accounts")) && !review_locked(); };
    // The buttons go in the last column: in a table of 7 columns that is index 6. The headers must
    // therefore end with the column meant for them.
    new record_table::RowActions(table, table->column_count() - 1, std::move(actions), style, spacing);
}

// Returns true when the caller has to stop. The text format is set first because show_handoff may
// have left the label in rich text.
bool PageCore::refuse_while_busy()
{
    if (!busy_)
        return false;
    status_lbl->setTextFormat(Qt::PlainText);
    status_lbl->setText(QStringLiteral("An import is already running; wait for it to finish."));
    return true;
}

std::optional<std::pair<QString, QString>> PageCore::checked_period()
{
    const QDate from = period_from_edit->date();
    const QDate to = period_to_edit->date();
    // Equal dates pass, giving a period of one day.
    if (from > to) {
        tell(QMessageBox::Warning, QStringLiteral("Invalid period"), QStringLiteral("The period start is after its end."));
        return std::nullopt;
    }
    // Year first and zero padded, so the strings sort in the same order as the dates, whatever
    // format the editors display.
    return std::make_pair(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")));
}

void PageCore::import_failed(const QString& msg)
{
    // Clears the line first, so no progress text stays beside the failure message.
    status_lbl->setText(QString());
    tell(QMessageBox::Critical, QStringLiteral("Import failed"), msg);
}

// ---------------------------------------------------------------- review step

QWidget* PageCore::build_review_page()
{
    // The policy has to be in place before the review step is first asked for. The hooks that are
    // tested below may be left empty; make_table is called without a test and may not.
    const ReviewPolicy& rp = review_policy_;
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(rp.spacing);
    if (rp.above_top)
        rp.above_top(v);

    auto* top = new QHBoxLayout;
    // A negative spacing keeps the layout's default, whereas 0 is a real value that closes the
    // gap. For the button height below, 0 or less keeps the natural height.
    if (rp.top_spacing >= 0)
        top->setSpacing(rp.top_spacing);
    auto* back = new QPushButton(rp.back_text);
    review_summary = bank_review::styled_label(QString(), "text_secondary", "font-size:11px;");
    review_summary->setTextFormat(Qt::PlainText);
    // Between the two buttons the counts and a finalised statement's note
    // take more room than a 1366-pixel window leaves: they wrap.
    review_summary->setWordWrap(true);
    auto* next = new QPushButton(QStringLiteral("Continue to Summary \u2192"));
    next->setObjectName(QStringLiteral("btn_primary"));
    if (rp.top_button_height > 0)
        for (QPushButton* b : {back, next})
            b->setFixedHeight(rp.top_button_height);
    top->addWidget(back);
    top->addWidget(review_summary, 1);
    top->addWidget(next);
    v->addLayout(top);
    if (rp.below_top)
        rp.below_top(v);

    tabs_tabs = new QTabWidget;
    v->addWidget(tabs_tabs, 1);
    // The widths in the policy follow the tab order: 0 matched, 1 unmatched statement, 2 unmatched
    // book, 3 ignored.
    matched_table = rp.make_table(review_headers(ReviewTab::Matched), rp.widths[0]);
    unmatched_stmt_table = rp.make_table(review_headers(ReviewTab::UnmatchedStatement), rp.widths[1]);
    unmatched_stmt_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    unmatched_stmt_table->records()->set_filter_columns({3, 4}); // narration and reference
    unmatched_book_table = rp.make_table(review_headers(ReviewTab::UnmatchedBook), rp.widths[2]);
    ignored_table = rp.make_table(review_headers(ReviewTab::Ignored), rp.widths[3]);

    // Matched tab.
    auto* mbar = new QHBoxLayout;
    mbar->setSpacing(6);
    mbar->addStretch();
    undo_auto_btn = write_button(new QPushButton(QStringLiteral("Undo all auto-matches")));
    undo_auto_btn->setFixedHeight(28);
    undo_auto_btn->setToolTip(rp.undo_tooltip);
    mbar->addWidget(undo_auto_btn);
    tabs_tabs->addTab(bar_tab(mbar, matched_table), QStringLiteral("Matched"));

    // Unmatched Statement tab.
    auto* sbar = new QHBoxLayout;
    sbar->setSpacing(6);
    stmt_filter = new QLineEdit;
    stmt_filter->setFixedHeight(28);
    stmt_filter->setPlaceholderText(rp.filter_placeholder);
    stmt_filter->setClearButtonEnabled(true);
    select_all_btn = new QPushButton(QStringLiteral("Select all visible"));
    select_all_btn->setFixedHeight(28);
    bulk_label = bank_review::styled_label(QString(), "text_secondary", "font-size:11px;");
    bulk_label->setTextFormat(Qt::RichText);
    // The policy's own buttons come first and "Ignore selected" is appended last. From here on
    // they are one list, shown and hidden together by refresh_bulk_buttons.
    bulk_buttons_ = rp.selection_buttons ? rp.selection_buttons() : QVector<QPushButton*>();
    bulk_ignore_btn = new QPushButton(QStringLiteral("Ignore selected"));
    bulk_buttons_.append(bulk_ignore_btn);
    sbar->addWidget(stmt_filter, 3);
    sbar->addWidget(select_all_btn);
    sbar->addWidget(bulk_label);
    for (QPushButton* b : bulk_buttons_) {
        write_button(b)->setFixedHeight(28);
        // Nothing is selected yet, so the buttons start hidden.
        b->hide();
        sbar->addWidget(b);
    }
    tabs_tabs->addTab(bar_tab(sbar, unmatched_stmt_table), QStringLiteral("Unmatched Statement"));
    tabs_tabs->addTab(unmatched_book_table, QStringLiteral("Unmatched Book"));
    tabs_tabs->addTab(ignored_table, QStringLiteral("Ignored"));

    guarded_connect(stmt_filter, &QLineEdit::textChanged, page_, [this](const QString& t) { apply_stmt_filter(t); });
    guarded_connect(unmatched_stmt_table->selectionModel(), &QItemSelectionModel::selectionChanged, page_,
                    [this] { refresh_bulk_buttons(); });
    guarded_connect(select_all_btn, &QPushButton::clicked, page_, [this] { select_all_visible_stmt_rows(); });
    guarded_connect(bulk_ignore_btn, &QPushButton::clicked, page_, [this] { review_policy_.bulk_ignore(); });
    guarded_connect(undo_auto_btn, &QPushButton::clicked, page_, [this] { review_policy_.undo_auto(); });
    guarded_connect(back, &QPushButton::clicked, page_, [this] { stack_pages->setCurrentWidget(setup_page); });
    guarded_connect(next, &QPushButton::clicked, page_, [this] { go_to_summary(); });

    // Row buttons, painted by the tables, act on the line of their row; they
    // are greyed for whom may not change the books.
    write_actions(matched_table, {{QStringLiteral("Unmatch"), {}, [this](int i, const QPoint&) {
                                        review_policy_.unmatch(review_lists.matched.id(i));
                                    }}},
                  6, rp.row_style);
    write_actions(unmatched_stmt_table, rp.line_actions, rp.line_actions_spacing, rp.row_style);
    write_actions(unmatched_book_table, {{QStringLiteral("Mark cleared"), {}, [this](int i, const QPoint&) {
                                               review_policy_.mark_cleared(review_lists.book.id(i));
                                           }}},
                  6, rp.row_style);
    write_actions(ignored_table, {{rp.restore_text, {}, [this](int i, const QPoint&) {
                                        review_policy_.restore(review_lists.ignored.id(i));
                                    }}},
                  6, rp.row_style);
    return page;
}

// Reads the open statement's lists again and shows them; line actions reach it through the refill
// function in share_with. Without a statement it returns and leaves the tables as they are.
void PageCore::populate_review()
{
    review_step();
    const std::optional<StatementRecord> s = review_policy_.statement();
    if (!s)
        return;
    show_review(review_policy_.read(*s));
}

void PageCore::show_review(const ReviewLists& lists)
{
    // Needed here as well as in populate_review, because lists can be handed in directly and the
    // tables must exist.
    review_step();
    // Another statement's words would hide this one's lines.
    if (reviewed_statement_ != current_statement_id)
        stmt_filter->clear();
    // Remembered so that the next refill can tell the same statement from another: ignoring a line
    // keeps the typed filter, opening a different statement clears it.
    reviewed_statement_ = current_statement_id;
    // Stored before the tables are filled, since the row buttons and stmt_line read from this
    // member and must match the rows on screen.
    review_lists = lists;
    // A block that cannot be read as a table scrolls is told once, for the
    // four lists together; a refill reads them again.
    const record_table::ReadFailure failure{
        page_, [this](const std::exception_ptr& failed) {
            // Rethrown inside attempt, so a late read failure is put into words and shown the same
            // way as any other failed call.
            attempt(QStringLiteral("Could not read the statement's lines"), [&] { std::rethrow_exception(failed); });
        }};
    // Set before the tables take the lists, so that a failure in the first rows read is reported
    // too.
    review_lists.matched.tell_failures_to(failure);
    review_lists.unmatched.tell_failures_to(failure);
    review_lists.book.tell_failures_to(failure);
    review_lists.ignored.tell_failures_to(failure);
    using L = StatementLineRecord;
    const NarrationLook look = review_policy_.narration;
    // The three fields fill columns 3, 4 and 5 after the ones the statement tabs share. In the
    // next table that puts narration and reference in 3 and 4, the columns the filter searches.
    matched_table->show_rows(
        statement_line_rows(review_lists.matched, {&L::voucher_number, &L::voucher_type, &L::narration}, look));
    unmatched_stmt_table->show_rows(
        statement_line_rows(review_lists.unmatched, {&L::narration, &L::reference, &L::match_status}, look));
    unmatched_book_table->show_rows(book_entry_rows(review_lists.book, look));
    ignored_table->show_rows(statement_line_rows(review_lists.ignored, {&L::narration, &L::reference, &L::notes}, look));
    // After the tables: the lock reads the selection of the rows shown.
    lock_review(current_statement_id ? review_policy_.finalised_at(*current_statement_id) : std::nullopt);
    // A filter that cannot be applied must not stop the refill: the counts and the policy's hook
    // below still run.
    try {
        apply_stmt_filter(stmt_filter->text());
    } catch (...) {
    }
    // Counts whole lists, not the rows the filter leaves visible.
    review_summary->setText(review_summary_text(QStringLiteral("  \u2713 %1 matched   |   \u26A0 %2 stmt unmatched   |   "
                                                                "\u26A0 %3 book unmatched   |   \u2298 %4 ignored")
                                                     .arg(review_lists.matched.size())
                                                     .arg(review_lists.unmatched.size())
                                                     .arg(review_lists.book.size())
                                                     .arg(review_lists.ignored.size())));
    // Called last, when the tables, lock, filter and counts are already up to date.
    if (review_policy_.shown)
        review_policy_.shown(review_lists);
}

// The four sizes are passed in tab order.
int PageCore::review_opening_tab() const
{
    return opening_tab({review_lists.matched.size(), review_lists.unmatched.size(), review_lists.book.size(), review_lists.ignored.size()});
}

// Translates a row on screen into an index of the full list. If the filter leaves list rows 4, 9
// and 15 visible, view row 1 is list row 9; using 1 directly would pick a hidden line. The
// reference points into review_lists and must not be kept across a refill.
const StatementLineRecord& PageCore::stmt_line(int view_row) const
{
    return review_lists.unmatched.at(unmatched_stmt_table->records()->source_row(view_row));
}

QVector<StatementLineRecord> PageCore::selected_stmt_lines() const
{
    QList<int> rows;
    for (const QModelIndex& i : unmatched_stmt_table->selectionModel()->selectedRows())
        rows.append(i.row());
    // Selected rows come in no promised order; sorted, the lines follow the screen from top to
    // bottom. The sort is done on view rows, before they are translated.
    std::sort(rows.begin(), rows.end());
    // The records are copied, so the caller can hold them while a dialog is open or the lists are
    // replaced.
    QVector<StatementLineRecord> lines;
    for (int r : rows)
        lines.append(stmt_line(r));
    return lines;
}

// Lines with id 0 are skipped, so this can be shorter than selected_stmt_lines and the two must
// not be paired by index.
QVector<qint64> PageCore::selected_stmt_line_ids() const
{
    QVector<qint64> ids;
    for (const StatementLineRecord& line : selected_stmt_lines())
        if (line.id != 0)
            ids.append(line.id);
    return ids;
}

// A locked review gives 0 without looking at the selection, which hides the buttons and empties
// the label. With two usable lines selected the label reads "2 selected", the number in bold.
void PageCore::refresh_bulk_buttons()
{
    const qsizetype n = review_locked() ? 0 : selected_stmt_line_ids().size();
    for (QPushButton* b : bulk_buttons_)
        b->setVisible(n > 0);
    bulk_label->setText(n == 0 ? QString() : QStringLiteral("<b>%1</b> selected").arg(n));
}

void PageCore::apply_stmt_filter(const QString& text)
{
    // The filter goes first because rows it removes from view can change the selection that is
    // counted next.
    unmatched_stmt_table->records()->set_filter(text);
    refresh_bulk_buttons();
}

void PageCore::select_all_visible_stmt_rows() { select_shown_rows(unmatched_stmt_table); }

// ---------------------------------------------------------------- setup step

QHBoxLayout* PageCore::period_row(QLabel* label, int height)
{
    // Creates the two date editors as well as the row, so it must run before checked_period or
    // fill_period, which read them.
    auto* row = new QHBoxLayout;
    period_from_edit = new SmartDateEdit(default_period_start());
    period_to_edit = new SmartDateEdit(today());
    for (SmartDateEdit* e : {period_from_edit, period_to_edit}) {
        e->setDisplayFormat(date_format::qt_format());
        e->setFixedHeight(height);
    }
    row->addWidget(label);
    row->addWidget(period_from_edit);
    row->addWidget(new QLabel(QStringLiteral("\u2192")));
    row->addWidget(period_to_edit);
    row->addStretch();
    return row;
}

// Builds the file area of the setup card from top to bottom. The status line made here is written
// to by refuse_while_busy, import_failed, show_handoff and finalised, so it has to exist before
// any of them.
void PageCore::add_statement_drop(QVBoxLayout* card)
{
    drop_zone = new DropZone;
    card->addWidget(drop_zone);
    import_progress = new WorkProgress;
    card->addWidget(import_progress);
    status_lbl = new QLabel;
    // The style is passed as a function, not as a finished string, so the colour can be looked up
    // again when the theme changes.
    theme_follow::follow_theme(status_lbl, []() -> QString {
        return QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) + QStringLiteral("; font-size:11px;");
    });
    status_lbl->setWordWrap(true);
    card->addWidget(status_lbl);
    import_handoff_btn = new QPushButton(QStringLiteral("\u2B07  Import this statement"));
    import_handoff_btn->setObjectName(QStringLiteral("btn_primary"));
    // Shown by show_handoff, once there is a waiting file to import.
    import_handoff_btn->hide();
    card->addWidget(import_handoff_btn);
}

// Offers a file that was handed over without importing it: the path is kept and the import button
// appears. The detected text and the pick line go into rich text as they are, so names inside them
// must already be escaped; the file name is escaped here.
void PageCore::show_handoff(const QString& path, const QString& detected, const QString& pick)
{
    pending_file_path = path;
    // Rich text on purpose: the names from the file are escaped.
    QStringList lines{QStringLiteral("\U0001F4C4  Statement from the inbox: <b>") +
                      QFileInfo(path).fileName().toHtmlEscaped() + QStringLiteral("</b>")};
    if (!detected.isEmpty())
        lines << QStringLiteral("Detected: ") + detected;
    lines << pick;
    status_lbl->setTextFormat(Qt::RichText);
    status_lbl->setText(lines.join(QStringLiteral("<br>")));
    import_handoff_btn->show();
}

void PageCore::fill_period(const std::optional<QDate>& last_cleared)
{
    QDate start;
    // Three cases. With no last cleared date the period starts at the default; with a valid one it
    // starts the day after, so 31 March gives 1 April and no day is covered twice; with an invalid
    // one the editor keeps its present start. The end becomes today in each case.
    if (!last_cleared)
        start = default_period_start();
    else
        start = last_cleared->isValid() ? last_cleared->addDays(1) : period_from_edit->date();
    period_from_edit->setDate(start);
    period_to_edit->setDate(today());
}

// The warning is appended directly after the question mark, so it must bring its own leading space
// or line break.
QString PageCore::delete_question(const StatementFile& summary, const QString& warning)
{
    return QStringLiteral("Delete '") + summary.file_name + QStringLiteral("' (") + summary.period_from +
           QStringLiteral(" \u2192 ") + summary.period_to + QStringLiteral(")?") + warning;
}

// -------------------------------------------------------------- summary step

QWidget* PageCore::build_summary_page()
{
    const SummaryCard card = build_summary_card();
    take_summary_card(card);
    finalise_btn = write_button(card.finalise);
    guarded_connect(finalise_btn, &QPushButton::clicked, page_, [this] { on_finalise(); });
    return card.page;
}

// The summary opens only when the policy returns a statement; otherwise the user stays on the
// current step.
void PageCore::go_to_summary()
{
    // The statement's own ledger and period, read afresh.
    const std::optional<StatementRecord> s = review_policy_.statement();
    if (!s)
        return;
    show_summary(*s, review_policy_.figures(*s));
}

void PageCore::on_finalise()
{
    if (!current_statement_id || !may_edit(QStringLiteral("finalise a reconciliation")))
        return;
    // Copied because the question below lets events run while it is open: the statement that was
    // asked about is the one that gets finalised.
    const qint64 id = *current_statement_id;
    // The notes box is part of the summary page, which must be built before its text is read
    // further down.
    summary_step();
    if (!confirm_finalise_with_difference(id))
        return;
    const QString notes = summary_notes->toPlainText().trimmed();
    qint64 snapshot = 0;
    // On failure the statement stays open and the typed notes remain, so the user can try again.
    if (!attempt(QStringLiteral("Finalise failed"), [&] { snapshot = review_policy_.finalise(id, notes); }))
        return;
    finalised(snapshot);
}

// Keeps the card and also separate pointers to its widgets. Its back button asks review_step for
// the page, so it works even if the review has not been built yet.
void PageCore::take_summary_card(const SummaryCard& card)
{
    summary_card_ = card;
    summary_book = card.book;
    summary_stmt = card.statement;
    summary_diff = card.difference;
    summary_counts = card.counts;
    summary_notes = card.notes;
    guarded_connect(card.back, &QPushButton::clicked, page_, [this] { stack_pages->setCurrentWidget(review_step()); });
}

void PageCore::lock_review(const std::optional<QString>& finalised_at)
{
    // Stored first, because the checks and repaints below depend on it.
    finalised_at_ = finalised_at;
    // Each button may still be null: the steps are built separately, and the lock can be set
    // before the summary page exists.
    if (undo_auto_btn)
        undo_auto_btn->setVisible(!review_locked());
    if (finalise_btn)
        finalise_btn->setVisible(!review_locked());
    refresh_bulk_buttons();
    // The row buttons are painted, not real widgets, so a repaint is what makes them take on the
    // new enabled state.
    for (RecordTable* t : {matched_table, unmatched_stmt_table, unmatched_book_table, ignored_table})
        if (t)
            t->viewport()->update();
}

QString PageCore::review_summary_text(const QString& counts) const
{
    if (!review_locked())
        return counts;
    // The note on a line of its own, the counts under it.
    return QStringLiteral("  \U0001F512 Finalised on %1 \u2014 read-only: its matches stay as they were finalised.\n")
               .arg(date_format::local_time_text(*finalised_at_))
           + counts;
}

void PageCore::show_summary(const StatementRecord& s, const SummaryFigures& figures)
{
    summary_step();
    // Repeated from lock_review, which may have run before this page and its button were built.
    if (finalise_btn)
        finalise_btn->setVisible(!review_locked());
    show_balances(summary_card_, figures.balances, review_policy_.balances_with_sides);
    summary_counts->setText(open_counts_text(figures.open_lines, figures.open_book));
    // What the lists leave out is named where it makes the difference.
    const QString outside = figures.balances.differs()
                                ? outside_lines_text(review_policy_.outside(s), s.period_from, s.period_to)
                                : QString();
    summary_card_.outside->setText(outside);
    summary_card_.outside->setVisible(!outside.isEmpty());
    // Switched to last, so the page appears with its new figures already in place.
    stack_pages->setCurrentWidget(summary_page);
}

// Returns false only when the user declines. It returns true without asking when the balances
// agree, and also when the statement is missing or cannot be read, so that the finalise call
// itself reports the problem.
bool PageCore::confirm_finalise_with_difference(qint64 statement_id)
{
    std::optional<StatementRecord> s;
    SummaryFigures figures;
    QString outside;
    // A statement gone or unreadable meanwhile is the finalise's to say.
    try {
        s = review_policy_.stored(statement_id);
        if (!s)
            return true;
        figures = review_policy_.figures(*s);
        if (!figures.balances.differs())
            return true;
        outside = outside_lines_text(review_policy_.outside(*s), s->period_from, s->period_to);
    } catch (const std::exception&) {
        return true;
    }
    // In the books' terms, as the summary shows them.
    const reco_core::BalanceComparison& b = figures.balances;
    // The two balances are written as the summary writes them, with sides if the policy says so.
    // The difference is an amount without a side and always uses fmt_money.
    const auto money = [this](double v) { return review_policy_.balances_with_sides ? fmt_balance(v) : fmt_money(v); };
    const qsizetype open_lines = figures.open_lines, open_book = figures.open_book;
    // Reached only when the balances differ; the dereferenced closing balance and difference rely
    // on that.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Finalise with a difference?"),
                    QStringLiteral("The book balance (%1) differs from the statement's closing balance (%2) by %3.")
                        .arg(money(b.book), money(*b.statement), fmt_money(*b.difference())),
                    QMessageBox::NoButton, page_);
    box.setTextFormat(Qt::PlainText);
    set_plain_informative_text(
        box, open_counts_text(open_lines, open_book) + (outside.isEmpty() ? QString() : QStringLiteral("\n\n") + outside)
                 + QStringLiteral("\n\nA finalised reconciliation keeps its matches as they are: they cannot be "
                                  "undone afterwards. Finalise it with this difference?"));
    QPushButton* anyway = box.addButton(QStringLiteral("Finalise anyway"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter and Escape both land on Cancel, as a finalised statement cannot be undone; going on
    // takes a deliberate choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    return ask(box) == anyway;
}

void PageCore::finalised(qint64 snapshot)
{
    tell(QMessageBox::Information, QStringLiteral("Finalised"),
         QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snapshot));
    // The setup step's line still told what the import matched.
    std::optional<QString> at;
    // The snapshot is already saved, so a failure to read its time is not reported: the line below
    // just leaves out the "on" part.
    try {
        if (current_statement_id)
            at = review_policy_.finalised_at(*current_statement_id);
    } catch (const std::exception&) {
    }
    status_lbl->setTextFormat(Qt::PlainText);
    // The first call fills the time and both period dates in one pass, and the second puts the
    // snapshot id in the remaining place.
    status_lbl->setText(
        QStringLiteral("\U0001F512 Finalised%1: the statement of %2 \u2192 %3 (snapshot %4). Its matches stay as they "
                       "were finalised.")
            .arg(at ? QStringLiteral(" on ") + date_format::local_time_text(*at) : QString(),
                 date_format::format_iso(statement_from), date_format::format_iso(statement_to))
            .arg(snapshot));
    // Reset only now, since the finalised time above was read with this id. From here on_finalise
    // does nothing until a statement is opened again.
    current_statement_id.reset();
    refresh_history();
    stack_pages->setCurrentWidget(setup_page);
}

} // namespace reco_parts
