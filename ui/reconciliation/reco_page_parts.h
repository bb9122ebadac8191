#pragma once
// What the bank and ledger reconciliation pages share: the frame of their
// three steps, the cards and lists of the setup step, the review's row
// buttons and the summary card with its balance comparison.

#include "core/platform/database.h"
#include "core/platform/date_order.h"
#include "core/reconciliation/prior_statement.h"
#include "core/reconciliation/reco_records.h"
#include "core/reconciliation/reconciler_core.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"

#include <QMargins>

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QAbstractButton;
class QDialog;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace reco_parts {

// A one-line text question, through `seam` when given (tests): the text,
// or none when cancelled.
using InputSeam = std::function<std::optional<QString>(const QString& title, const QString& label)>;
std::optional<QString> ask_text(const InputSeam& seam, QWidget* parent, const QString& title, const QString& label);

// A review tab: `bar` (its buttons and filter) over `table`.
QWidget* bar_tab(QHBoxLayout* bar, QWidget* table);

// The style sheet of a 28 px row button in the review's look (the rows'
// painted buttons take it).
QString compact_button_style();

// One list of the review: the ids of its lines in order, each line read
// with the block of the list around it when a table first asks for it (the
// rows on screen), the whole list once many blocks have been (a sort, the
// filter). Copies share the lines read. GUI thread only, once handed over.
template <class R>
class ReviewLines {
public:
    // read(ids): the records with those ids, one per id in its order.
    using Read = std::function<QVector<R>(const QVector<qint64>& ids)>;

    ReviewLines() = default;
    ReviewLines(QVector<qint64> ids, Read read)
        : ids_(std::make_shared<const QVector<qint64>>(std::move(ids))),
          lines_(std::make_shared<record_table::RecordWindows<R>>(
              ids_->size(),
              [ids = ids_, read = std::move(read)](qint64 first, qint64 count) {
                  return read(ids->mid(first, count));
              },
              record_table::ReadFailure{}, BLOCK, WHOLE_AFTER))
    {
    }

