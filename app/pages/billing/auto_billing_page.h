#pragma once
// The society's "Billing" page: Bill Members, Dues and the Advanced tabs
// (schedule, per-flat rates, late fees, templates, payment reminders, run
// history), and the one billing run at a time.
//
// Every run (Run now, Assess late fees now, Bill Members, the launch
// catch-up) is confirmed by the user first and goes through kick_run to a
// RunWorker on a thread of its own. What Run now and Assess late fees now
// ask about is read on a worker too (years of bills take a while), the
// page's strip showing it; the strip shows a run at work as well. While it
// runs, everything that writes invoices or their numbers is disabled
// (run_state_changed tells the tabs);
// the page's window cancels and waits for it on close or company switch, and
// the page itself does so when it goes away outside a window.
//
// Each tab is built and loaded the first time it is shown (or asked for
// through its accessor), so opening the page loads only Bill Members.

#include "app/services/dues/billing_run_worker.h"
#include "app/services/dues/auto_billing_service.h"
#include "app/services/billing/billing.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BillMembersTab;
class DuesRegisterTab;
class LazyTab;
class LateFeesTab;
class PaymentRemindersTab;
class PerFlatTab;
class QTabWidget;
class RunHistoryTab;
class ScheduleTab;
class TemplatesTab;
class VoucherEngine;
class WorkProgress;

class AutoBillingPage;

// The pieces the Billing page's tabs share.
namespace billing_ui {
// The sub-tab key of Dues › Waiver log, where held reductions are decided.
inline constexpr const char* WAIVER_LOG_KEY = "waivers";
// The tab's outer layout (margins 0, 8, 0, 0) with the given spacing.
QVBoxLayout* tab_layout(QWidget* tab, int spacing);
// A framed "card" panel added to outer, holding a form.
QFormLayout* settings_card(QWidget* tab, QVBoxLayout* outer);
// A word-wrapped note in a theme colour ("text_dim", "text_secondary").
QLabel* note(const QString& text, const char* colour_key, int px, QWidget* parent);
// The primary Save button and the run button, left-aligned under the card,
// then the stretch that keeps the card at the top.
std::pair<QPushButton*, QPushButton*> settings_buttons(QWidget* tab, QVBoxLayout* outer, const QString& save_text,
                                                       const QString& run_text);
// The filter line of a table (28 px, clear button).
QLineEdit* filter_edit(const QString& placeholder, QWidget* parent);
} // namespace billing_ui

// Saves these schedule keys as the screen's user and records `action` in the
// audit log with the keys' values before and after. A refusal of the service
// shows "Cannot save" with its sentence; false then, nothing written.
bool save_schedule_audited(QWidget* tab, AutoBillingPage* page, const ScheduleItems& items, const QString& action,
                           const QString& summary);

// The parameters of a Bill Members run.
struct BillRequest {
    QString period;
    QVector<qint64> flat_ids;
    std::optional<double> amount_override;
    QString narration_override;
    QString invoice_date_override;
    bool dedup = true;
    QString basis;
    bool area_fallback_confirmed = false;
};

class AutoBillingPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    // Every action is checked against the session's user, whom the page acts
    // for; a session without an engine posts nothing.
    explicit AutoBillingPage(const CompanySession& session, QWidget* parent = nullptr);
    ~AutoBillingPage() override;

    CompanySession session;
    Database db;
    qint64 company_id;
    AccountTree* tree;
    VoucherEngine* engine;
    AutoBillingService svc;
    BillingService billing;

    // ---- run entry points (each does nothing while a run is going)
    void run_now();
    void assess_late_fees_now();
    // The launch catch-up the user has already confirmed.
    void run_catch_up(const QVector<BillingPreview>& previews,
                      const QVector<LateFeeAssessment>& fee_previews = {}, bool area_fallback_confirmed = false);
    // One flat's bill from the members tab.
    void run_bill(const BillRequest& bill);
    // The one way a run starts; false when nothing was started.
    bool kick_run(const RunRequest& request);
    void on_run_done(const RunSummaries& summaries, const QString& err);

    bool is_running() const { return current_job.running(); }
    // Reading what Run now or Assess late fees now asks about.
    bool scanning() const { return scanning_; }
    // Stops a reading of what is due, and asks a running run to stop after
    // its current period; waits for both.
    void stop_run();
    // Whether the acting user may run billing and change its settings.
    bool can_manage() const;
    const Actor& actor() const { return actor_; }
    // Another acting user: every write control of the page and its tabs follows.
    void act_for(const Actor& actor) override;
    void apply_permissions() override;
    // Tells the two tabs with a template choice to reload.
    void notify_templates_changed();
    // Links from other pages land here: "waivers" shows Dues with its waiver
    // log, where held reductions are decided; other keys change nothing.
    Q_INVOKABLE void select_sub_tab(const QString& key);

    // ---- what the page holds
    Job current_job;
private:
    Job scan_;
public:
    WorkProgress* progress = nullptr;
    QTabWidget* tabs = nullptr;
    QTabWidget* adv_tabs = nullptr;

    // The tabs, each built now if it was not yet. The Dues tab is null when
    // the register could not be opened (its tab then says so).
    BillMembersTab* bill_tab();
    DuesRegisterTab* dues_tab();
    ScheduleTab* schedule_tab();
    PerFlatTab* per_flat_tab();
    LateFeesTab* late_fees_tab();
    TemplatesTab* templates_tab();
    PaymentRemindersTab* reminders_tab();
    RunHistoryTab* history_tab();

Q_SIGNALS:
    // A run started (true), or ended (false) and its outcome was shown.
    void run_state_changed(bool running);

private:
    // Reads what is due (scan_due) on a worker, then calls `then` with it
    // unless the read was stopped, failed (said in a box) or a run started
    // meanwhile.
    void scan_then(bool billing, std::function<void(const DueScan&)> then);
    void scan_over();
    void set_run_buttons_enabled(bool enabled);
    bool engine_or_warn(const QString& text);
    // Adds a tab of `into` whose T is made the first time it is shown or
    // asked for.
    template <class T>
    LazyTab* lazy_tab(QTabWidget* into, const QString& title);
    // Reloads the tabs already built after a run: history and schedule, and
    // with `all` Bill Members and Dues too.
    void refresh_built_tabs(bool all);
    // Gives a tab built late the page's current permission and run state.
    void tab_built();

    LazyTab* bill_ = nullptr;
    LazyTab* dues_ = nullptr;
    LazyTab* schedule_ = nullptr;
    LazyTab* per_flat_ = nullptr;
    LazyTab* late_fees_ = nullptr;
    LazyTab* templates_ = nullptr;
    LazyTab* reminders_ = nullptr;
    LazyTab* history_ = nullptr;
    bool scanning_ = false;

    Actor actor_;
};
