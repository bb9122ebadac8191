// The review and summary steps of the bank reconciliation page, as far as an
// import needs them: the statement's lists and counts, the balances, and
// finalising the reconciliation.

#include "ui/reconciliation/bank_reconciliation_page.h"

#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Makes an empty, read-only table that selects whole rows. Without NoEditTriggers a double click
// would let the user overwrite a cell on screen while the books stay as they are. The table has no
// parent until the caller adds it to a tab.
QTableWidget* bankreview_table(const QStringList& headers)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// A tile here is a plain label whose caption and count _populate_review writes as one text. The
// equal stretch of 1 gives the tiles in a row the same share of its width.
QLabel* bankreview_tile(QHBoxLayout* row)
{
    auto* l = new QLabel;
    l->setObjectName(QStringLiteral("card"));
    row->addWidget(l, 1);
    return l;
}

// Statement lines: date, narration, reference, amount with its side.
void bankreview_fill_lines(QTableWidget* t, const QVector<Row>& rows, bool with_voucher)
{
    // Sorting has to be off while rows are filled. Otherwise setting the item in the sorted column
    // could move the row at once, and the remaining setItem calls for the same i would land in a
    // different line.
    t->setSortingEnabled(false);
    // Adjusts the table to the new list: surplus rows go together with their items, and in rows
    // that stay setItem deletes the old item as it puts in the new one.
    t->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        t->setItem(i, 0, new table_utils::DateTableItem(r.text(u"txn_date")));
        t->setItem(i, 1, new QTableWidgetItem(r.text(u"narration")));
        t->setItem(i, 2, new QTableWidgetItem(r.text(u"reference")));
        // The plain amount is handed over beside the formatted text because text is no basis for
        // ordering amounts: compared as strings, "1,000" comes before "200".
        t->setItem(i, 3, new table_utils::NumericTableItem(fmt_money(r.real(u"amount")) + QLatin1Char(' ') + r.text(u"sign"),
                                              r.real(u"amount")));
        // Column 4 exists only in the table whose headings include Voucher, so with_voucher has to
        // agree with the headings given to bankreview_table.
        if (with_voucher)
            t->setItem(i, 4, new QTableWidgetItem(r.text(u"voucher_number")));
    }
    // Switching sorting on again sorts immediately by the header's current column. From here on a
    // table row no longer has to match the index in rows.
    t->setSortingEnabled(true);
}

} // namespace

// The theme colours are read now and written into the sheet as text, so the button keeps them
// until a new sheet is set. The min-height of 0 keeps a minimum height from a wider style sheet
// from overriding the fixed 28 pixels.
QPushButton* BankReconciliationPage::_compact_btn(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setFixedHeight(28);
    b->setStyleSheet(QStringLiteral("QPushButton { background:") + theme::at(QStringLiteral("bg_input")) +
                     QStringLiteral("; border:1px solid ") + theme::at(QStringLiteral("border")) +
                     QStringLiteral("; border-radius:5px; padding:0px 10px; font-size:11px; color:") +
                     theme::at(QStringLiteral("text_primary")) +
                     QStringLiteral("; min-height:0; } QPushButton:hover { border-color:") +
                     theme::at(QStringLiteral("accent")) + QStringLiteral("; color:") +
                     theme::at(QStringLiteral("accent")) + QStringLiteral("; }"));
    return b;
}

