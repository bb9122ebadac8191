// The review step of the ledger reconciliation page: four tabs refilled from
// the engine after every change, the statement-line filter and selection,
// and the line actions that need no search.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

QString ledgerreview_dim_style()
{
    return QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) + QStringLiteral("; font-size:11px;");
}

QTableWidgetItem* ledgerreview_amount(double amount)
{
    return new table_utils::NumericTableItem(fmt_money(amount), amount);
}

// A narration cell, whole in its tooltip: the column is what gives way when
// the window is narrow. Escaped, as a tooltip reads markup.
QTableWidgetItem* ledgerreview_narration(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    if (!text.isEmpty())
        item->setToolTip(QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
    return item;
}

// The row's buttons, left to right, at the left of its last cell.
void ledgerreview_actions(QTableWidget* table, int row, const QList<QPushButton*>& buttons, int spacing = -1)
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("ledger_row_actions"));
    cell->setStyleSheet(QStringLiteral("#ledger_row_actions { background: transparent; }"));
    auto* hl = new QHBoxLayout(cell);
    hl->setContentsMargins(6, 0, 6, 0);
    if (spacing >= 0)
        hl->setSpacing(spacing);
    for (QPushButton* b : buttons) {
        // A narrow column scrolls rather than cutting a caption.
        b->ensurePolished();
        b->setMinimumWidth(b->sizeHint().width());
        hl->addWidget(b);
    }
    hl->addStretch();
    reco_parts::set_button_cell(table, row, table->columnCount() - 1, cell);
}

} // namespace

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
    _matched_table = _make_table({QStringLiteral("Date"), QStringLiteral("Sign"), QStringLiteral("Amount"),
                                  QStringLiteral("Voucher #"), QStringLiteral("Type"), QStringLiteral("Narration"),
                                  QString()},
                                 {110, 60, 120, 130, 90, 0, 110});
    _unmatched_stmt_table = _make_table({QStringLiteral("Date"), QStringLiteral("Sign"), QStringLiteral("Amount"),
                                         QStringLiteral("Narration"), QStringLiteral("Reference"),
                                         QStringLiteral("Status"), QString()},
                                        {110, 60, 120, 0, 130, 110, 380});
    _unmatched_stmt_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _unmatched_book_table = _make_table({QStringLiteral("Date"), QStringLiteral("Voucher #"), QStringLiteral("Type"),
                                         QStringLiteral("Amount"), QStringLiteral("Narration"), QString()},
                                        {110, 130, 90, 130, 0, 140});
    _ignored_table = _make_table({QStringLiteral("Date"), QStringLiteral("Sign"), QStringLiteral("Amount"),
                                  QStringLiteral("Narration"), QStringLiteral("Reference"), QStringLiteral("Note"),
                                  QString()},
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
    _bulk_label->setTextFormat(Qt::RichText);
    _bulk_ignore_btn = write_btn(new QPushButton(QStringLiteral("Ignore selected")));
    _bulk_ignore_btn->setFixedHeight(28);
    _bulk_ignore_btn->hide();
    stmt_bar->addWidget(_stmt_filter, 3);
    stmt_bar->addWidget(_select_all_btn);
    stmt_bar->addWidget(_bulk_label);
    stmt_bar->addWidget(_bulk_ignore_btn);

    _tabs->addTab(reco_parts::bar_tab(matched_bar, _matched_table), QStringLiteral("Matched"));
    _tabs->addTab(reco_parts::bar_tab(stmt_bar, _unmatched_stmt_table), QStringLiteral("Unmatched Statement"));
    _tabs->addTab(_unmatched_book_table, QStringLiteral("Unmatched Book"));
    _tabs->addTab(_ignored_table, QStringLiteral("Ignored"));
    v->addWidget(_tabs, 1);

    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_setup_page); });
    guarded_connect(next, &QPushButton::clicked, this, [this] { _go_to_summary(); });
    guarded_connect(_undo_auto_btn, &QPushButton::clicked, this, [this] { _on_undo_auto_matches(); });
    guarded_connect(_stmt_filter, &QLineEdit::textChanged, this, [this](const QString& t) { _apply_stmt_filter(t); });
    guarded_connect(_select_all_btn, &QPushButton::clicked, this, [this] { _select_all_visible_stmt_rows(); });
    guarded_connect(_bulk_ignore_btn, &QPushButton::clicked, this, [this] { _on_bulk_ignore(); });
    guarded_connect(_unmatched_stmt_table, &QTableWidget::itemSelectionChanged, this, [this] { _refresh_bulk_buttons(); });
    return page;
}

