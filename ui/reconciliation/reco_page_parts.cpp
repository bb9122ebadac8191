/*
 * Builds the widgets, table contents, texts and question boxes that a reconciliation page is put
 * together from, as free functions that keep no state between calls beyond constant texts. A table
 * comes from one function and its rows from another, so the headings of the first and the column
 * order of the second have to agree. The summary card is built with placeholder texts and
 * unconnected buttons, and show_balances later fills and recolours its labels. The question boxes
 * go through a seam when the caller gives one, else they run modally, and they return the user's
 * choice without acting on it.
 */
#include "ui/reconciliation/reco_page_parts.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"
#include "ui/reconciliation/candidate_table.h"

#include <limits>

#include <QFrame>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelection>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace reco_parts {

namespace {

// These hold the part of a label's style that does not depend on the theme. The card's builder and
// show_balances share them, so recolouring a label keeps its font size.
const char* const DIFF_LOOK = "font-size:16px; font-weight:bold;";
const char* const BALANCE_LOOK = "font-size:14px;";
const char* const COUNTS_LOOK = "font-size:11px;";

// The theme colour is read at the time of the call and fixed in the returned text. A label styled
// with it keeps the old colour after a theme change until it is given a fresh look().
QString look(const char* theme_key, const char* rest)
{
    return QStringLiteral("color:") + theme::at(QString::fromLatin1(theme_key)) + QStringLiteral("; ") +
           QString::fromLatin1(rest);
}

// Plain text format keeps Qt from guessing that a text with angle brackets is rich text and
// rendering it as markup.
QLabel* plain_label(const QString& text, const char* theme_key, const char* rest)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(look(theme_key, rest));
    return l;
}

} // namespace

// None means cancelled, while an empty text accepted with OK comes back as an empty string, so a
// caller must test the two apart. With a seam set, no dialog opens and the parent is unused.
std::optional<QString> ask_text(const InputSeam& seam, QWidget* parent, const QString& title, const QString& label)
{
    if (seam)
        return seam(title, label);
    // getText returns an empty string on cancel too, so this flag is what separates a cancel from
    // an empty answer.
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

// The new box takes over both the bar's layout and the table, so the bar must not belong to
// another layout yet. The box itself has no parent until the caller places it.
QWidget* bar_tab(QHBoxLayout* bar, QWidget* table)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    bar->setContentsMargins(2, 2, 2, 2);
    v->addLayout(bar);
    v->addWidget(table);
    return box;
}

// The colours are those of the theme at the time of the call, so buttons need a newly made style
// after a theme change.
QString compact_button_style()
{
    return QStringLiteral("QPushButton { background:") + theme::at(QStringLiteral("bg_input")) +
           QStringLiteral("; border:1px solid ") + theme::at(QStringLiteral("border")) +
           QStringLiteral("; border-radius:5px; padding:0px 10px; font-size:11px; color:") +
           theme::at(QStringLiteral("text_primary")) +
           QStringLiteral("; min-height:0; } QPushButton:hover { border-color:") + theme::at(QStringLiteral("accent")) +
           QStringLiteral("; color:") + theme::at(QStringLiteral("accent")) +
           // Greyed as the program's other buttons are when the user may not use it.
           QStringLiteral("; } QPushButton:disabled { background:") + theme::at(QStringLiteral("bg_main")) +
           QStringLiteral("; color:") + theme::at(QStringLiteral("text_dim")) + QStringLiteral("; }");
}