// Creates the widgets of the step and stores them in members, but loads nothing; _populate_review
// needs all of these members and must therefore run later.
QWidget* BankReconciliationPage::_build_review_page()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 8, 0, 0);
    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("\u2190 Setup"));
    auto* next = new QPushButton(QStringLiteral("Continue to Summary \u2192"));
    next->setObjectName(QStringLiteral("btn_primary"));
    top->addWidget(back);
    top->addStretch();
    top->addWidget(next);
    v->addLayout(top);
    _extract_banner = new QLabel;
    _extract_banner->setWordWrap(true);
    _extract_banner->hide();
    v->addWidget(_extract_banner);
    auto* tiles = new QHBoxLayout;
    _kpi_matched = bankreview_tile(tiles);
    _kpi_unmatched = bankreview_tile(tiles);
    _kpi_book = bankreview_tile(tiles);
    _kpi_ignored = bankreview_tile(tiles);
    v->addLayout(tiles);
    _review_summary = new QLabel;
    v->addWidget(_review_summary);
    auto* bulk = new QHBoxLayout;
    _stmt_filter = new QLineEdit;
    _stmt_filter->setPlaceholderText(QStringLiteral("Filter statement lines\u2026"));
    _select_all_visible_btn = _compact_btn(QStringLiteral("Select all visible"));
    _bulk_label = new QLabel;
    _bulk_voucher_btn = _compact_btn(QStringLiteral("Create vouchers"));
    _bulk_ignore_btn = _compact_btn(QStringLiteral("Ignore selected"));
    _undo_auto_btn = _compact_btn(QStringLiteral("Undo auto-match"));
    // The list type is spelled out because the widgets are of different classes, and a bare braced
    // list would give the loop no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{_stmt_filter, _select_all_visible_btn, _bulk_label,
                                                      _bulk_voucher_btn, _bulk_ignore_btn, _undo_auto_btn})
        bulk->addWidget(w);
    v->addLayout(bulk);
    // bankreview_fill_lines writes by column number, so this order is binding: date 0, narration
    // 1, reference 2, amount 3. The matched table appends Voucher as column 4.
    const QStringList line_cols{QStringLiteral("Date"), QStringLiteral("Narration"), QStringLiteral("Reference"),
                                QStringLiteral("Amount")};
    _matched_table = bankreview_table(line_cols + QStringList{QStringLiteral("Voucher")});
    _unmatched_stmt_table = bankreview_table(line_cols);
    _unmatched_book_table = bankreview_table({QStringLiteral("Date"), QStringLiteral("Voucher"),
                                              QStringLiteral("Narration"), QStringLiteral("Debit"),
                                              QStringLiteral("Credit")});
    _ignored_table = bankreview_table(line_cols);
    _tabs = new QTabWidget;
    _tabs->addTab(_matched_table, QStringLiteral("Matched"));
    _tabs->addTab(_unmatched_stmt_table, QStringLiteral("Unmatched Statement"));
    _tabs->addTab(_unmatched_book_table, QStringLiteral("Unmatched Book"));
    _tabs->addTab(_ignored_table, QStringLiteral("Ignored"));
    v->addWidget(_tabs, 1);
    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_setup_page); });
    guarded_connect(next, &QPushButton::clicked, this, [this] { _go_to_summary(); });
    return page;
}

// Refills all four tables and the tiles from the reconciler. Both ids are required: the
// statement's lines are found by statement, the open book entries by bank ledger and period. If
// either is missing the method leaves the display as it is, since reading an empty optional would
// be undefined behaviour.
void BankReconciliationPage::_populate_review()
{
    if (!_statement_id || !_bank_ledger_id)
        return;
    // All four lists are read before the first table is touched, so an exception from the
    // reconciler leaves the previous display complete instead of half replaced.
    const QVector<Row> matched = reconciler.matched_lines(*_statement_id);
    const QVector<Row> unmatched = reconciler.unmatched_statement_lines(*_statement_id);
    const QVector<Row> ignored = reconciler.ignored_statement_lines(*_statement_id);
    const QVector<Row> book = reconciler.unmatched_book_lines(*_bank_ledger_id, _period_from, _period_to);
    bankreview_fill_lines(_matched_table, matched, true);
    bankreview_fill_lines(_unmatched_stmt_table, unmatched, false);
    bankreview_fill_lines(_ignored_table, ignored, false);
    // Book entries have debit and credit in separate columns and so cannot go through
    // bankreview_fill_lines, but the same rule holds: no sorting until the last cell is set.
    _unmatched_book_table->setSortingEnabled(false);
    _unmatched_book_table->setRowCount(int(book.size()));
    for (int i = 0; i < book.size(); ++i) {
        const Row& r = book[i];
        _unmatched_book_table->setItem(i, 0, new table_utils::DateTableItem(r.text(u"voucher_date")));
        _unmatched_book_table->setItem(i, 1, new QTableWidgetItem(r.text(u"voucher_number")));
        _unmatched_book_table->setItem(i, 2, new QTableWidgetItem(r.text(u"narration")));
        _unmatched_book_table->setItem(i, 3, new table_utils::NumericTableItem(fmt_money(r.real(u"dr_amount")), r.real(u"dr_amount")));
        _unmatched_book_table->setItem(i, 4, new table_utils::NumericTableItem(fmt_money(r.real(u"cr_amount")), r.real(u"cr_amount")));
    }
    _unmatched_book_table->setSortingEnabled(true);
    _kpi_matched->setText(QStringLiteral("Matched\n%1").arg(matched.size()));
    _kpi_unmatched->setText(QStringLiteral("Unmatched statement\n%1").arg(unmatched.size()));
    _kpi_book->setText(QStringLiteral("Unmatched book\n%1").arg(book.size()));
    _kpi_ignored->setText(QStringLiteral("Ignored\n%1").arg(ignored.size()));
    _review_summary->setText(_period_from + QStringLiteral(" \u2192 ") + _period_to);
}

