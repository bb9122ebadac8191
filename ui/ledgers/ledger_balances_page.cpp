/*
 * Lists ledgers with their balances and lets the user narrow, add, edit and open them. A reload
 * reads the full list once into memory and rebuilds the group choices; each later change of
 * search, group or the zero switch only runs the filter over that list, without going to the
 * database. The filter also works out the Dr and Cr totals, so they follow the rows on screen. The
 * add and edit dialogs report success through signals that trigger a reload. Opening an account is
 * passed on as a signal carrying the ledger's name.
 */
#include "ui/ledgers/ledger_balances_page.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/error_box.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

// An empty may_edit_ledgers is allowed and is kept as it is; may_edit tests for it before calling.
// The widgets must exist before refresh, which fills the group box and reads all three filters.
LedgerBalancePage::LedgerBalancePage(const CompanySession& session, std::function<bool()> may_edit_ledgers,
                                     QWidget* parent, bool fill_now)
    : ScreenPage(parent), tree_(session.tree), may_edit_ledgers_(std::move(may_edit_ledgers))
{
    build_ui();
    if (fill_now)
        refresh();
}

void LedgerBalancePage::build_ui()
{
    QVBoxLayout* root = page_parts::titled_column(
        this, QStringLiteral("Ledger Balances"),
        QStringLiteral("Current balance of all accounts. Click a ledger to see its transactions."));
    QHBoxLayout* row = page_parts::filter_bar(root);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("\U0001F50D Search ledger name\u2026"));
    search_->setFixedHeight(30);
    row->addWidget(search_, 2);
    row->addWidget(widgets::make_label(QStringLiteral("Group")));
    group_filter_ = new QComboBox;
    group_filter_->setFixedHeight(30);
    // The empty data string stands for no restriction: filter skips the group test when it finds
    // it. refresh adds the same entry again after clearing the box.
    group_filter_->addItem(QStringLiteral("All Groups"), QString());
    row->addWidget(group_filter_, 1);
    hide_zero_ = new QPushButton(QStringLiteral("Hide zero balances"));
    hide_zero_->setCheckable(true);
    hide_zero_->setFixedHeight(30);
    row->addWidget(hide_zero_);
    QPushButton* add = page_parts::bar_button(row, QStringLiteral("F2 \u2014 Add Ledger"),
                                              QStringLiteral("F2 \u2014 create a new ledger"));
    connect(add, &QPushButton::clicked, this, [this] { add_ledger(); });
    QPushButton* edit = page_parts::bar_button(row, QStringLiteral("F3 \u2014 Edit"),
                                               QStringLiteral("F3 \u2014 edit the selected ledger"));
    connect(edit, &QPushButton::clicked, this, [this] { edit_selected_ledger(); });
    QPushButton* reload = page_parts::bar_button(row, QStringLiteral("\u21BB Refresh"));
    connect(reload, &QPushButton::clicked, this, [this] { refresh(); });

    // filter adds its columns in this order, and open_selected_account reads the ledger name from
    // column 0, so the order cannot be changed here alone.
    table_ = table_utils::make_report_view({QStringLiteral("Ledger Account"), QStringLiteral("Group"),
                                             QStringLiteral("Balance"), QStringLiteral("Dr/Cr")},
                                            {0});
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_utils::make_sortable(table_);
    root->addWidget(table_, 1);

    summary_label_ = new QLabel;
    summary_label_->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                                  QStringLiteral("; font-size:11px; padding:6px 4px;"));
    root->addWidget(summary_label_);

    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, [this] { add_ledger(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { edit_selected_ledger(); });
    connect(table_, &QTableView::doubleClicked, this, [this] { edit_selected_ledger(); });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The position arrives in viewport coordinates, which is what indexAt takes and why the
        // viewport maps it to the screen below. A click below the last row hits no index and opens
        // no menu.
        const QModelIndex at = table_->indexAt(pos);
        if (!at.isValid())
            return;
        // Both menu actions work on the current row, so the row under the mouse is made current
        // first. Otherwise they could act on a row picked earlier.
        table_->setCurrentIndex(table_->model()->index(at.row(), 0));
        QMenu menu(this);
        menu.addAction(QStringLiteral("\U0001F4D2 Open Ledger Account"), this, [this] { open_selected_account(); });
        menu.addAction(QStringLiteral("\u270E Edit Ledger\u2026"), this, [this] { edit_selected_ledger(); });
        // exec returns only once the menu is closed, so the menu can live on the stack.
        menu.exec(table_->viewport()->mapToGlobal(pos));
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
    connect(group_filter_, &QComboBox::currentIndexChanged, this, [this] { filter(); });
    // clicked is sent for a press by the user or a call of click(), but not for setChecked. Code
    // that sets the switch with setChecked gets no new filter run from it.
    connect(hide_zero_, &QPushButton::clicked, this, [this] { filter(); });
}

void LedgerBalancePage::refresh()
{
    const bool loaded = run_or_report(this, [this] {
        // The kept totals, not every line the ledgers ever had.
        QVector<Entry> data = ledger_balance_list(tree_->db(), tree_->company_id());
        // The set drops repeated group names, so ten ledgers in one group give one choice. Only
        // groups that have a ledger in the list appear.
        QSet<QString> group_set;
        for (const Entry& e : std::as_const(data))
            group_set.insert(e.group);
        QStringList groups(group_set.begin(), group_set.end());
        // Capitals sort before small letters this way: "Zinc" comes before "assets".
        std::sort(groups.begin(), groups.end()); // by character code
        // Replaced only after the read has succeeded, so a failed read leaves the old entries for
        // the filter to work on.
        all_data_ = std::move(data);
        {
            // Clearing and refilling the box changes its current index, and each change would run
            // filter against a half-built list of groups. The signals are held back for this
            // block, and the single call after it does the work once.
            const QSignalBlocker quiet(group_filter_);
            group_filter_->clear();
            group_filter_->addItem(QStringLiteral("All Groups"), QString());
            for (const QString& g : groups)
                group_filter_->addItem(g, g);
        }
        filter();
    }, QStringLiteral("Ledger Balances"));
    if (!loaded)
        reload_on_next_visit();
}

