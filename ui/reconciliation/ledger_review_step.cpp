// The review step of the ledger reconciliation page: four tabs refilled from
// the engine after every change, the statement-line filter and selection,
// and the line actions that need no search.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <set>

namespace {

// The colour is looked up in the theme at the moment of the call, so the label that takes this
// string keeps that colour until it is styled again.
QString ledgerreview_dim_style()
{
    return QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) + QStringLiteral("; font-size:11px;");
}

// A narration cell, whole in its tooltip: the column is what gives way when
// the window is narrow. Escaped, as a tooltip reads markup.
record_table::Look ledgerreview_narration(const QString& text)
{
    // An empty narration returns the default look, with no tooltip at all; wrapping it anyway
    // would give the cell a bubble with nothing in it. The paragraph element makes Qt read the
    // tooltip as rich text, which wraps a long narration over several lines.
    record_table::Look look;
    if (!text.isEmpty())
        look.tooltip = QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    return look;
}

} // namespace

// Creates the widgets and their connections but loads no rows: the tables stay empty until
// _populate_review fills them. It goes through the members that hold the tables, the filter and
// the summary label, so this has to run before them; review_step is called there for that reason.
QWidget* LedgerReconciliationPage::_build_review_page()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("\u2190 Back to Setup"));
    _review_summary = new QLabel;
    _review_summary->setStyleSheet(ledgerreview_dim_style());
    auto* next = new QPushButton(QStringLiteral("Continue to Summary \u2192"));
    next->setObjectName(QStringLiteral("btn_primary"));
    top->addWidget(back);
    top->addWidget(_review_summary, 1);
    top->addWidget(next);
    v->addLayout(top);

    _tabs = new QTabWidget;
    // Widths follow the header order, and the 0 stands at the narration, the column that gives
    // way. In this tab the voucher number, voucher type and narration fill columns 3, 4 and 5, so
    // the 0 is the sixth entry; in the two other statement-line tabs the narration comes first of
    // the three and the 0 is the fourth. A change in the order of the fields in _populate_review
    // needs the same change here.
    _matched_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::Matched),
                                 {110, 60, 120, 130, 90, 0, 110});
    _unmatched_stmt_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::UnmatchedStatement),
                                        {110, 60, 120, 0, 130, 110, 380});
    // Several lines can be selected here because "Ignore selected" works on the whole selection.
    _unmatched_stmt_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _unmatched_book_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::UnmatchedBook),
                                        {110, 130, 90, 130, 0, 140});
    _ignored_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::Ignored),
                                 {110, 60, 120, 0, 130, 200, 110});

    auto* matched_bar = new QHBoxLayout;
    _undo_auto_btn = write_btn(new QPushButton(QStringLiteral("Undo all auto-matches")));
    _undo_auto_btn->setFixedHeight(28);
    _undo_auto_btn->setToolTip(QStringLiteral("Reverts every auto-matched row on this statement back to Unmatched. "
                                              "Manual matches and created vouchers are kept."));
    matched_bar->addStretch(1);
    matched_bar->addWidget(_undo_auto_btn);

    auto* stmt_bar = new QHBoxLayout;
    stmt_bar->setSpacing(6);
    _stmt_filter = new QLineEdit;
    _stmt_filter->setPlaceholderText(QStringLiteral("\U0001F50D Filter narration / reference\u2026"));
    _stmt_filter->setFixedHeight(28);
    _stmt_filter->setClearButtonEnabled(true);
    _select_all_btn = new QPushButton(QStringLiteral("Select all visible"));
    _select_all_btn->setFixedHeight(28);
    _bulk_label = new QLabel;
    _bulk_label->setStyleSheet(ledgerreview_dim_style());
    // Rich text, because _refresh_bulk_buttons writes the count in bold.
    _bulk_label->setTextFormat(Qt::RichText);
    _bulk_ignore_btn = write_btn(new QPushButton(QStringLiteral("Ignore selected")));
    _bulk_ignore_btn->setFixedHeight(28);
    // Hidden from the start, as nothing is selected yet; _refresh_bulk_buttons shows it once a
    // selected line has an id.
    _bulk_ignore_btn->hide();
    stmt_bar->addWidget(_stmt_filter, 3);
    stmt_bar->addWidget(_select_all_btn);
    stmt_bar->addWidget(_bulk_label);
    stmt_bar->addWidget(_bulk_ignore_btn);

    // Row buttons: painted by the tables, each acting on its row's line.
    write_actions(_matched_table, {{QStringLiteral("Unmatch"), {}, [this](int i, const QPoint&) {
                                        // The row number is an index into _matched_rows, the list
                                        // the table was filled from. The other tabs do the same
                                        // with their own list, so a list and its table must be
                                        // replaced together, as _populate_review does.
                                        _on_unmatch(_matched_rows.at(i).id);
                                    }}});
    // These handlers are given a copy of the record. They take it by reference, and a successful
    // action refills the page and replaces _open_rows, so a reference into that list would not
    // outlive the refill.
    write_actions(
        _unmatched_stmt_table,
        {{QStringLiteral("Add voucher"), {}, [this](int i, const QPoint&) { _on_create_voucher(StatementLineRecord(_open_rows.at(i))); }},
         {QStringLiteral("Find candidate"), {}, [this](int i, const QPoint&) { _on_find_candidate(StatementLineRecord(_open_rows.at(i))); }},
         {QStringLiteral("Split match"),
          QStringLiteral("Match this statement line to several book entries that together total its amount."),
          [this](int i, const QPoint&) { _on_split_match(StatementLineRecord(_open_rows.at(i))); }},
         {QStringLiteral("Ignore"), {}, [this](int i, const QPoint&) { _on_ignore(StatementLineRecord(_open_rows.at(i))); }}},
        4);
    write_actions(_unmatched_book_table, {{QStringLiteral("Mark cleared"), {}, [this](int i, const QPoint&) {
                                               _on_mark_book_cleared(_book_rows.at(i).id);
                                           }}});
    write_actions(_ignored_table, {{QStringLiteral("Restore"), {}, [this](int i, const QPoint&) {
                                        _on_restore_ignored(_ignored_rows.at(i).id);
                                    }}});
    // Columns count from 0: 3 is the narration and 4 the reference, the two the placeholder
    // promises. The match status in column 5 is not searched.
    _unmatched_stmt_table->records()->set_filter_columns({3, 4});

    _tabs->addTab(reco_parts::bar_tab(matched_bar, _matched_table), QStringLiteral("Matched"));
    _tabs->addTab(reco_parts::bar_tab(stmt_bar, _unmatched_stmt_table), QStringLiteral("Unmatched Statement"));
    _tabs->addTab(_unmatched_book_table, QStringLiteral("Unmatched Book"));
    _tabs->addTab(_ignored_table, QStringLiteral("Ignored"));
    v->addWidget(_tabs, 1);

    // Going back changes the visible page and nothing else; the statement under review stays open.
    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_setup_page); });
    guarded_connect(next, &QPushButton::clicked, this, [this] { _go_to_summary(); });
    guarded_connect(_undo_auto_btn, &QPushButton::clicked, this, [this] { _on_undo_auto_matches(); });
    guarded_connect(_bulk_ignore_btn, &QPushButton::clicked, this, [this] { _on_bulk_ignore(); });
    connect_stmt_selection(_select_all_btn);
    return page;
}