// The balances created here are placeholders; _go_to_summary replaces them before it shows the
// page.
QWidget* BankReconciliationPage::_build_summary_page()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    _summary_book = new QLabel(QStringLiteral("Book balance: ") + fmt_money(0));
    _summary_stmt = new QLabel(QStringLiteral("Statement balance: \u2014"));
    _summary_diff = new QLabel(QStringLiteral("Difference: ") + fmt_money(0));
    _summary_counts = new QLabel;
    _summary_notes = new QPlainTextEdit;
    _summary_notes->setPlaceholderText(QStringLiteral("Notes (optional)"));
    for (QWidget* w : std::initializer_list<QWidget*>{_summary_book, _summary_stmt, _summary_diff, _summary_counts,
                                                      _summary_notes})
        v->addWidget(w);
    auto* row = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("\u2190 Back to Review"));
    auto* fin = new QPushButton(QStringLiteral("Finalise reconciliation"));
    fin->setObjectName(QStringLiteral("btn_primary"));
    row->addWidget(back);
    row->addStretch();
    row->addWidget(fin);
    v->addLayout(row);
    v->addStretch();
    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_review_page); });
    guarded_connect(fin, &QPushButton::clicked, this, [this] { _on_finalise(); });
    return page;
}

// Computes the summary afresh on each visit, so matches made since the last one are counted. The
// page is switched last: if a read throws, the user stays on the review step.
void BankReconciliationPage::_go_to_summary()
{
    if (!_statement_id || !_bank_ledger_id)
        return;
    const double book = reconciler._book_balance(*_bank_ledger_id, _period_to);
    const std::optional<Row> s = reconciler.get_statement(*_statement_id);
    // A closing balance that was never recorded is not the same as one of zero: the first is shown
    // as a dash, the second as an amount. The test also guards the next line, which may read s
    // only when it holds a row.
    const bool has_closing = s && !s->is_null(u"statement_closing");
    const double closing = has_closing ? s->real(u"statement_closing") : 0.0;
    _summary_book->setText(QStringLiteral("Book balance: ") + fmt_money(book));
    _summary_stmt->setText(QStringLiteral("Statement balance: ") +
                           (has_closing ? fmt_money(closing) : QStringLiteral("\u2014")));
    // The difference is book minus statement: a book balance of 10,500 against a closing balance
    // of 10,000 gives 500, and a negative figure means the statement shows more than the books.
    _summary_diff->setText(QStringLiteral("Difference: ") + fmt_money(has_closing ? book - closing : 0.0));
    _summary_counts->setText(QStringLiteral("%1 unmatched statement line(s) \u00B7 %2 unmatched book entr(ies)")
                                 .arg(reconciler.unmatched_statement_lines(*_statement_id).size())
                                 .arg(reconciler.unmatched_book_lines(*_bank_ledger_id, _period_from, _period_to)
                                          .size()));
    _stack->setCurrentWidget(_summary_page);
}

// Saves the reconciliation as a snapshot and ends the work on this statement. Both failure paths
// return before anything on the page is reset, so the statement and the typed notes are still
// there for another try.
void BankReconciliationPage::_on_finalise()
{
    if (!_statement_id || !may_edit(QStringLiteral("finalise a reconciliation")))
        return;
    qint64 snapshot = 0;
    try {
        snapshot = reconciler.finalise(*_statement_id, actor_, _summary_notes->toPlainText().trimmed());
    } catch (const UserError& e) {
        // UserError is caught ahead of std::exception because handlers are tried in order, and its
        // message is already a QString, while what() gives bytes that have to be decoded as UTF-8.
        tell(QMessageBox::Critical, QStringLiteral("Finalise failed"), e.message());
        return;
    } catch (const std::exception& e) {
        tell(QMessageBox::Critical, QStringLiteral("Finalise failed"), QString::fromUtf8(e.what()));
        return;
    }
    tell(QMessageBox::Information, QStringLiteral("Finalised"),
         QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snapshot));
    // With the id cleared, _populate_review, _go_to_summary and this method all return at once, so
    // the same statement cannot be finalised a second time from here.
    _statement_id.reset();
    _refresh_history();
    _stack->setCurrentWidget(_setup_page);
}
