// The review step of the bank reconciliation page: its layout, the four
// tables with their tiles and captions, the statement filter and the bulk
// selection. Every review action ends in _populate_review, which reads the
// statement's lists afresh.

#include "ui/reconciliation/bank_reconciliation_page.h"

#include "ui/kit/bento_widgets.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/reconciliation/review_support.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Narration and reference of the Unmatched Statement table: the filter's columns.
const QVector<int> REVIEW_FILTER_COLUMNS{3, 4};

// Round half to even, as the matched share is written.
long long review_round_even(double x)
{
    const double f = std::floor(x);
    const double d = x - f;
    // A share exactly halfway between two whole numbers goes to the even one: 12.5 has floor 12
    // and stays 12, while 37.5 has floor 37 and becomes 38. Halves like these do occur, for 1 of 8
    // lines and 3 of 8 lines.
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0))
        return static_cast<long long>(f) + 1;
    return static_cast<long long>(f);
}

} // namespace

RecordTable* BankReconciliationPage::_make_table(const QStringList& headers, const QList<int>& widths)
{
    RecordTable* t = reco_parts::review_table(headers, widths, 32);
    // Fixed means neither the user nor the contents can change a row's height, so a long narration
    // cannot stretch its row.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setAlternatingRowColors(true);
    // setStyleSheet replaces the widget's whole sheet, so the item rule and the header rule have
    // to travel in this one string.
    t->setStyleSheet(QStringLiteral("QTableView::item { padding: 2px 8px; }QHeaderView::section { padding: 4px 8px; }"));
    return t;
}

// Turns a row as shown into its line in _review.unmatched. Sorting or filtering can make the two
// positions differ, hence the way through source_row. The reference points into _review and
// dangles once show_review stores new lists, so a caller that outlives a refill must take a copy.
const StatementLineRecord& BankReconciliationPage::_stmt_line(int view_row) const
{
    return _review.unmatched.at(_unmatched_stmt_table->records()->source_row(view_row));
}

