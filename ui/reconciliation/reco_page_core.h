#pragma once
// What the bank and ledger reconciliation pages hold and do alike: the
// company, the statement under review and its period, the widgets of the
// three steps they both have, the boxes they put up through the tests'
// seams, the steps of the setup that read the same, and the whole review
// and summary steps, whose differences each page gives as a ReviewPolicy.
// A second base beside the page's widget class.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/record_table_actions.h"
#include "ui/reconciliation/reco_page_parts.h"

#include <QDate>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class DropZone;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class SmartDateEdit;
class WorkProgress;

namespace reco_parts {

// Where a page asks and tells: tests script the answers.
struct PageSeams {
    std::function<QDate()> today;
    // Shows a built box modally; the clicked button, null when closed.
    std::function<QAbstractButton*(QMessageBox& box)> ask;
    // A one-line text question: the text, or none when cancelled.
    InputSeam input;
    // Runs one of the review's dialogs modally; its result code.
    std::function<int(QDialog& dialog)> run_dialog;
};

// What a page's review and summary steps have of their own: their look,
// the verbs behind their buttons (act_through takes them from either
// page's line actions) and the reads of its reconciler (read_through).
struct ReviewPolicy {
    // ---- look
    QString back_text;
    // Between the step's rows; the top row's spacing (-1: the style's) and
    // its two buttons' height (0: their own).
    int spacing = 8;
    int top_spacing = -1;
    int top_button_height = 0;
    std::function<RecordTable*(const QStringList& headers, const QList<int>& widths)> make_table;
    // The column widths of the Matched, Unmatched Statement, Unmatched Book
    // and Ignored tables.
    QList<int> widths[4];
    QString filter_placeholder;
    QString undo_tooltip;
    NarrationLook narration = nullptr;
    // The row buttons' look (empty: the program's buttons).
    QString row_style;
    // The Ignored rows' button.
    QString restore_text;
    // The Unmatched Statement rows' buttons, and their spacing.
    QVector<record_table::RowAction> line_actions;
    int line_actions_spacing = 6;
    // The page's own widgets: above the top row, and between it and the tabs.
    std::function<void(QVBoxLayout* step)> above_top;
    std::function<void(QVBoxLayout* step)> below_top;
    // Buttons of the statement bar before "Ignore selected", shown, as it
    // is, only while lines are selected.
    std::function<QVector<QPushButton*>()> selection_buttons;
    // After the lists are shown.
    std::function<void(const ReviewLists& lists)> shown;

    // ---- verbs
    std::function<void(qint64 statement_line)> unmatch;
    std::function<void(qint64 statement_line)> restore;
    std::function<void(qint64 voucher_line)> mark_cleared;
    std::function<void()> undo_auto;
    std::function<void()> bulk_ignore;

    // ---- reads
    // The stored statement under review, taken as the review's; none when
    // there is none, or (said, the review ended) when it is gone.
    std::function<std::optional<StatementRecord>()> statement;
    std::function<ReviewLists(const StatementRecord& statement)> read;
    std::function<std::optional<QString>(qint64 statement_id)> finalised_at;
    // The statement's closing beside the books at its end, and its open
    // lines and entries.
    std::function<SummaryFigures(const StatementRecord& statement)> figures;
    // The book lines in that balance that no list of the statement shows
    // (ReconcilerCore::book_lines_outside).
    std::function<OpenBookLines(const StatementRecord& statement)> outside;
    // The stored statement, read afresh without ending the review; none
    // when it is gone.
    std::function<std::optional<StatementRecord>(qint64 statement_id)> stored;
    std::function<qint64(qint64 statement_id, const QString& notes)> finalise;
    // The summary's balances with their sides, and the statement's as it
    // was written beside the books' reading of it (a party's); else signed.
    bool balances_with_sides = false;
};

class PageCore {
public:
    virtual ~PageCore() = default;

    // True while an import (or a bank feed pull) runs.
    bool busy() const { return busy_; }
    // Waits for the running job to end (tests, benchmark).
    void wait_idle() const;

    void import_failed(const QString& msg);

    // The review and summary steps, built on their first use: most visits
    // end on the setup step, and the page opens sooner without them.
    QWidget* review_step();
    QWidget* summary_step();

    // ---- shared state
    Database db;
    qint64 company_id = 0;
    AccountTree tree;
    std::optional<qint64> current_statement_id;
    // The statement's own period while one is under review.
    QString statement_from;
    QString statement_to;
    QString pending_file_path;