// Rebuilds the table and the summary from all_data_, which it leaves unchanged. A row must pass
// each filter that is in use; one left empty or switched off lets every row through.
void LedgerBalancePage::filter()
{
    const QString needle = search_->text().toLower();
    const QString group = group_filter_->currentData().toString();
    const bool hide_zero = hide_zero_->isChecked();
    // Pointers into all_data_, good only while that vector is not changed, which holds within this
    // function.
    QVector<const Entry*> shown;
    for (const Entry& e : all_data_) {
        // Matches any part of the name without regard to case: "cash" finds "Petty Cash".
        if (!needle.isEmpty() && !e.name.toLower().contains(needle))
            continue;
        if (!group.isEmpty() && e.group != group)
            continue;
        // What rounds to 0.00 shows as zero, so it counts as zero.
        if (hide_zero && round2(e.balance) == 0.0)
            continue;
        shown.append(&e);
    }
    double total_dr = 0.0;
    double total_cr = 0.0;
    QVector<Entry> listed;
    listed.reserve(shown.size());
    // Balances are magnitudes, so each is added to the total of its own side: Dr 100, Dr 50 and Cr
    // 30 give Dr 150 and Cr 30. Whatever is not "Dr" counts as Cr. The sums use the unrounded
    // balances.
    for (const Entry* e : std::as_const(shown)) {
        (e->type == QLatin1String("Dr") ? total_dr : total_cr) += e->balance;
        listed.append(*e);
    }
    using record_table::Look;
    const QString accent = theme::at(QStringLiteral("accent"));
    const QString warning = theme::at(QStringLiteral("warning"));
    const auto side_colour = [accent, warning](const Entry& e) {
        return Look{e.type == QLatin1String("Dr") ? accent : warning};
    };
    // The table is given copies of the entries, so a later reload of all_data_ does not pull rows
    // out from under it. The key is the ledger id that edit_selected_ledger reads back.
    table_->show_rows(record_table::RowsOf<Entry>(std::move(listed))
                          .text([](const Entry& e) { return e.name; })
                          .text([](const Entry& e) { return e.group; })
                          .money([](const Entry& e) { return e.balance; }, side_colour)
                          .text([](const Entry& e) { return e.type; }, side_colour, Qt::AlignRight)
                          .key([](const Entry& e) { return e.id; }));
    // Counted from shown, because listed has been moved from by now.
    summary_label_->setText(QString::number(shown.size()) + QStringLiteral(" ledgers  |  Total Dr ") +
                            fmt_money(total_dr) + QStringLiteral("  |  Total Cr ") +
                            fmt_money(total_cr));
}

bool LedgerBalancePage::may_edit()
{
    // No function given means everyone may edit; calling an empty std::function would throw, hence
    // the test first. The user is told here, so callers just return on false.
    if (may_edit_ledgers_ && !may_edit_ledgers_()) {
        QMessageBox::warning(this, QStringLiteral("Not allowed"), QuickAddLedgerDialog::permission_sentence());
        return false;
    }
    return true;
}

void LedgerBalancePage::add_ledger()
{
    if (!may_edit())
        return;
    run_or_report(this, [this] {
        QuickAddLedgerDialog dialog(*tree_, QString(), this);
        // The reload runs when the dialog sends its signal, while exec is still going on. The
        // connection ends with the dialog, which lives on the stack.
        connect(&dialog, &QuickAddLedgerDialog::ledger_created, this, [this] { refresh(); });
        dialog.exec();
    }, QStringLiteral("Ledger Balances"));
}

void LedgerBalancePage::edit_selected_ledger()
{
    if (!table_->current_source_row()) {
        QMessageBox::information(this, QStringLiteral("No ledger selected"),
                                 QStringLiteral("Pick a ledger from the list, then press F3 to edit it."));
        return;
    }
    // A key that is missing or not a number converts to 0, which is treated as no ledger. Because
    // of the order of the test below, the permission message appears only for a ledger that could
    // be opened.
    const qint64 id = table_->current_key().toLongLong();
    if (id == 0 || !may_edit())
        return;
    run_or_report(this, [&] {
        // The id is what sets this call apart from the one in add_ledger: the dialog works on an
        // existing ledger, and ledger_updated is the signal to wait for.
        QuickAddLedgerDialog dialog(*tree_, QString(), this, {}, id);
        connect(&dialog, &QuickAddLedgerDialog::ledger_updated, this, [this] { refresh(); });
        dialog.exec();
    }, QStringLiteral("Ledger Balances"));
}

void LedgerBalancePage::open_selected_account()
{
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid())
        return;
    // The name is read by the row on screen, so sorting does not matter. It is copied before the
    // signal goes out, so a slot that refills the table cannot change it. No permission is asked,
    // as nothing is edited.
    const QString name = table_->cell_text(current.row(), 0);
    run_or_report(this, [&] { Q_EMIT ledger_account_requested(name); }, QStringLiteral("Ledger Balances"));
}