// Builds the widgets once, without data; show_review fills them later. The page is returned
// without a parent, so the caller has to place it somewhere that owns it. The click handlers look
// up actions_ and _review when they run, not while the page is being built.
QWidget* BankReconciliationPage::_build_review_page()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    try {
        auto* kpis = new QHBoxLayout;
        kpis->setSpacing(12);
        _kpi_matched = new bento::KPITile(QStringLiteral("Matched"), QStringLiteral("0"), QString(), QStringLiteral("good"));
        _kpi_unmatched = new bento::KPITile(QStringLiteral("Unmatched \u00B7 stmt"), QStringLiteral("0"), QString(),
                                            QStringLiteral("warn"));
        _kpi_book = new bento::KPITile(QStringLiteral("Unmatched \u00B7 book"), QStringLiteral("0"), QString(),
                                       QStringLiteral("warn"));
        _kpi_ignored = new bento::KPITile(QStringLiteral("Ignored"), QStringLiteral("0"), QString(), QString());
        for (bento::KPITile* t : {_kpi_matched, _kpi_unmatched, _kpi_book, _kpi_ignored}) {
            t->setMaximumHeight(82);
            kpis->addWidget(t, 1);
        }
        v->addLayout(kpis);
    } catch (...) {
        // The tiles are an extra the review can do without. If building them throws, all four
        // pointers are nulled, not just the missing ones, because show_review takes a non-null
        // pointer to mean a tile it may write to.
        _kpi_matched = _kpi_unmatched = _kpi_book = _kpi_ignored = nullptr;
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* back = new QPushButton(QStringLiteral("\u2190 Setup"));
    back->setFixedHeight(26);
    _review_summary = bank_review::styled_label(QString(), "text_secondary", "font-size:11px;");
    // Set explicitly because a QLabel left on its automatic format would render a text that looks
    // like markup.
    _review_summary->setTextFormat(Qt::PlainText);
    auto* next = new QPushButton(QStringLiteral("Continue to Summary \u2192"));
    next->setObjectName(QStringLiteral("btn_primary"));
    next->setFixedHeight(26);
    top->addWidget(back);
    top->addWidget(_review_summary, 1);
    top->addWidget(next);
    v->addLayout(top);

    _extract_banner = new QLabel;
    _extract_banner->setWordWrap(true);
    // A hidden widget takes up no room in the layout, so the tabs sit directly under the top bar
    // until the banner is shown.
    _extract_banner->hide();
    // The verdict's tone in the theme's colours, across a theme switch.
    theme_follow::follow_theme(_extract_banner, [this] { return _extract_banner_sheet(); });
    v->addWidget(_extract_banner);

    _tabs = new QTabWidget;
    v->addWidget(_tabs, 1);

    _matched_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::Matched),
                                 {110, 60, 120, 150, 90, 0, 110}); // a whole voucher number fits
    _unmatched_stmt_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::UnmatchedStatement),
                                        {110, 60, 120, 0, 130, 110, 110});
    // Lets Ctrl and Shift pick several rows, which the bulk buttons depend on: they act on the
    // selection, not on one row.
    _unmatched_stmt_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _unmatched_stmt_table->records()->set_filter_columns(REVIEW_FILTER_COLUMNS);
    _unmatched_book_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::UnmatchedBook),
                                        {110, 150, 90, 130, 0, 140});
    _ignored_table = _make_table(reco_parts::review_headers(reco_parts::ReviewTab::Ignored),
                                 {110, 60, 120, 0, 130, 0, 130});

    // Matched tab.
    auto* mbar = new QHBoxLayout;
    mbar->setSpacing(6);
    mbar->addStretch();
    _undo_auto_btn = new QPushButton(QStringLiteral("Undo all auto-matches"));
    _undo_auto_btn->setFixedHeight(28);
    _undo_auto_btn->setToolTip(QStringLiteral("Reverts every auto-matched row on this statement back to Unmatched. "
                                              "Leaves your manual matches and created vouchers alone."));
    mbar->addWidget(_undo_auto_btn);
    // The order of the addTab calls is fixed: Matched is 0, Unmatched Statement 1, Unmatched Book
    // 2 and Ignored 3. show_review sets the captions by these indexes and passes its counts to
    // opening_tab in the same order, so a moved tab needs both changed with it.
    _tabs->addTab(reco_parts::bar_tab(mbar, _matched_table), QStringLiteral("Matched"));

    // Unmatched Statement tab.
    auto* sbar = new QHBoxLayout;
    sbar->setSpacing(6);
    _stmt_filter = new QLineEdit;
    _stmt_filter->setFixedHeight(28);
    _stmt_filter->setPlaceholderText(
        QStringLiteral("\U0001F50D Filter narration / reference \u2014 e.g. JIO, AMAZON\u2026"));
    _stmt_filter->setClearButtonEnabled(true);
    _select_all_visible_btn = new QPushButton(QStringLiteral("Select all visible"));
    _select_all_visible_btn->setFixedHeight(28);
    _bulk_label = bank_review::styled_label(QString(), "text_secondary", "font-size:11px;");
    // Rich text is needed for the bold count that _refresh_bulk_buttons writes. Only a number is
    // ever put into that markup there, so no statement text gets interpreted as HTML.
    _bulk_label->setTextFormat(Qt::RichText);
    _bulk_voucher_btn = new QPushButton(QStringLiteral("Create vouchers for selected \u2192"));
    _bulk_voucher_btn->setFixedHeight(28);
    // Both bulk buttons start hidden because nothing is selected yet; _refresh_bulk_buttons shows
    // and hides them together.
    _bulk_voucher_btn->hide();
    _bulk_ignore_btn = new QPushButton(QStringLiteral("Ignore selected"));
    _bulk_ignore_btn->setFixedHeight(28);
    _bulk_ignore_btn->hide();
    sbar->addWidget(_stmt_filter, 3);
    sbar->addWidget(_select_all_visible_btn);
    sbar->addWidget(_bulk_label);
    sbar->addWidget(_bulk_voucher_btn);
    sbar->addWidget(_bulk_ignore_btn);
    _tabs->addTab(reco_parts::bar_tab(sbar, _unmatched_stmt_table), QStringLiteral("Unmatched Statement"));
    _tabs->addTab(_unmatched_book_table, QStringLiteral("Unmatched Book"));
    _tabs->addTab(_ignored_table, QStringLiteral("Ignored"));

    // Those who may not change the books see the review but cannot act on it.
    const bool may = actor_.can(QStringLiteral("edit_accounts"));
    // These three buttons lead to changes in the books. "Select all visible" is left out on
    // purpose, as it only changes the selection.
    for (QPushButton* b : {_undo_auto_btn, _bulk_voucher_btn, _bulk_ignore_btn})
        b->setEnabled(may);

    connect_stmt_selection(_select_all_visible_btn);
    guarded_connect(_bulk_voucher_btn, &QPushButton::clicked, this, [this] { actions_->bulk_create_voucher(); });
    guarded_connect(_bulk_ignore_btn, &QPushButton::clicked, this, [this] { actions_->bulk_ignore(); });
    guarded_connect(_undo_auto_btn, &QPushButton::clicked, this, [this] { actions_->undo_auto_matches(); });
    // Going back only turns the stack to another page; _statement_id and the lists in _review keep
    // their values.
    guarded_connect(back, &QPushButton::clicked, this, [this] { _stack->setCurrentWidget(_setup_page); });
    guarded_connect(next, &QPushButton::clicked, this, [this] { _go_to_summary(); });

    // Row buttons, painted by the tables, act on the line of their row; they
    // are greyed for whom may not change the books.
    write_actions(_matched_table, {{QStringLiteral("Unmatch"), {}, [this](int i, const QPoint&) {
                                        // The row's number is used as an index into _review at the
                                        // moment of the click. This works only while _review holds
                                        // the very lists the tables were filled from, in the same
                                        // order, which show_review ensures by replacing both
                                        // together.
                                        actions_->unmatch(_review.matched.at(i).id);
                                    }}},
                  6, QString());
    write_actions(_unmatched_stmt_table,
                  {{QStringLiteral("Actions"), QStringLiteral("Actions for this statement line"),
                    [this](int i, const QPoint& at) {
                        // popup returns at once, unlike exec, so the menu cannot be deleted here
                        // after the call. WA_DeleteOnClose lets it delete itself; without that,
                        // each click would leave another menu behind as a child of the page.
                        QMenu* menu = _stmt_actions_menu(_review.unmatched.at(i), this);
                        menu->setAttribute(Qt::WA_DeleteOnClose);
                        menu->popup(at);
                    }}},
                  6, QString());
    write_actions(_unmatched_book_table, {{QStringLiteral("Mark cleared"), {}, [this](int i, const QPoint&) {
                                               actions_->mark_book_cleared(_review.book.at(i).id);
                                           }}},
                  6, QString());
    write_actions(_ignored_table, {{QStringLiteral("Un-ignore"), {}, [this](int i, const QPoint&) {
                                        actions_->unignore(_review.ignored.at(i).id);
                                    }}},
                  6, QString());
    return page;
}