    // ---- frame and setup step
    QStackedWidget* stack_pages = nullptr;
    QWidget* setup_page = nullptr;
    QWidget* review_page = nullptr;
    QWidget* summary_page = nullptr;
    SmartDateEdit* period_from_edit = nullptr;
    SmartDateEdit* period_to_edit = nullptr;
    DropZone* drop_zone = nullptr;
    // How far the reading of a dropped statement has come.
    WorkProgress* import_progress = nullptr;
    QLabel* status_lbl = nullptr;
    QPushButton* import_handoff_btn = nullptr;
    RecordTable* imports_table = nullptr;
    // The statements the imports list shows.
    QVector<ImportedStatement> imports;
    RecordTable* history_table = nullptr;

    // ---- review step
    // The lines the four tables show.
    ReviewLists review_lists;
    QLabel* review_summary = nullptr;
    QTabWidget* tabs_tabs = nullptr;
    // Cells are worked out for the rows in view only: a refill of tens of
    // thousands of lines is one reset.
    RecordTable* matched_table = nullptr;
    RecordTable* unmatched_stmt_table = nullptr;
    RecordTable* unmatched_book_table = nullptr;
    RecordTable* ignored_table = nullptr;
    QLineEdit* stmt_filter = nullptr;
    QPushButton* select_all_btn = nullptr;
    QLabel* bulk_label = nullptr;
    QPushButton* bulk_ignore_btn = nullptr;
    QPushButton* undo_auto_btn = nullptr;

    // ---- summary step
    QLabel* summary_book = nullptr;
    QLabel* summary_stmt = nullptr;
    QLabel* summary_diff = nullptr;
    QLabel* summary_counts = nullptr;
    QPlainTextEdit* summary_notes = nullptr;
    QPushButton* finalise_btn = nullptr;
    SummaryCard summary_card_;

private:
    // ---- review step
    // Filters the Unmatched Statement tab; a row the filter hides leaves
    // the selection.
    void apply_stmt_filter(const QString& text);
public:
    void select_all_visible_stmt_rows();
private:
    // The bulk buttons and their caption after the selection changed.
    void refresh_bulk_buttons();
public:
    // Reads the statement's lists afresh and shows them; every review
    // action ends here.
    void populate_review();
    // The lists drawn into the tables, captions, summary and lock.
    void show_review(const ReviewLists& lists);
    // The tab the review opens a statement on, as its lists decide.
    int review_opening_tab() const;
    // The unmatched statement line on a shown row of its table.
    const StatementLineRecord& stmt_line(int view_row) const;
private:
    // The selected unmatched statement lines in display order, and their ids
    // (a line without one left out).
    QVector<StatementLineRecord> selected_stmt_lines() const;
public:
    QVector<qint64> selected_stmt_line_ids() const;

    // ---- summary step
    void go_to_summary();
    void on_finalise();

    // A finalised statement is reviewed read-only: its snapshot says what
    // was matched. While it is shown, the buttons that change its matches
    // are hidden and the row buttons greyed.
    bool review_locked() const { return finalised_at_.has_value(); }

protected:
    // The session's file, company, chart and acting user.
    PageCore(QWidget* page, const CompanySession& session, const PageSeams& seams);

    virtual QWidget* build_setup_page() = 0;
    // The title and subtitle over the stack of the three steps, and the
    // setup step in it.
    void build_steps(const QString& title, const QString& subtitle);
    // Called once a step is built late and put in the stack.
    virtual void step_built() {}

    QDate today() const;
    QDate default_period_start() const;
    QAbstractButton* ask(QMessageBox& box);
    void tell(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over = nullptr);
    bool confirm(const QString& title, const QString& text, QMessageBox::StandardButton def = QMessageBox::No);
    std::optional<QString> input(const QString& title, const QString& label);
    int run_dialog(QDialog& dialog);
    // Runs one engine call of a review action; its failure is shown in a
    // critical box titled `failed`. True when the call went through.
    bool attempt(const QString& failed, const std::function<void()>& call);
    // Refuses with a warning unless the acting user may change the books.
    bool may_change_books(const QString& what);
    // What the page refuses now: by default what the user may not do.
    virtual bool may_edit(const QString& what) { return may_change_books(what); }
    // A button that changes the books: enabled only for whom may, and
    // marked with WRITES for a page that greys its buttons again.
    QPushButton* write_button(QPushButton* button);
    static constexpr const char* WRITES = "reco_writes";
    // Row buttons of a review table that change the books, in its last
    // column: enabled only for whom may change them, in `style`'s look
    // (empty: the program's buttons).
    void write_actions(RecordTable* table, QVector<record_table::RowAction> actions, int spacing = 6,
                       const QString& style = compact_button_style());
    // While a job runs the status line says so; true then.
    bool refuse_while_busy();
    // The chosen period as ISO texts, or none after telling the user it is
    // reversed.
    std::optional<std::pair<QString, QString>> checked_period();