// ------------------------------------------------------------------ filter and selection

void LedgerReconciliationPage::_apply_stmt_filter(const QString& text)
{
    const QString needle = text.trimmed().toLower();
    for (int r = 0; r < _unmatched_stmt_table->rowCount(); ++r) {
        bool hit = needle.isEmpty();
        for (int c : {3, 4}) {
            if (hit)
                break;
            const QTableWidgetItem* item = _unmatched_stmt_table->item(r, c);
            hit = item && !item->text().isEmpty() && item->text().toLower().contains(needle);
        }
        _unmatched_stmt_table->setRowHidden(r, !hit);
    }
}

void LedgerReconciliationPage::_select_all_visible_stmt_rows()
{
    QTableWidget* t = _unmatched_stmt_table;
    t->clearSelection();
    QItemSelection all;
    const int last = t->columnCount() - 1;
    for (int r = 0; r < t->rowCount(); ++r)
        if (!t->isRowHidden(r))
            all.select(t->model()->index(r, 0), t->model()->index(r, last));
    t->selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QVector<qint64> LedgerReconciliationPage::_selected_stmt_line_ids() const
{
    std::set<int> rows;
    for (const QTableWidgetItem* item : _unmatched_stmt_table->selectedItems())
        rows.insert(item->row());
    QVector<qint64> ids;
    for (int r : rows) {
        const QTableWidgetItem* date = _unmatched_stmt_table->item(r, 0);
        if (!date)
            continue;
        const QVariant id = date->data(Qt::UserRole);
        if (id.isNull() || id.toLongLong() == 0)
            continue;
        ids.append(id.toLongLong());
    }
    return ids;
}

void LedgerReconciliationPage::_refresh_bulk_buttons()
{
    const qsizetype n = _selected_stmt_line_ids().size();
    _bulk_ignore_btn->setVisible(n > 0);
    _bulk_label->setText(n > 0 ? QStringLiteral("<b>%1</b> selected").arg(n) : QString());
}

void LedgerReconciliationPage::refresh()
{
    _refresh_history();
    if (_statement_id)
        _populate_review();
}

// ------------------------------------------------------------------ the tabs

void LedgerReconciliationPage::_populate_review()
{
    // The statement decides the review: its period and sign mode as stored.
    if (!take_statement(true))
        return;
    const qint64 statement = *_statement_id;
    auto matched_guard = table_utils::populating(_matched_table);
    auto stmt_guard = table_utils::populating(_unmatched_stmt_table);
    auto book_guard = table_utils::populating(_unmatched_book_table);
    auto ignored_guard = table_utils::populating(_ignored_table);

    const QVector<Row> matched = reconciler.matched_lines(statement);
    _matched_table->setRowCount(int(matched.size()));
    for (int r = 0; r < matched.size(); ++r) {
        const Row& m = matched[r];
        _matched_table->setItem(r, 0, new table_utils::DateTableItem(m.text(u"txn_date")));
        _matched_table->setItem(r, 1, new QTableWidgetItem(m.text(u"sign")));
        _matched_table->setItem(r, 2, ledgerreview_amount(m.real(u"amount")));
        _matched_table->setItem(r, 3, new QTableWidgetItem(m.text(u"voucher_number")));
        _matched_table->setItem(r, 4, new QTableWidgetItem(m.text(u"voucher_type")));
        _matched_table->setItem(r, 5, ledgerreview_narration(m.text(u"narration")));
        QPushButton* unmatch = write_btn(_compact_btn(QStringLiteral("Unmatch")));
        const qint64 id = m.integer(u"id");
        guarded_connect(unmatch, &QPushButton::clicked, this, [this, id] { _on_unmatch(id); });
        ledgerreview_actions(_matched_table, r, {unmatch});
    }

    const QVector<Row> open = reconciler.unmatched_statement_lines(statement);
    _unmatched_stmt_table->setRowCount(int(open.size()));
    for (int r = 0; r < open.size(); ++r) {
        const Row& line = open[r];
        auto* date = new table_utils::DateTableItem(line.text(u"txn_date"));
        date->setData(Qt::UserRole, line.integer(u"id"));
        _unmatched_stmt_table->setItem(r, 0, date);
        _unmatched_stmt_table->setItem(r, 1, new QTableWidgetItem(line.text(u"sign")));
        _unmatched_stmt_table->setItem(r, 2, ledgerreview_amount(line.real(u"amount")));
        _unmatched_stmt_table->setItem(r, 3, ledgerreview_narration(line.text(u"narration")));
        _unmatched_stmt_table->setItem(r, 4, new QTableWidgetItem(line.text(u"reference")));
        _unmatched_stmt_table->setItem(r, 5, new QTableWidgetItem(line.text(u"match_status")));
        QPushButton* voucher = write_btn(_compact_btn(QStringLiteral("Add voucher")));
        QPushButton* find = write_btn(_compact_btn(QStringLiteral("Find candidate")));
        QPushButton* split = write_btn(_compact_btn(QStringLiteral("Split match")));
        split->setToolTip(
            QStringLiteral("Match this statement line to several book entries that together total its amount."));
        QPushButton* ignore = write_btn(_compact_btn(QStringLiteral("Ignore")));
        guarded_connect(voucher, &QPushButton::clicked, this, [this, line] { _on_create_voucher(line); });
        guarded_connect(find, &QPushButton::clicked, this, [this, line] { _on_find_candidate(line); });
        guarded_connect(split, &QPushButton::clicked, this, [this, line] { _on_split_match(line); });
        guarded_connect(ignore, &QPushButton::clicked, this, [this, line] { _on_ignore(line); });
        ledgerreview_actions(_unmatched_stmt_table, r, {voucher, find, split, ignore}, 4);
    }

    const QVector<Row> book = reconciler.unmatched_book_lines(*_ledger_id, _period_from, _period_to);
    _unmatched_book_table->setRowCount(int(book.size()));
    for (int r = 0; r < book.size(); ++r) {
        const Row& b = book[r];
        const double dr = b.real(u"dr_amount");
        const double cr = b.real(u"cr_amount");
        _unmatched_book_table->setItem(r, 0, new table_utils::DateTableItem(b.text(u"voucher_date")));
        _unmatched_book_table->setItem(r, 1, new QTableWidgetItem(b.text(u"voucher_number")));
        _unmatched_book_table->setItem(r, 2, new QTableWidgetItem(b.text(u"voucher_type")));
        _unmatched_book_table->setItem(
            r, 3,
            new table_utils::NumericTableItem(dr != 0 ? QStringLiteral("Dr ") + fmt_money(dr)
                                                      : QStringLiteral("Cr ") + fmt_money(cr),
                                              dr != 0 ? dr : cr));
        _unmatched_book_table->setItem(r, 4, ledgerreview_narration(b.text(u"narration")));
        QPushButton* clear = write_btn(_compact_btn(QStringLiteral("Mark cleared")));
        const qint64 id = b.integer(u"id");
        guarded_connect(clear, &QPushButton::clicked, this, [this, id] { _on_mark_book_cleared(id); });
        ledgerreview_actions(_unmatched_book_table, r, {clear});
    }

    const QVector<Row> ignored = reconciler.ignored_statement_lines(statement);
    _ignored_table->setRowCount(int(ignored.size()));
    for (int r = 0; r < ignored.size(); ++r) {
        const Row& i = ignored[r];
        _ignored_table->setItem(r, 0, new table_utils::DateTableItem(i.text(u"txn_date")));
        _ignored_table->setItem(r, 1, new QTableWidgetItem(i.text(u"sign")));
        _ignored_table->setItem(r, 2, ledgerreview_amount(i.real(u"amount")));
        _ignored_table->setItem(r, 3, ledgerreview_narration(i.text(u"narration")));
        _ignored_table->setItem(r, 4, new QTableWidgetItem(i.text(u"reference")));
        _ignored_table->setItem(r, 5, new QTableWidgetItem(i.text(u"notes")));
        QPushButton* restore = write_btn(_compact_btn(QStringLiteral("Restore")));
        const qint64 id = i.integer(u"id");
        guarded_connect(restore, &QPushButton::clicked, this, [this, id] { _on_restore_ignored(id); });
        ledgerreview_actions(_ignored_table, r, {restore});
    }

    _review_summary->setText(QStringLiteral("  \u2713 %1 matched   |   \u26A0 %2 stmt unmatched   |   \u26A0 %3 book "
                                            "unmatched   |   \u2298 %4 ignored")
                                 .arg(matched.size())
                                 .arg(open.size())
                                 .arg(book.size())
                                 .arg(ignored.size()));
    _apply_stmt_filter(_stmt_filter->text());
    _refresh_bulk_buttons();
}

// ------------------------------------------------------------------ line actions

void LedgerReconciliationPage::_on_unmatch(qint64 sl_id)
{
    if (!may_edit(QStringLiteral("unmatch a statement line")))
        return;
    if (act(QStringLiteral("Unmatch failed"), [&] { reconciler.unmatch(sl_id, actor_); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_ignore(const Row& stmt_line)
{
    if (!may_edit(QStringLiteral("ignore a statement line")))
        return;
    const std::optional<QString> note =
        prompt(QStringLiteral("Ignore line"), QStringLiteral("Optional note (e.g. 'duplicate', 'their bank charge'):"));
    if (!note)
        return;
    if (act(QStringLiteral("Ignore failed"),
            [&] { reconciler.mark_ignored(stmt_line.integer(u"id"), actor_, *note); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_bulk_ignore()
{
    const QVector<qint64> ids = _selected_stmt_line_ids();
    if (ids.isEmpty() || !may_edit(QStringLiteral("ignore statement lines")))
        return;
    const std::optional<QString> note =
        prompt(QStringLiteral("Ignore selected lines"),
               QStringLiteral("Optional note applied to all %1 line(s) (e.g. 'their bank charges'):").arg(ids.size()));
    if (!note)
        return;
    int changed = 0;
    if (!act(QStringLiteral("Bulk ignore failed"), [&] { changed = reconciler.bulk_ignore(ids, *note, actor_); }))
        return;
    _populate_review();
    tell(QMessageBox::Information, QStringLiteral("Lines ignored"),
         QStringLiteral("Ignored %1 statement line(s).").arg(changed));
}

void LedgerReconciliationPage::_on_restore_ignored(qint64 sl_id)
{
    if (!may_edit(QStringLiteral("restore a statement line")))
        return;
    if (act(QStringLiteral("Restore failed"), [&] { reconciler.restore_ignored(sl_id, actor_); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_mark_book_cleared(qint64 vl_id)
{
    if (!_statement_id || !may_edit(QStringLiteral("clear a book entry")))
        return;
    // Cleared at the statement's own end, whatever the editors show now.
    if (act(QStringLiteral("Mark cleared failed"),
            [&] { reconciler.mark_book_line_cleared(vl_id, _period_to, actor_); }))
        _populate_review();
}

void LedgerReconciliationPage::_on_undo_auto_matches()
{
    if (!_statement_id || !may_edit(QStringLiteral("undo automatic matches")))
        return;
    if (!confirm(QStringLiteral("Undo auto-matches?"),
                 QStringLiteral("Revert every auto-matched row on this statement back to Unmatched? Manual matches "
                                "and created vouchers are kept.")))
        return;
    int reverted = 0;
    if (!act(QStringLiteral("Undo failed"), [&] { reverted = reconciler.unmatch_all_auto(*_statement_id, actor_); }))
        return;
    _populate_review();
    tell(QMessageBox::Information, QStringLiteral("Undo complete"),
         QStringLiteral("Reverted %1 auto-matched row(s).").arg(reverted));
}