// Builds the menu for one statement line and leaves showing and deleting it to the caller. A
// parent passed in owns the menu as a fallback.
QMenu* BankReconciliationPage::_stmt_actions_menu(const StatementLineRecord& line, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // QMenu does not show the tool tips of its actions by default, so the explanation on "Split
    // match" would never appear without this.
    menu->setToolTipsVisible(true);
    QAction* create = menu->addAction(QStringLiteral("\U0001F4DD  Create voucher"));
    QAction* find = menu->addAction(QStringLiteral("\U0001F50D  Find candidate"));
    QAction* split = menu->addAction(QStringLiteral("\u2797  Split match"));
    split->setToolTip(QStringLiteral("Match this bank line to several ledger entries that together total the bank "
                                     "amount (settlement scenario)."));
    menu->addSeparator();
    QAction* ignore = menu->addAction(QStringLiteral("\U0001F6AB  Ignore"));
    // Each handler captures its own copy of the line. The caller passes a reference into _review,
    // and a refill while the menu is open would leave a captured reference dangling.
    guarded_connect(create, &QAction::triggered, this, [this, line] { actions_->create_voucher(line); });
    guarded_connect(find, &QAction::triggered, this, [this, line] { actions_->find_candidate(line); });
    guarded_connect(split, &QAction::triggered, this, [this, line] { actions_->split_match(line); });
    guarded_connect(ignore, &QAction::triggered, this, [this, line] { actions_->ignore(line); });
    return menu;
}