// ------------------------------------------------------------------ filter and selection

QVector<qint64> LedgerReconciliationPage::_selected_stmt_line_ids() const
{
    // The selection model gives rows in no promised order. The set sorts them and drops
    // duplicates, so the ids come out from top to bottom: rows 7, 2 and 5 selected in that order
    // are read as 2, 5, 7.
    std::set<int> rows;
    for (const QModelIndex& i : _unmatched_stmt_table->selectionModel()->selectedRows())
        rows.insert(i.row());
    QVector<qint64> ids;
    for (int r : rows) {
        // The id is read from the table's own model, under the user role of the first column, so
        // the row number needs no translation into an index of _open_rows.
        const QVariant id = _unmatched_stmt_table->model()->index(r, 0).data(Qt::UserRole);
        // A row without an id, or with id 0, stands for no stored line and is left out, so the
        // count shown can be lower than the number of selected rows.
        if (id.isNull() || id.toLongLong() == 0)
            continue;
        ids.append(id.toLongLong());
    }
    return ids;
}

// A locked review counts as nothing selected: the button hides and the label empties even while
// rows are still highlighted. The count is of usable ids, the same list _on_bulk_ignore will work
// on.
void LedgerReconciliationPage::_refresh_bulk_buttons()
{
    const qsizetype n = review_locked() ? 0 : _selected_stmt_line_ids().size();
    _bulk_ignore_btn->setVisible(n > 0);
    _bulk_label->setText(n > 0 ? QStringLiteral("<b>%1</b> selected").arg(n) : QString());
}

