#pragma once
// Ledger Balances: every active ledger with its group and current balance
// (amount and side), narrowed by name, group and hiding zero balances, with
// the Dr and Cr totals of the rows listed. F2 adds a ledger, F3 or a
// double-click edits one; a right-click opens the ledger's account.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/reports/ledger_balance_list.h"
#include "ui/kit/page.h"

#include <QVector>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace record_table {
class RecordTable;
}

class LedgerBalancePage : public ScreenPage {
    Q_OBJECT
public:
    // Its balance a magnitude, unrounded, with its side ("Dr" or "Cr").
    using Entry = LedgerBalanceLine;

    // Reads the session's chart. `may_edit_ledgers` answers whether the
    // signed-in user may create or edit ledgers (everyone when not given).
    // Filled at once unless `fill_now` is false (a window that refreshes the
    // page on its visit, which follows at once, fills it then).
    explicit LedgerBalancePage(const CompanySession& session, std::function<bool()> may_edit_ledgers = {},
                               QWidget* parent = nullptr, bool fill_now = true);

    // Reloads ledgers and balances; a failure keeps the rows shown and is
    // reported in a box.
    void refresh() override;
    bool reloads_on_change_only() const override { return true; }

    void add_ledger();
    void edit_selected_ledger();
    // Asks for the ledger's account (the window opens the Ledger Account page).
    void open_selected_account();

    const QVector<Entry>& entries() const { return all_data_; }
    QLineEdit* search_box() const { return search_; }
    QComboBox* group_filter() const { return group_filter_; }
    QPushButton* hide_zero_button() const { return hide_zero_; }
    record_table::RecordTable* table() const { return table_; }
    QLabel* summary_label() const { return summary_label_; }

Q_SIGNALS:
    void ledger_account_requested(const QString& ledger_name);

private:
    void build_ui();
    void filter();
    bool may_edit();

    std::shared_ptr<AccountTree> tree_;
    std::function<bool()> may_edit_ledgers_;
    QVector<Entry> all_data_;
    QLineEdit* search_ = nullptr;
    QComboBox* group_filter_ = nullptr;
    QPushButton* hide_zero_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    QLabel* summary_label_ = nullptr;
};