// Reads the statement again from the database instead of trusting what the page remembers, since
// it may have been deleted meanwhile. With no statement chosen it returns nothing and says
// nothing; with a deleted one it tells the user and returns to the setup page. On an empty result
// callers should simply return: there is nothing left to report, and _statement_id holds no value.
std::optional<StatementRecord> BankReconciliationPage::statement_under_review()
{
    if (!_statement_id)
        return std::nullopt;
    std::optional<StatementRecord> s = reconciler.get_statement(*_statement_id);
    if (s) {
        take_statement(*s);
        return s;
    }
    // Deleted in another window: the review of it ends here.
    _statement_id.reset();
    // The id is already cleared when the message is raised, so code that runs while it is open
    // finds no statement under review.
    tell(QMessageBox::Warning, QStringLiteral("Statement not found"),
         QStringLiteral("That statement is no longer in the database."));
    _stack->setCurrentWidget(_setup_page);
    refill_lists(false);
    return std::nullopt;
}

// Reading and showing are separate steps: this method fetches the lists and show_review displays
// whatever lists it is given. It stops quietly when the statement is gone, as
// statement_under_review has already spoken.
void BankReconciliationPage::_populate_review()
{
    review_step();
    const std::optional<StatementRecord> s = statement_under_review();
    if (!s)
        return;
    show_review(bank_page::read_review_lists(reconciler, *s));
}