// The history is reloaded in any case, the review only while a statement is open.
void LedgerReconciliationPage::refresh()
{
    _refresh_history();
    if (_statement_id)
        _populate_review();
}

// ------------------------------------------------------------------ the tabs

void LedgerReconciliationPage::_populate_review()
{
    // Must come first: it makes sure the review page is built, and the tables, filter and labels
    // used below exist only after that.
    review_step();
    // The statement decides the review: its period and sign mode as stored.
    if (!take_statement(true))
        return;
    // Read only after take_statement has succeeded; on failure the method has already returned and
    // the tables keep their former rows.
    const qint64 statement = *_statement_id;
    // The lists are kept in members, not just handed to the tables, because the row buttons look
    // up the clicked line in them.
    _matched_rows = reconciler.matched_lines(statement);
    _matched_table->show_rows(reco_parts::statement_line_rows(
        _matched_rows, {&StatementLineRecord::voucher_number, &StatementLineRecord::voucher_type, &StatementLineRecord::narration}, &ledgerreview_narration));
    _open_rows = reconciler.unmatched_statement_lines(statement);
    _unmatched_stmt_table->show_rows(reco_parts::statement_line_rows(
        _open_rows, {&StatementLineRecord::narration, &StatementLineRecord::reference, &StatementLineRecord::match_status}, &ledgerreview_narration));
    // Book entries belong to no statement, so they are fetched by ledger and period instead of by
    // statement id.
    _book_rows = reconciler.unmatched_book_lines(*_ledger_id, _period_from, _period_to);
    _unmatched_book_table->show_rows(reco_parts::book_entry_rows(_book_rows, &ledgerreview_narration));
    _ignored_rows = reconciler.ignored_statement_lines(statement);
    _ignored_table->show_rows(
        reco_parts::statement_line_rows(_ignored_rows,
                                        {&StatementLineRecord::narration, &StatementLineRecord::reference,
                                         &StatementLineRecord::notes},
                                        &ledgerreview_narration));

    // After the tables: the lock reads the selection of the rows shown.
    lock_review(reconciler.statement_finalised_at(statement));
    // The counts are the sizes of the full lists, so a filter typed in the statement tab does not
    // change them. Lists of 12, 3, 4 and 1 rows read as 12 matched, 3 stmt unmatched, 4 book
    // unmatched and 1 ignored.
    _review_summary->setText(review_summary_text(QStringLiteral("  \u2713 %1 matched   |   \u26A0 %2 stmt unmatched   |   "
                                                                "\u26A0 %3 book unmatched   |   \u2298 %4 ignored")
                                                     .arg(_matched_rows.size())
                                                     .arg(_open_rows.size())
                                                     .arg(_book_rows.size())
                                                     .arg(_ignored_rows.size())));
    // The words still in the filter box are applied again to the new rows, so an action on one
    // line does not lose the user's filter. The bulk buttons come last, since the refill and the
    // filter can both change what is selected.
    _apply_stmt_filter(_stmt_filter->text());
    _refresh_bulk_buttons();
}

