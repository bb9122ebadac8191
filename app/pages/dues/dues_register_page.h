#pragma once
// "Dues": the register of proforma demands on the Billing page, in four
// views (open demands, aging, collection, waiver log), with the actions on
// the selected demand (record a payment, settle from the flat's advance,
// dispute or clear, waive or settle, write off, cancel) and the decision on a
// held reduction (approve or reject, by someone other than who asked).
//
// Every figure comes from BillingReports and every change from the page's
// AutoBillingService, acting as the signed-in user; each change is recorded
// in the audit log with the demand before and after. A payment is booked on
// a worker (its receipt, and the tax invoice it may convert to, are written
// and committed there) while the tab shows that it records.

#include "app/services/dues/auto_billing_service.h"
#include "app/services/dues/billing_reports.h"
#include "app/services/register/flat_dues.h"
#include "app/services/users/audit.h"
#include "core/platform/database.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <optional>

class AccountTree;
namespace record_table {
class RecordTable;
struct Rows;
}
class AutoBillingPage;
class VoucherEngine;
class WorkProgress;

class DuesRegisterTab : public ScreenPage {
    Q_OBJECT
public:
    static const QStringList VIEWS;

    explicit DuesRegisterTab(AutoBillingPage* page, QWidget* parent = nullptr);
    // Waits for a payment still being booked.
    ~DuesRegisterTab() override;

    // Re-reads and shows the current view.
    void refresh() override;

    // The open demand of the table's current row (dues view only).
    std::optional<DuesRegisterRow> picked() const;
private:
    // The adjustment of the table's current row (waiver log only).
    std::optional<AdjustmentLogRow> selected_adjustment() const;
    bool is_dues_view() const;
public:
    bool is_waiver_view() const;
    // Switches to the waiver log (held reductions are decided there).
    void show_waiver_log();
    // Enables the row actions for the selection and the signed-in user.
    void sync_actions();
    // Shows a view's records under its headers, the stretch columns filling
    // the width; the cells are worked out for the rows in view only.
    void fill_rows(const QStringList& headers, const record_table::Rows& rows, const QList<int>& stretch = {});
private:
    void show_flat_dues();
public:
    // The dues view's figures: the register and what the flats owe.
    struct DuesRead {
        DuesRegister reg;
        DuesTotals owed;
    };
    static DuesRead read_dues(const CompanySession& books);
    void show_dues(const DuesRead& read);
private:
    void show_aging(const QString& as_of);
    void show_collection(const QString& to_date);
    void show_waivers(const QString& to_date);

    // ---- actions on the selected demand
    QPushButton* action_button(const QString& label, void (DuesRegisterTab::*slot)(), bool primary = false);
    QVector<PickListEntry> bank_ledgers() const;
    std::optional<QString> ask_reason(const QString& title, const QString& prompt);
public:
    void on_record_payment();
    // A payment is being booked; the demand's actions are off meanwhile.
    bool recording() const { return recording_; }
    WorkProgress* progress() const { return progress_; }
    // Called on the payment's worker before it writes, with its stop token
    // (none by default): a test holds it there to look at the tab.
    static void set_before_payment(std::function<void(const CancelToken& stop)> hook);
private:
    void settle_advance();
    void toggle_dispute();
    void waive();
public:
    void on_write_off();
    void on_cancel();
    void on_approve();
private:
    void on_reject();
public:

    AutoBillingPage* page;
    const AutoBillingService& svc;
    Database db;
    AccountTree* tree;
    VoucherEngine* engine;
    qint64 company_id;
    BillingReports reports;

    // A society billed by invoice holds its dues in the books: one line says
    // so and links to the reports that show them; the register below it is
    // there only while demands are open.
    QLabel* basis_line = nullptr;
    QWidget* register_part = nullptr;
    QComboBox* view = nullptr;
    QDateEdit* as_of = nullptr;
    QLineEdit* filter = nullptr;
    record_table::RecordTable* table = nullptr;
    QLabel* total_lbl = nullptr;
    QHBoxLayout* actions = nullptr;
    QPushButton* btn_pay = nullptr;
    QPushButton* btn_advance = nullptr;
    QPushButton* btn_dispute = nullptr;
    QPushButton* btn_waive = nullptr;
    QPushButton* btn_writeoff = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_approve = nullptr;
    QPushButton* btn_reject = nullptr;

private:
    QHash<qint64, DuesRegisterRow> by_id_;
    QHash<qint64, AdjustmentLogRow> adj_by_id_;
public:
    bool run_busy = false;

private:
    // The basis line's text, its links in no colour of their own.
    QString basis_html_;
    // The society bills by invoice (its schedule's basis).
    bool by_invoice_ = false;
    struct RecordedPayment;
    void payment_recorded(const JobOutcome<std::shared_ptr<RecordedPayment>>& outcome);
    WorkProgress* progress_ = nullptr;
    bool recording_ = false;
    Job payment_job_;
    QList<QPushButton*> demand_buttons() const;
    // Runs one engine call on the selected demand (the service acts for the
    // signed-in user, whose permission the handler has checked): an error shown under warn_title with
    // the tab left as it was; on success the change is audited with the
    // demand before and after, and the tab reloads. True when it went through.
    bool change_demand(const DuesRegisterRow& row, const QString& warn_title, const QString& action,
                       const QString& summary, const std::function<AuditSnapshot()>& call);
    // Write-off and cancellation of `row`, the demand its handler read before
    // asking anything (a reload meanwhile clears the selection): a reason,
    // then the closing call.
    void close_demand(const DuesRegisterRow& row, const QString& title, const QString& prompt,
                      const QString& warn_title, const QString& action, const QString& done,
                      void (DuesService::*op)(qint64, const QString&) const);
    void decide(bool approve);
    AuditSnapshot demand_snapshot(qint64 demand_id) const;
};