    // ---- setup step
    // The period row: `label`, then the two date boxes, `height` tall.
    QHBoxLayout* period_row(QLabel* label, int height);
    // The drop zone, its status line and the hand-off button, into `card`.
    void add_statement_drop(QVBoxLayout* card);
    // Says which file the document inbox handed over, what it `detected`
    // (escaped already) and what to `pick` before importing it.
    void show_handoff(const QString& path, const QString& detected, const QString& pick);
    // From the day after the last cleared date (the start box as it is when
    // that date does not read), from the year's start without one.
    void fill_period(const std::optional<QDate>& last_cleared);
    // "Delete 'file' (from → to)?" and `warning`.
    static QString delete_question(const StatementFile& summary, const QString& warning);

    // ---- review step
    // The parts of an actions host every page fills alike: the boxes, the
    // statement under review, the selection and the refill.
    void share_with(ActionsHost& host);
    // The row and bar buttons' verbs from `actions`, either page's
    // collaborator; `restore` brings back an ignored line.
    template <class Actions>
    void act_through(Actions* actions, void (Actions::*restore)(qint64))
    {
        review_policy_.unmatch = [actions](qint64 line) { actions->unmatch(line); };
        review_policy_.restore = [actions, restore](qint64 line) { (actions->*restore)(line); };
        review_policy_.mark_cleared = [actions](qint64 entry) { actions->mark_book_cleared(entry); };
        review_policy_.undo_auto = [actions] { actions->undo_auto_matches(); };
        review_policy_.bulk_ignore = [actions] { actions->bulk_ignore(); };
    }
    // The review's and summary's reads and finalising from `reco`, either
    // page's reconciler.
    template <class Reconciler>
    void read_through(Reconciler& reco)
    {
        review_policy_.read = [&reco](const StatementRecord& s) { return read_review_lists(reco, s); };
        review_policy_.finalised_at = [&reco](qint64 id) { return reco.statement_finalised_at(id); };
        review_policy_.figures = [&reco](const StatementRecord& s) {
            // The open lists counted from their ids, none of their lines read.
            const reco_core::ReconcilerCore reads = reco.review_reads();
            const ReviewOrder open = reads.review_order(s.id, s.ledger_id, s.period_from, s.period_to);
            return SummaryFigures{reads.compare_balances(s), open.open.size(), open.book.size()};
        };
        review_policy_.outside = [&reco](const StatementRecord& s) {
            return reco.review_reads().book_lines_outside(s.ledger_id, s.period_from, s.period_to);
        };
        review_policy_.stored = [&reco](qint64 id) { return reco.get_statement(id); };
        review_policy_.finalise = [&reco](qint64 id, const QString& notes) { return reco.finalise(id, notes); };
    }

    // Locks the review for a statement finalised at `finalised_at` (a UTC
    // stamp), or opens it for one in progress.
    void lock_review(const std::optional<QString>& finalised_at);
    // The review's summary line: `counts`, after what a lock means.
    QString review_summary_text(const QString& counts) const;

    // ---- summary step
    // Takes the card's labels as the page's; it goes back to the review.
    void take_summary_card(const SummaryCard& card);
    // The balances and the open counts, and the summary step shown.
    void show_summary(const StatementRecord& statement, const SummaryFigures& figures);
    // A statement whose closing does not agree with the books: says by how
    // much and what is behind it, and asks whether to finalise all the same.
    // True when there is no difference or the user finalises anyway.
    bool confirm_finalise_with_difference(qint64 statement_id);
    // The snapshot saved: said, the review ended, setup shown.
    void finalised(qint64 snapshot);
    virtual void refresh_history() = 0;

    // What the page's review and summary have of their own; set before they
    // are built.
    ReviewPolicy review_policy_;
    Actor actor_;
    bool busy_ = false;
    Job job_;
    std::optional<QString> finalised_at_; // the statement under review's snapshot

private:
    // `step`, built by `build` and put in the stack when it is not yet.
    QWidget* built_step(QWidget*& step, QWidget* (PageCore::*build)());
    QWidget* build_review_page();
    QWidget* build_summary_page();
    // The bulk buttons of the statement bar, "Ignore selected" last.
    QVector<QPushButton*> bulk_buttons_;
    // The statement the review last showed: its filter is kept over a refill.
    std::optional<qint64> reviewed_statement_;

    QWidget* page_;
    PageSeams core_seams_;
};

} // namespace reco_parts
