#pragma once
// Period Locks: close and reopen the company's financial years and lock date
// ranges against posting, editing and cancelling. The posting core enforces
// them; bank-reconciliation clearing stays allowed inside a lock. Each row's
// button acts on the row as shown: a row changed elsewhere meanwhile changes
// nothing and the page reloads.

#include "core/books/period_locks.h"
#include "ui/kit/page.h"
#include "ui/kit/record_table.h"

#include <QDialog>

#include <optional>
#include <tuple>

class QLabel;
class QLineEdit;
class QPushButton;
class SmartDateEdit;

class AddLockDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddLockDialog(QWidget* parent = nullptr);

    // The accepted range as ISO dates and the trimmed reason; read only after
    // the dialog was accepted.
    std::tuple<QString, QString, QString> values() const { return result_; }

    SmartDateEdit* from_edit() const { return from_edit_; }
    SmartDateEdit* to_edit() const { return to_edit_; }
    QLineEdit* reason_edit() const { return reason_edit_; }
    QPushButton* add_button() const { return add_btn_; }

private:
    void on_accept();

    SmartDateEdit* from_edit_ = nullptr;
    SmartDateEdit* to_edit_ = nullptr;
    QLineEdit* reason_edit_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    std::tuple<QString, QString, QString> result_;
};

class PeriodLocksPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    // Every change needs "edit_accounts" of the actor and is recorded as theirs.
    explicit PeriodLocksPage(const CompanySession& session, QWidget* parent = nullptr);

    // Reloads both lists; a failure keeps the rows shown and is reported in a box.
    void refresh() override;
    void act_for(const Actor& actor) override;
    // Add, Close/Reopen and Delete only for whom may change them.
    void apply_permissions() override;

    void toggle_year(qint64 fy_id, const QString& fy, bool was_closed);
    void add_lock();
    void delete_lock(qint64 lock_id, const QString& lo, const QString& hi);

    // Each with its row buttons in the last column (record_table::RowActions).
    RecordTable* year_table() const { return fy_table_; }
    RecordTable* lock_table() const { return lk_table_; }
    QPushButton* add_lock_button() const { return add_btn_; }

private:
    void build_ui();
    void fill_year_table();
    void fill_lock_table();
    // Runs a change; a refusal or failure is shown, and the page reloads
    // whatever happened, so a stale row shows its current state.
    void change(const std::function<void()>& action);

    CompanySession session_;
    PeriodLocks locks_;
    // The rows as last read; the row buttons act on these.
    QVector<FinancialYearRow> years_;
    QVector<PeriodLockRow> locks_shown_;
    RecordTable* fy_table_ = nullptr;
    RecordTable* lk_table_ = nullptr;
    QPushButton* add_btn_ = nullptr;
};