void BankReconciliationPage::show_review(const bank_page::ReviewLists& lists)
{
    review_step();
    // Stored before any table is filled, because the row buttons and _stmt_line look lines up in
    // _review by row number. Filling a table from other lists would make a click act on the wrong
    // line.
    _review = lists;
    // The three member pointers choose the texts that differ from table to table: voucher number,
    // type and narration here, but narration, reference and status for the unmatched lines.
    _matched_table->show_rows(
        reco_parts::statement_line_rows(_review.matched, {&StatementLineRecord::voucher_number, &StatementLineRecord::voucher_type,
                                                         &StatementLineRecord::narration}));
    _unmatched_stmt_table->show_rows(
        reco_parts::statement_line_rows(_review.unmatched, {&StatementLineRecord::narration, &StatementLineRecord::reference,
                                                           &StatementLineRecord::match_status}));
    _unmatched_book_table->show_rows(reco_parts::book_entry_rows(_review.book));
    _ignored_table->show_rows(
        reco_parts::statement_line_rows(_review.ignored, {&StatementLineRecord::narration, &StatementLineRecord::reference,
                                                         &StatementLineRecord::notes}));
    const qsizetype m = lists.matched.size();
    const qsizetype u = lists.unmatched.size();
    const qsizetype b = lists.book.size();
    const qsizetype i = lists.ignored.size();
    _tabs->setTabText(0, QStringLiteral("Matched (%1)").arg(m));
    _tabs->setTabText(1, QStringLiteral("Unmatched Statement (%1)").arg(u));
    _tabs->setTabText(2, QStringLiteral("Unmatched Book (%1)").arg(b));
    _tabs->setTabText(3, QStringLiteral("Ignored (%1)").arg(i));
    // The tab is only remembered, not switched to, so a refill after an action does not move the
    // user off the tab they are working in.
    _review_opening_tab = reco_parts::opening_tab({m, u, b, i});
    // After the tables: the lock reads the selection of the rows shown.
    lock_review(_statement_id ? reconciler.statement_finalised_at(*_statement_id) : std::nullopt);
    // The new rows get the filter text still standing in the box. A failure is swallowed because
    // it should cost no more than the filter: the summary and the tiles below still have to be
    // updated.
    try {
        _apply_stmt_filter(_stmt_filter->text());
    } catch (...) {
    }
    // The counts come from the full lists, so a filter on the statement table does not lower them.
    _review_summary->setText(review_summary_text(QStringLiteral("  \u2713 %1 matched   |   \u26A0 %2 stmt unmatched   |   "
                                                                "\u26A0 %3 book unmatched   |   \u2298 %4 ignored")
                                                     .arg(m)
                                                     .arg(u)
                                                     .arg(b)
                                                     .arg(i)));
    try {
        // Ignored lines stay out of the share. With 5 matched, 2 open statement lines, 1 open book
        // entry and 4 ignored it is 500 / 8 = 62.5, written as 62%. The minimum of 1 in the
        // divisor keeps an empty review from dividing by zero and gives 0%.
        const long long share = review_round_even(double(m) * 100.0 / double(std::max<qsizetype>(1, m + u + b)));
        if (_kpi_matched) {
            _kpi_matched->set_value(QString::number(m));
            _kpi_matched->set_delta(QStringLiteral("%1% of all lines").arg(share));
        }
        if (_kpi_unmatched) {
            _kpi_unmatched->set_value(QString::number(u));
            _kpi_unmatched->set_delta(QStringLiteral("need a voucher or match"));
        }
        if (_kpi_book) {
            _kpi_book->set_value(QString::number(b));
            _kpi_book->set_delta(QStringLiteral("vouchers w/o a bank line"));
        }
        if (_kpi_ignored) {
            _kpi_ignored->set_value(QString::number(i));
            _kpi_ignored->set_delta(QStringLiteral("intentionally skipped"));
        }
    } catch (...) {
    }
}

// Returns copies of the selected lines, so the result stays valid when an action refills the
// review. selectedRows reports a row only if all its columns are selected, and gives it once.
QVector<StatementLineRecord> BankReconciliationPage::_selected_stmt_lines() const
{
    QList<int> rows;
    for (const QModelIndex& i : _unmatched_stmt_table->selectionModel()->selectedRows())
        rows.append(i.row());
    // The selection model promises no order from top to bottom. Sorting the view rows makes the
    // lines come out as the user sees them: rows picked as 5, 2, 3 are handled as 2, 3, 5.
    std::sort(rows.begin(), rows.end());
    QVector<StatementLineRecord> lines;
    for (int r : rows)
        lines.append(_stmt_line(r));
    return lines;
}

QVector<qint64> BankReconciliationPage::_selected_stmt_line_ids() const
{
    QVector<qint64> ids;
    for (const StatementLineRecord& line : _selected_stmt_lines()) {
        const qint64 id = line.id;
        // A line with id 0 is dropped, so the result can be shorter than the selection.
        if (id != 0)
            ids.append(id);
    }
    return ids;
}

// Brings the bulk buttons and the "selected" label in line with the selection, so it has to run
// after each change of selection or lock. A locked review counts as nothing selected. What is
// counted is ids, not rows: lines with id 0 alone do not bring the buttons up.
void BankReconciliationPage::_refresh_bulk_buttons()
{
    const qsizetype n = review_locked() ? 0 : _selected_stmt_line_ids().size();
    _bulk_voucher_btn->setVisible(n > 0);
    _bulk_ignore_btn->setVisible(n > 0);
    _bulk_label->setText(n == 0 ? QString() : QStringLiteral("<b>%1</b> selected").arg(n));
}