// A width of 0 marks a column that stretches; other widths are starting pixels the user can drag.
RecordTable* review_table(const QStringList& headers, const QList<int>& widths, int row_height)
{
    auto* t = new RecordTable(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(row_height);
    QHeaderView* h = t->horizontalHeader();
    // Stops at the shorter of the two lists. With widths {90, 0} and three headings, column 0
    // starts at 90 pixels, column 1 stretches and column 2 keeps the header's default.
    for (int i = 0; i < widths.size() && i < headers.size(); ++i) {
        if (widths[i] == 0) {
            h->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(i, QHeaderView::Interactive);
            t->setColumnWidth(i, widths[i]);
        }
    }
    table_utils::make_sortable(t);
    return t;
}

// Replaces the selection with one range from the first cell to the last, so the selection model
// takes the rows in as a single change instead of one per row.
void select_shown_rows(RecordTable* table)
{
    table->clearSelection();
    // The old selection is already cleared here, so an empty table ends with nothing selected.
    // Going on would ask the model for row -1.
    if (table->row_count() == 0)
        return;
    const QItemSelection all(table->model()->index(0, 0),
                             table->model()->index(table->row_count() - 1, table->column_count() - 1));
    table->selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The rows are places in `lines`, and the lambdas capture `lines` by value, so they do not refer
// to the caller's variable. Date, sign and amount come first, then `fields` in the order given,
// which must follow the tab's headings: narration, reference and status for the unmatched
// statement lines, for example.
record_table::RowsOf<int> statement_line_rows(const ReviewLines<StatementLineRecord>& lines,
                                              std::initializer_list<LineText> fields, NarrationLook narration)
{
    using L = StatementLineRecord;
    // Each cell reads its line at its place: a table asks for the rows in view.
    record_table::RowsOf<int> rows(lines.places());
    // The readable test and the key go by place through `lines` itself, not through a line's
    // record, unlike the cells, which call at().
    rows.blank_unless([lines](int i) { return lines.readable(i); })
        .date([lines](int i) { return lines.at(i).txn_date; })
        .text([lines](int i) { return lines.at(i).sign; })
        .money([lines](int i) { return lines.at(i).amount; })
        .key([lines](int i) { return lines.id(i); });
    for (const LineText field : fields) {
        const auto text = [lines, field](int i) { return lines.at(i).*field; };
        // The look applies to the narration field alone, found by comparing member pointers.
        // Without a look the narration is added as ordinary text like the other fields.
        if (narration && field == &L::narration)
            rows.text(text, [lines, narration](int i) { return narration(lines.at(i).narration); });
        else
            rows.text(text);
    }
    return rows;
}

// The columns follow the Unmatched Book headings: date, voucher number, type, amount, narration.
// The last, empty heading gets no text from here.
record_table::RowsOf<int> book_entry_rows(const ReviewLines<OpenBookLine>& entries, NarrationLook narration)
{
    record_table::RowsOf<int> rows(entries.places());
    // The return type is spelled out because a lambda without it would return the entry by value
    // and copy a whole record for each cell.
    const auto at = [entries](int i) -> const OpenBookLine& { return entries.at(i); };
    rows.blank_unless([entries](int i) { return entries.readable(i); })
        .date([at](int i) { return at(i).voucher_date; })
        .text([at](int i) { return at(i).voucher_number; })
        .text([at](int i) { return at(i).voucher_type; });
    // The amount has to be added between the type and the narration to land under its heading, so
    // the chain is broken here and taken up again on what own_side_amount returns.
    reco_candidates::own_side_amount(rows, at).key([entries](int i) { return entries.id(i); });
    const auto text = [at](int i) { return at(i).narration; };
    if (narration)
        rows.text(text, [at, narration](int i) { return narration(at(i).narration); });
    else
        rows.text(text);
    return rows;
}

// The stack comes back empty for the caller to fill with its steps. Its stretch of 1 gives it the
// height left under the titles.
QStackedWidget* build_frame(QWidget* page, const QString& title, const QString& subtitle)
{
    QVBoxLayout* root = page_parts::titled_column(page, title, subtitle, 0);
    auto* stack = new QStackedWidget;
    root->addWidget(stack, 1);
    return stack;
}

// `third` is the heading of the column whose field import_rows takes as its own `third`, so a page
// must pass a matching pair.
RecordTable* imports_table(const QString& third, int row_height, std::initializer_list<int> widths)
{
    auto* t = new RecordTable({QStringLiteral("File"), QStringLiteral("Period"), third,
                               QStringLiteral("Lines (m / u / o)"), QStringLiteral("Status"), QString()});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setDefaultSectionSize(row_height);
    t->setMinimumHeight(120);
    QHeaderView* h = t->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    // The widths start at column 1, since File stretches over what is left. There are six columns,
    // so at most five widths may be given.
    int c = 1;
    for (const int w : widths) {
        h->setSectionResizeMode(c, QHeaderView::Interactive);
        t->setColumnWidth(c++, w);
    }
    table_utils::make_sortable(t);
    return t;
}

// `third` is a pointer to the member shown in the third column, which lets pages with different
// records behind that heading share these rows. `flag_open` colours the status of statements still
// in progress.
record_table::RowsOf<ImportedStatement> import_rows(const QVector<ImportedStatement>& imports,
                                                   QString ImportedStatement::*third, bool flag_open)
{
    using S = ImportedStatement;
    const auto finalised = [](const S& r) { return r.finalised != 0; };
    // Stays a default look when open statements are not flagged, so both states then look alike.
    // The colour is captured with the rows, which must be made again to follow a theme change.
    record_table::Look open_look;
    if (flag_open)
        open_look.colour = theme::at(QStringLiteral("warning"));
    record_table::RowsOf<S> rows(imports);
    rows.text([](const S& r) { return r.file_name; })
        .text([](const S& r) -> QString { return r.period_from + QStringLiteral("  \u2192  ") + r.period_to; })
        .text([third](const S& r) { return r.*third; })
        .text([](const S& r) {
            // A statement with 12 matched, 3 unmatched and 1 otherwise resolved line reads "12 / 3
            // / 1", in the order of the heading's m / u / o.
            return QStringLiteral("%1 / %2 / %3").arg(r.matched).arg(r.unmatched).arg(r.resolved_other);
        })
        .text([finalised](const S& r) { return finalised(r) ? QStringLiteral("Finalised") : QStringLiteral("In progress"); },
              [finalised, open_look](const S& r) { return finalised(r) ? record_table::Look{} : open_look; })
        .key([](const S& r) { return r.id; });
    return rows;
}

// With the whole header in stretch mode the columns share the width evenly and the user cannot
// drag them.
RecordTable* history_table(const QStringList& headers, int row_height, int min_height)
{
    auto* t = new RecordTable(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->verticalHeader()->setDefaultSectionSize(row_height);
    t->setMinimumHeight(min_height);
    table_utils::make_sortable(t);
    return t;
}

// The scroll area takes ownership of `body` and resizes it with the viewport, so the horizontal
// bar appears only once the body cannot shrink to the width available.
QScrollArea* scroll_step(QWidget* body)
{
    auto* scroll = new QScrollArea;
    wheel_guard::guard_wheel(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(body);
    return scroll;
}

// The page is returned without a parent, so the caller has to place it in a stack or layout that
// will own it. The other widgets hang under that page, and the pointers in the card are valid as
// long as it lives.
SummaryCard build_summary_card()
{
    SummaryCard c;
    c.page = new QWidget;
    auto* v = new QVBoxLayout(c.page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* top = new QHBoxLayout;
    c.back = new QPushButton(QStringLiteral("\u2190 Back to Review"));
    top->addWidget(c.back);
    top->addStretch();
    v->addLayout(top);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(28, 24, 28, 24);
    cv->setSpacing(14);
    // The amounts and the dash below are placeholders until show_balances writes the real figures.
    c.book = plain_label(QStringLiteral("Book balance: ") + fmt_money(0), "text_primary", BALANCE_LOOK);
    c.statement = plain_label(QStringLiteral("Statement balance: \u2014"), "text_primary", BALANCE_LOOK);
    c.difference = plain_label(QStringLiteral("Difference: ") + fmt_money(0), "accent", DIFF_LOOK);
    c.counts = plain_label(QString(), "text_secondary", COUNTS_LOOK);
    c.outside = plain_label(QString(), "warning", COUNTS_LOOK);
    c.outside->setWordWrap(true);
    // Hidden until there is something to say. show_balances recolours this label but neither fills
    // nor shows it, so whoever sets its text must also show it.
    c.outside->hide();
    for (QLabel* l : {c.book, c.statement, c.difference, c.counts, c.outside})
        cv->addWidget(l);
    c.notes = new QPlainTextEdit;
    c.notes->setPlaceholderText(QStringLiteral("Notes (optional)"));
    c.notes->setFixedHeight(80);
    cv->addWidget(c.notes);
    v->addWidget(card);

    auto* row = new QHBoxLayout;
    row->addStretch();
    c.finalise = new QPushButton(QStringLiteral("Finalise reconciliation"));
    c.finalise->setObjectName(QStringLiteral("btn_primary"));
    c.finalise->setFixedHeight(40);
    row->addWidget(c.finalise);
    v->addLayout(row);
    v->addStretch();
    return c;
}

// Works on a card that may still show an earlier statement, so each path sets both the text and
// the colour of the difference. `sides` changes how the balances are written, not how they are
// compared, and the difference itself is written as plain money.
void show_balances(const SummaryCard& card, const reco_core::BalanceComparison& balances, bool sides)
{
    const auto money = [sides](double v) { return sides ? fmt_balance(v) : fmt_money(v); };
    // In the theme of now: the card may have been built under the other.
    for (QLabel* l : {card.book, card.statement})
        l->setStyleSheet(look("text_primary", BALANCE_LOOK));
    card.counts->setStyleSheet(look("text_secondary", COUNTS_LOOK));
    card.outside->setStyleSheet(look("warning", COUNTS_LOOK));
    card.book->setText(QStringLiteral("Book balance: ") + money(balances.book));
    // The book balance is already set at this point and stays visible. Returning here also keeps
    // the code below from dereferencing a statement balance that is not there.
    if (!balances.statement) {
        // Nothing to compare with: never shown as reconciled.
        card.statement->setText(QStringLiteral("Statement balance: not detected from import"));
        card.difference->setText(QStringLiteral("Difference: not available (no closing balance on the statement)"));
        card.difference->setStyleSheet(look("warning", DIFF_LOOK));
        return;
    }
    QString stated = QStringLiteral("Statement balance: ") + money(*balances.statement);
    // A party's own statement writes its balance on its side of the account.
    if (sides && balances.written && to_cents(*balances.written) != to_cents(*balances.statement))
        stated = QStringLiteral("Statement balance: %1 in their books, %2 in ours")
                     .arg(fmt_balance(*balances.written), fmt_balance(*balances.statement));
    card.statement->setText(stated);
    // The one difference the summary shows and Finalise asks about.
    if (balances.differs()) {
        // The difference is optional, and dereferencing it relies on the statement balance having
        // been found present above.
        card.difference->setText(QStringLiteral("Difference: ") + fmt_money(*balances.difference()));
        card.difference->setStyleSheet(look("danger", DIFF_LOOK));
    } else {
        // Writes a fixed zero instead of the computed difference, so a remainder too small for
        // differs() to count does not show up beside the word reconciled.
        card.difference->setText(QStringLiteral("Difference: \u2713 ") + fmt_money(0) + QStringLiteral(" (reconciled)"));
        card.difference->setStyleSheet(look("success", DIFF_LOOK));
    }
}

// The lists are built once, on first use, and live until the program ends, so the returned
// reference may be kept. Their order is a contract with statement_line_rows and book_entry_rows:
// changing a heading's place means changing the column there too. The empty last heading stands
// over a column without a title.
const QStringList& review_headers(ReviewTab tab)
{
    static const QStringList matched{QStringLiteral("Date"), QStringLiteral("Sign"), QStringLiteral("Amount"),
                                     QStringLiteral("Voucher #"), QStringLiteral("Type"), QStringLiteral("Narration"),
                                     QString()};
    static const QStringList unmatched_statement{QStringLiteral("Date"), QStringLiteral("Sign"),
                                                 QStringLiteral("Amount"), QStringLiteral("Narration"),
                                                 QStringLiteral("Reference"), QStringLiteral("Status"), QString()};
    static const QStringList unmatched_book{QStringLiteral("Date"), QStringLiteral("Voucher #"), QStringLiteral("Type"),
                                            QStringLiteral("Amount"), QStringLiteral("Narration"), QString()};
    static const QStringList ignored{QStringLiteral("Date"), QStringLiteral("Sign"), QStringLiteral("Amount"),
                                     QStringLiteral("Narration"), QStringLiteral("Reference"), QStringLiteral("Note"),
                                     QString()};
    switch (tab) {
    case ReviewTab::Matched:
        return matched;
    case ReviewTab::UnmatchedStatement:
        return unmatched_statement;
    case ReviewTab::UnmatchedBook:
        return unmatched_book;
    // Leaves the switch for the return below, which gives the function a result on every path.
    // With no default case, a compiler can warn when a new tab is not handled here.
    case ReviewTab::Ignored:
        break;
    }
    return ignored;
}

// Gives the position of the first list that has rows, so the counts must be passed in tab order.
// Counts of 0, 5 and 2 give 1; when all are zero, or none are passed, the first tab is used.
int opening_tab(std::initializer_list<qsizetype> rows_per_tab)
{
    int index = 0;
    for (const qsizetype rows : rows_per_tab) {
        if (rows > 0)
            return index;
        ++index;
    }
    return 0;
}

record_table::RowsOf<ReconciliationRecord> history_rows(const QVector<ReconciliationRecord>& history)
{
    using H = ReconciliationRecord;
    // A statement without a closing balance reads "\u2014" and sorts below every amount.
    const auto stated = [](const H& r) {
        // Whether a closing exists is decided by statement_closing and not by the amount, so a
        // true closing of zero is shown as zero and not as a dash.
        return r.statement_closing ? std::optional<double>(r.statement_balance) : std::nullopt;
    };
    record_table::RowsOf<H> rows(history);
    rows.date([](const H& r) { return r.as_of_date; })
        .money([](const H& r) { return r.book_balance; })
        .number([stated](const H& r) { return stated(r).value_or(std::numeric_limits<double>::lowest()); },
                [stated](const H& r) {
                    const std::optional<double> closing = stated(r);
                    return closing ? fmt_money(*closing) : QStringLiteral("\u2014");
                })
        .key([](const H& r) { return r.id; });
    return rows;
}

// Takes counts instead of the lists, so a caller can pass sizes worked out from ids without
// reading the lines.
QString open_counts_text(qsizetype statement_lines, qsizetype book_entries)
{
    return QStringLiteral("Unmatched: %1 statement line(s) \u00B7 %2 ledger entr(ies)")
        .arg(statement_lines)
        .arg(book_entries);
}

// Returns an empty text when there are no such lines. The wording takes it for granted that there
// is a difference; no balance is checked here.
QString outside_lines_text(const OpenBookLines& lines, const QString& period_from, const QString& period_to)
{
    if (lines.isEmpty())
        return QString();
    constexpr qsizetype NAMED = 6;
    double total = 0.0;
    QStringList named;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const OpenBookLine& l = lines.at(i);
        // Debits count as positive: a debit of 500 and a credit of 200 on two lines give 500 and
        // -200, and a total of 300.
        const double net = round2(l.dr_amount - l.cr_amount);
        total += net;
        // Skips only the naming. The loop must run on, because the total in the text covers all
        // the lines: with eight lines, six are named, the text ends in "and 2 more", and the sum
        // is of eight.
        if (i >= NAMED)
            continue;
        QString row = l.voucher_number + QStringLiteral(" of ") + date_format::format_iso(l.voucher_date)
                      + QStringLiteral(" \u00B7 ") + fmt_money(net);
        if (!l.reference.trimmed().isEmpty())
            row += QStringLiteral(" \u00B7 Ref ") + l.reference.trimmed();
        named << row;
    }
    // The count fills %1 first, then the three texts fill %2 to %4 in a single call, so a percent
    // sign inside one of them is not taken for a place marker.
    QString text = QStringLiteral("Behind the difference: %1 ledger entr(ies) dated before %2 or cleared after %3 "
                                  "count in the book balance but are on none of this statement's lists (%4 in all):")
                       .arg(lines.size())
                       .arg(date_format::format_iso(period_from), date_format::format_iso(period_to),
                            fmt_money(round2(total)));
    // The named lines are added after the placeholders are filled, so a voucher number or
    // reference that contains something like "%1" stays as it was entered. The first bullet is
    // written here because join puts separators only between the rows.
    text += QStringLiteral("\n  \u2022 ") + named.join(QStringLiteral("\n  \u2022 "));
    if (lines.size() > NAMED)
        text += QStringLiteral("\n  \u2026 and %1 more").arg(lines.size() - NAMED);
    return text;
}

namespace {

// The button the seam, or the user when there is none, answered with.
QAbstractButton* recoparts_answer(QMessageBox& box, const AskSeam& ask)
{
    // The seam gets the finished box, buttons included, and must answer with one of those buttons
    // or null. The box is then not run.
    if (ask)
        return ask(box);
    box.exec();
    return box.clickedButton();
}

} // namespace

// There are three cases. A statement that is not a repeat can be opened; a finalised repeat can
// also only be opened; an unfinished repeat can be opened or replaced. Whatever is not a clear
// choice of one of these counts as Cancel.
PriorAnswer ask_about_prior(QWidget* parent, const AskSeam& ask, const PriorStatement& prior, const QString& message,
                            bool repeat)
{
    QMessageBox box(repeat ? QMessageBox::Warning : QMessageBox::Information,
                    repeat ? QStringLiteral("Statement imported already") : QStringLiteral("Imported before"), message,
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // Stays null unless the button is offered, which is what rules out a Replace answer for a
    // finalised or merely earlier statement.
    QPushButton* replace = nullptr;
    if (!repeat)
        box.setInformativeText(prior.finalised() ? QStringLiteral("Open it to look at what was finalised?")
                                                 : QStringLiteral("Open it to carry on where you left off?"));
    else if (prior.finalised())
        box.setInformativeText(QStringLiteral("A finalised statement is not replaced. Open it?"));
    else {
        box.setInformativeText(QStringLiteral("Replace it with this file (the work done on it is dropped), or open "
                                              "the one already imported?"));
        replace = box.addButton(QStringLiteral("Replace it"), QMessageBox::DestructiveRole);
    }
    QPushButton* open = box.addButton(QStringLiteral("Open it"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QAbstractButton* const answer = recoparts_answer(box, ask);
    // The null test on the answer matters: a box closed without a button gives null, which would
    // equal the null `replace` of the other cases and be taken as consent to drop the earlier
    // work.
    if (answer && answer == replace)
        return PriorAnswer::Replace;
    return answer && answer == open ? PriorAnswer::Open : PriorAnswer::Cancel;
}

// None means the user cancelled, and the caller must then leave the file unimported, as the box
// promises that nothing is stored before a choice.
std::optional<date_order::Order> ask_date_order(QWidget* parent, const AskSeam& ask,
                                                const date_order::ColumnOrder& order, const QString& message)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Day or month first?"), message, QMessageBox::NoButton,
                    parent);
    box.setTextFormat(Qt::PlainText);
    set_plain_informative_text(box,
                               QStringLiteral("Nothing is stored until you choose. How are this file's dates written?"));
    // The order passed in comes first and the opposite one second, so the first button is the
    // suggestion. A DayFirst suggestion gives DayFirst, then MonthFirst.
    const date_order::Order both[2] = {order.order, order.order == date_order::Order::DayFirst
                                                        ? date_order::Order::MonthFirst
                                                        : date_order::Order::DayFirst};
    QPushButton* buttons[2];
    for (int i = 0; i < 2; ++i) {
        // Only the first letter is raised, so "day first" would read "Day first". The words must
        // not be empty, as their first character is read directly.
        const QString words = date_order::order_words(both[i]);
        buttons[i] = box.addButton(QStringLiteral("%1%2 (%3)")
                                       .arg(words.at(0).toUpper(), words.mid(1),
                                            date_order::long_date(order.example.in(both[i]).value_or(QString()))),
                                   QMessageBox::AcceptRole);
    }
    // Pressing Enter therefore takes the order that was passed in.
    box.setDefaultButton(buttons[0]);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QAbstractButton* const answer = recoparts_answer(box, ask);
    for (int i = 0; i < 2; ++i) {
        // Buttons and orders share an index, so the button found gives its order. A null answer or
        // Cancel matches neither and falls through to none.
        if (answer && answer == buttons[i])
            return both[i];
    }
    return std::nullopt;
}

} // namespace reco_parts