    qsizetype size() const { return ids_ ? ids_->size() : 0; }
    bool isEmpty() const { return size() == 0; }
    // The id of the line at a place, without reading it.
    qint64 id(qsizetype place) const { return ids_->at(place); }
    // The line at a place; an empty one past the list.
    const R& at(qsizetype place) const
    {
        static const R none{};
        return lines_ ? lines_->at(place) : none;
    }
    // The first line, read now: throws when it cannot be read (the read's
    // own failure, where the lists are read).
    void read_first() const
    {
        if (lines_)
            (void)lines_->read_at(0);
    }
    // Whether the line at a place could be read (reading it now): one that
    // could not shows as a blank row.
    bool readable(qsizetype place) const { return !lines_ || lines_->readable(place); }
    // Who hears of a line that could not be read as a table asked for it;
    // copies share it.
    void tell_failures_to(const record_table::ReadFailure& failure) const
    {
        if (lines_)
            lines_->tell_failures_to(failure);
    }
    // The places 0..size-1, for a table's rows.
    QVector<int> places() const { return lines_ ? lines_->places() : QVector<int>(); }

private:
    // About a screenful a block, as the Bank Book's.
    static constexpr qint64 BLOCK = 64;
    static constexpr int WHOLE_AFTER = 25;
    std::shared_ptr<const QVector<qint64>> ids_;
    std::shared_ptr<record_table::RecordWindows<R>> lines_;
};

// The four lists of the review step, their order read together.
struct ReviewLists {
    ReviewLines<StatementLineRecord> matched;
    ReviewLines<StatementLineRecord> unmatched;
    ReviewLines<OpenBookLine> book;
    ReviewLines<StatementLineRecord> ignored;
};

// The lists of a stored statement for its own ledger and period, from
// either page's reconciler (its reads kept to read their lines later); the
// first block of each is read here, where a failure to read is the read's.
template <class Reconciler>
ReviewLists read_review_lists(const Reconciler& reco, const StatementRecord& statement)
{
    const auto by = std::make_shared<const reco_core::ReconcilerCore>(reco.review_reads());
    ReviewOrder order = by->review_order(statement.id, statement.ledger_id, statement.period_from,
                                         statement.period_to);
    const auto lines = [&by](QVector<qint64>& ids, ::ReviewList kind) {
        return reco_parts::ReviewLines<StatementLineRecord>(
            std::move(ids), [by, kind](const QVector<qint64>& some) { return by->statement_lines_by_id(kind, some); });
    };
    ReviewLists out;
    out.matched = lines(order.matched, ::ReviewList::Matched);
    out.unmatched = lines(order.open, ::ReviewList::Open);
    out.ignored = lines(order.ignored, ::ReviewList::Ignored);
    out.book = reco_parts::ReviewLines<OpenBookLine>(
        std::move(order.book), [by](const QVector<qint64>& some) { return by->book_lines_by_id(some); });
    out.matched.read_first();
    out.unmatched.read_first();
    out.book.read_first();
    out.ignored.read_first();
    return out;
}

// What a page's actions on the review's lines ask of it, on either page.
struct ActionsHost {
    // Refuses with a warning unless the user may change the books now.
    std::function<bool(const QString& what)> may_edit;
    std::function<std::optional<QString>(const QString& title, const QString& label)> input;
    std::function<bool(const QString& title, const QString& text)> confirm;
    // Runs one engine call; its failure shown under `failed`. True when it went through.
    std::function<bool(const QString& failed, const std::function<void()>& call)> attempt;
    std::function<int(QDialog& dialog)> run_dialog;
    std::function<std::optional<qint64>()> statement_id;
    std::function<std::optional<qint64>()> ledger;
    std::function<QString()> ledger_name;
    // The selected unmatched statement lines in display order, and their ids.
    std::function<QVector<StatementLineRecord>()> selected_lines;
    std::function<QVector<qint64>()> selected_ids;
    // Reads the statement's lists afresh.
    std::function<void()> refill;
};

// The review's tabs, in their order on both pages.
enum class ReviewTab { Matched, UnmatchedStatement, UnmatchedBook, Ignored };
// A review tab's column headers (the last, empty one holds the row
// buttons): the columns its rows (statement_line_rows, book_entry_rows)
// fill.
const QStringList& review_headers(ReviewTab tab);

// A review tab's table: read-only, whole rows selected, rows `row_height`
// high, columns at `widths` (0 stretches), sorted by a header click.
RecordTable* review_table(const QStringList& headers, const QList<int>& widths, int row_height);

// Selects every row a review table shows (the filter's hidden ones not).
void select_shown_rows(RecordTable* table);

// How a review tab shows a narration cell beyond its text; none: plainly.
using NarrationLook = record_table::Look (*)(const QString& narration);

// A text field of a statement line a review tab shows.
using LineText = QString StatementLineRecord::*;

// The rows of a review tab of statement lines, keyed by id: the date, sign
// and amount, then the text of each of `fields` (the narration, if among
// them, in `narration`'s look).
record_table::RowsOf<int> statement_line_rows(const ReviewLines<StatementLineRecord>& lines,
                                              std::initializer_list<LineText> fields, NarrationLook narration = nullptr);

// The rows of the Unmatched Book tab, keyed by id: the date, voucher number
// and type, the amount on the entry's own side ("Dr 250.00", sorted by its
// value) and the narration.
record_table::RowsOf<int> book_entry_rows(const ReviewLines<OpenBookLine>& entries, NarrationLook narration = nullptr);

// Lays the title and subtitle on `page` and returns the stack below them,
// where the page puts its steps.
QStackedWidget* build_frame(QWidget* page, const QString& title, const QString& subtitle);

// The setup step's list of imported statements: file, period, `third`
// (how it was read), line counts, status and a buttons column; the file
// stretches, the others start at `widths`.
RecordTable* imports_table(const QString& third, int row_height, std::initializer_list<int> widths);

// The rows of an imports list, keyed by id: the file, its period, the
// `third` field, the line counts and "Finalised" or "In progress" (in the
// warning colour when `flag_open`).
record_table::RowsOf<ImportedStatement> import_rows(const QVector<ImportedStatement>& imports,
                                                   QString ImportedStatement::*third, bool flag_open);

// The setup step's list of past reconciliations, its columns sharing the
// width.
RecordTable* history_table(const QStringList& headers, int row_height, int min_height);

// The setup step's `body` in a scroll area that guards the boxes from the
// wheel.
QScrollArea* scroll_step(QWidget* body);

struct SummaryCard {
    QWidget* page = nullptr;
    QPushButton* back = nullptr;
    QLabel* book = nullptr;
    QLabel* statement = nullptr;
    QLabel* difference = nullptr;
    QLabel* counts = nullptr;
    // The book lines outside the statement's lists behind a difference.
    QLabel* outside = nullptr;
    QPlainTextEdit* notes = nullptr;
    QPushButton* finalise = nullptr;
};

// The summary step: "← Back to Review", the balances card with its notes,
// and "Finalise reconciliation".
SummaryCard build_summary_card();

// What the summary step shows of a statement: its closing beside the books,
// and its open lines and entries.
struct SummaryFigures {
    reco_core::BalanceComparison balances;
    qsizetype open_lines = 0;
    qsizetype open_book = 0;
};

// The book balance beside the statement's closing, both in the books' terms;
// without a closing the difference is "not available", never "reconciled".
// With `sides` the balances show their sides, and the statement's closing
// as it was written too where the books read it on the other side.
void show_balances(const SummaryCard& card, const reco_core::BalanceComparison& balances, bool sides = false);

// The review tab a statement opens on, from the rows of its tabs in order
// (Matched, Unmatched Statement, Unmatched Book, Ignored): the first that
// has any, so a statement with nothing matched opens where its work is.
int opening_tab(std::initializer_list<qsizetype> rows_per_tab);

// The first columns of a history list over `history`: the date, the book
// balance and the statement's closing balance, or "—" (sorted below every
// amount) when the statement had none; each row keyed by its id.
record_table::RowsOf<ReconciliationRecord> history_rows(const QVector<ReconciliationRecord>& history);

// "Unmatched: N statement line(s) · M ledger entr(ies)"
QString open_counts_text(qsizetype statement_lines, qsizetype book_entries);

// The book lines that no list of the statement shows, named where a
// difference is explained: their count, their total (debit positive) and
// the first few; empty without any.
QString outside_lines_text(const OpenBookLines& lines, const QString& period_from, const QString& period_to);

// What the user makes of an import that met a statement already stored.
enum class PriorAnswer { Cancel, Open, Replace };
// Shows a built box modally; the clicked button, null when closed.
using AskSeam = std::function<QAbstractButton*(QMessageBox& box)>;
// Asks about the stored statement `message` names: the same file imported
// before (`repeat` false: open it?), or the same lines and period from
// another file (open it, or replace it while it is not finalised).
PriorAnswer ask_about_prior(QWidget* parent, const AskSeam& ask, const PriorStatement& prior, const QString& message,
                            bool repeat);

// Asks in which order a file's dates are to be read when nothing in it
// settles which: the order taken (the company's country's) first, each
// button naming the date an example reads as. None when cancelled.
std::optional<date_order::Order> ask_date_order(QWidget* parent, const AskSeam& ask,
                                                const date_order::ColumnOrder& order, const QString& message);

} // namespace reco_parts