// ------------------------------------------------------------------ line actions

void LedgerReconciliationPage::_on_unmatch(qint64 sl_id)
{
    // The line actions share this order: permission first, then any question, then the engine call
    // inside attempt. The refill follows only on success; after a failure the tables are left as
    // they were.
    if (!may_edit(QStringLiteral("unmatch a statement line")))
        return;
    if (attempt(QStringLiteral("Unmatch failed"), [&] { reconciler.unmatch(sl_id, actor_); }))
        _populate_review();
}

// Cancelling the note gives no value and stops the action, while an empty note is a valid answer
// and the line is ignored without a remark.
void LedgerReconciliationPage::_on_ignore(const StatementLineRecord& stmt_line)
{
    if (!may_edit(QStringLiteral("ignore a statement line")))
        return;
    const std::optional<QString> note =
        input(QStringLiteral("Ignore line"), QStringLiteral("Optional note (e.g. 'duplicate', 'their bank charge'):"));
    if (!note)
        return;
    if (attempt(QStringLiteral("Ignore failed"),
                [&] { reconciler.mark_ignored(stmt_line.id, actor_, *note); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_bulk_ignore()
{
    // The ids are taken once, before the question, so the number named in the prompt and the lines
    // that are ignored come from the same selection.
    const QVector<qint64> ids = _selected_stmt_line_ids();
    if (ids.isEmpty() || !may_edit(QStringLiteral("ignore statement lines")))
        return;
    const std::optional<QString> note =
        input(QStringLiteral("Ignore selected lines"),
              QStringLiteral("Optional note applied to all %1 line(s) (e.g. 'their bank charges'):").arg(ids.size()));
    if (!note)
        return;
    // Filled in by the engine through the lambda's reference. The closing message reports this
    // number, not the size of the selection.
    int changed = 0;
    if (!attempt(QStringLiteral("Bulk ignore failed"), [&] { changed = reconciler.bulk_ignore(ids, *note, actor_); }))
        return;
    // Refilled before the message, so the tables behind the box already show the result.
    _populate_review();
    tell(QMessageBox::Information, QStringLiteral("Lines ignored"),
         QStringLiteral("Ignored %1 statement line(s).").arg(changed));
}

void LedgerReconciliationPage::_on_restore_ignored(qint64 sl_id)
{
    if (!may_edit(QStringLiteral("restore a statement line")))
        return;
    if (attempt(QStringLiteral("Restore failed"), [&] { reconciler.restore_ignored(sl_id, actor_); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_mark_book_cleared(qint64 vl_id)
{
    // An open statement is needed because its period end becomes the clearing date. The id passed
    // in is that of a book entry, not of a statement line.
    if (!_statement_id || !may_edit(QStringLiteral("clear a book entry")))
        return;
    // Cleared at the statement's own end, whatever the editors show now.
    if (attempt(QStringLiteral("Mark cleared failed"),
                [&] { reconciler.mark_book_line_cleared(vl_id, _period_to, actor_); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_undo_auto_matches()
{
    if (!_statement_id || !may_edit(QStringLiteral("undo automatic matches")))
        return;
    // The question comes after the permission check, so nobody is asked to confirm something they
    // may not do.
    if (!confirm(QStringLiteral("Undo auto-matches?"),
                 QStringLiteral("Revert every auto-matched row on this statement back to Unmatched? Manual matches "
                                "and created vouchers are kept.")))
        return;
    // Stays 0 unless the engine call returns; the message below is reached only when it did.
    int reverted = 0;
    if (!attempt(QStringLiteral("Undo failed"),
                 [&] { reverted = reconciler.unmatch_all_auto(*_statement_id, actor_); }))
        return;
    _populate_review();
    tell(QMessageBox::Information, QStringLiteral("Undo complete"),
         QStringLiteral("Reverted %1 auto-matched row(s).").arg(reverted));
}
