/*
 * Runs the Billing screen: tabs whose content is built on demand, and two jobs, a scan for what is
 * due and the run that bills it. A press of a run button passes permission, engine and schedule
 * checks, then goes through scan_then() to a confirmation dialog and on to kick_run();
 * on_run_done() records, reports and refreshes. Launch catch-up and single bills go to kick_run()
 * without a scan. The run buttons are on only when neither job is going and the user may manage
 * billing, and a tab built late picks up that state through tab_built().
 */
#include "app/pages/billing/auto_billing_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/bill_members_tab.h"
#include "app/pages/billing/billing_schedule_tab.h"
#include "app/pages/billing/catch_up_dialog.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/pages/billing/invoice_templates_tab.h"
#include "app/pages/dues/late_fees_tab.h"
#include "app/pages/dues/payment_reminders_tab.h"
#include "app/pages/billing/per_flat_rates_tab.h"
#include "app/pages/billing/run_history_tab.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/platform/errors.h"
#include "core/books/voucher_engine.h"
#include "ui/kit/lazy_tab.h"
#include "ui/kit/page.h"
#include "ui/kit/reload_on_change.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/work_progress.h"

#include <QDebug>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The service shares the page's session; a session without an engine (the
// page then posts nothing) still gives the service one of its own.
CompanySession service_session(const CompanySession& s)
{
    return s.engine ? s : s.for_worker();
}

QWidget* placeholder(const QString& sentence, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 12, 0, 0);
    auto* label = new QLabel(sentence, w);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color:%1; font-size:12px;").arg(rwa_theme::THEME().value(QStringLiteral("text_secondary"))));
    v->addWidget(label);
    v->addStretch();
    return w;
}

// Looks up a schedule field by its save key, so an audit snapshot needs nothing but the keys of
// the save. An unknown key gives an invalid QVariant, not an error, so a new schedule field needs
// an entry here for its value to show in the audit.
QVariant schedule_value(const BillingSchedule& s, const QString& key)
{
    // An unset optional becomes an invalid QVariant, which keeps "no rate" apart from a rate of 0.
    const auto opt = [](const auto& v) { return v ? QVariant(*v) : QVariant(); };
    // Built on the first call and shared by later ones. The readers capture nothing and take the
    // schedule as an argument, so no earlier schedule is held on to.
    static const QHash<QString, std::function<QVariant(const BillingSchedule&)>> get = {
        {QStringLiteral("enabled"), [](const BillingSchedule& s) { return QVariant(s.enabled); }},
        {QStringLiteral("frequency"), [](const BillingSchedule& s) { return QVariant(s.frequency); }},
        {QStringLiteral("day_of_month"), [](const BillingSchedule& s) { return QVariant(s.day_of_month); }},
        {QStringLiteral("area_basis"), [](const BillingSchedule& s) { return QVariant(s.area_basis); }},
        {QStringLiteral("default_narration"), [](const BillingSchedule& s) { return QVariant(s.default_narration); }},
        {QStringLiteral("gst_rate"), [](const BillingSchedule& s) { return QVariant(s.gst_rate); }},
        {QStringLiteral("gst_exempt_enabled"), [](const BillingSchedule& s) { return QVariant(s.gst_exempt_enabled); }},
        {QStringLiteral("gst_exempt_threshold"),
         [](const BillingSchedule& s) { return QVariant(s.gst_exempt_threshold); }},
        {QStringLiteral("anchor_period"), [](const BillingSchedule& s) { return QVariant(s.anchor_period); }},
        {QStringLiteral("billing_basis"), [](const BillingSchedule& s) { return QVariant(s.billing_basis); }},
        {QStringLiteral("waiver_requires_approval"),
         [](const BillingSchedule& s) { return QVariant(s.waiver_requires_approval); }},
        {QStringLiteral("waiver_cap_amount"), [](const BillingSchedule& s) { return QVariant(s.waiver_cap_amount); }},
        {QStringLiteral("late_fee_enabled"), [](const BillingSchedule& s) { return QVariant(s.late_fee_enabled); }},
        {QStringLiteral("late_fee_type"), [](const BillingSchedule& s) { return QVariant(s.late_fee_type); }},
        {QStringLiteral("late_fee_value"), [](const BillingSchedule& s) { return QVariant(s.late_fee_value); }},
        {QStringLiteral("late_fee_grace_days"),
         [](const BillingSchedule& s) { return QVariant(s.late_fee_grace_days); }},
        {QStringLiteral("late_fee_min_dues"), [](const BillingSchedule& s) { return QVariant(s.late_fee_min_dues); }},
        {QStringLiteral("late_fee_narration"),
         [](const BillingSchedule& s) { return QVariant(s.late_fee_narration); }},
    };
    if (key == QLatin1String("rate_per_sqft"))
        return opt(s.rate_per_sqft);
    if (key == QLatin1String("default_amount"))
        return opt(s.default_amount);
    if (key == QLatin1String("template_id"))
        return opt(s.template_id);
    const auto it = get.constFind(key);
    return it == get.cend() ? QVariant() : (*it)(s);
}

// Takes only the keys from the save's items and ignores their values; the values come from the
// schedule passed in. Two snapshots over the same items therefore line up pair by pair.
AuditSnapshot schedule_snapshot(const BillingSchedule& s, const ScheduleItems& keys)
{
    AuditSnapshot out;
    for (const auto& [key, value] : keys)
        out << qMakePair(key, schedule_value(s, key));
    return out;
}

QStringList periods_of(const QVector<BillingPreview>& previews)
{
    QStringList out;
    for (const BillingPreview& p : previews)
        out << p.period;
    return out;
}


// The holder's content as a T if it was built already, else null.
template <class T>
T* if_built(const LazyTab* holder)
{
    // built_content() is asked, not content(), so a refresh or permission pass never loads a tab
    // nobody opened. The cast also gives null for content of another type, such as the placeholder
    // shown when the dues register failed to open.
    return holder ? qobject_cast<T*>(holder->built_content()) : nullptr;
}

// The holder's content as a T, built now if it was not yet.
template <class T>
T* built(LazyTab* holder)
{
    // The result can be null even after building, because the dues holder may have ended up with
    // its placeholder, so callers of dues_tab() must check it.
    return holder ? qobject_cast<T*>(holder->content()) : nullptr;
}

} // namespace

namespace billing_ui {

QVBoxLayout* tab_layout(QWidget* tab, int spacing)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(spacing);
    return outer;
}

// The card is already in `outer` when the form comes back, so cards stand in the order they were
// asked for, whatever the order their rows are filled in.
QFormLayout* settings_card(QWidget* tab, QVBoxLayout* outer)
{
    auto* card = new QFrame(tab);
    card->setObjectName(QStringLiteral("card"));
    auto* form = new QFormLayout(card);
    form->setContentsMargins(16, 14, 16, 14);
    form->setSpacing(8);
    outer->addWidget(card);
    return form;
}

QLabel* note(const QString& text, const char* colour_key, int px, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The first arg() fills %1 and the second %2: a theme colour of #666666 and px 12 give
    // "color:#666666; font-size:12px;".
    label->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;")
                             .arg(rwa_theme::THEME().value(QString::fromLatin1(colour_key)))
                             .arg(px));
    return label;
}

// Call this last for a tab: the stretch it ends with pushes the content to the top, and a widget
// added to `outer` afterwards would sit below the gap. The pair holds the save button first, then
// the run button.
std::pair<QPushButton*, QPushButton*> settings_buttons(QWidget* tab, QVBoxLayout* outer, const QString& save_text,
                                                       const QString& run_text)
{
    auto* row = new QHBoxLayout();
    auto* save = new QPushButton(save_text, tab);
    save->setObjectName(QStringLiteral("btn_primary"));
    auto* run = new QPushButton(run_text, tab);
    for (QPushButton* b : {save, run}) {
        b->setFixedHeight(32);
        row->addWidget(b);
    }
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch(1);
    return {save, run};
}

QLineEdit* filter_edit(const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(28);
    edit->setClearButtonEnabled(true);
    return edit;
}

} // namespace billing_ui

// Saves the given items and records the change as the service stored it, by reading the schedule
// back on both sides of the save. A UserError is shown to the user and returns false with no audit
// entry; other exceptions go on to the caller.
bool save_schedule_audited(QWidget* tab, AutoBillingPage* page, const ScheduleItems& items, const QString& action,
                           const QString& summary)
{
    // Has to be read ahead of the save, or both snapshots would show the new values.
    const BillingSchedule before = page->svc.get_schedule();
    try {
        page->svc.save_schedule(items);
    } catch (const UserError& e) {
        QMessageBox::warning(tab, QStringLiteral("Cannot save"), e.message());
        return false;
    }
    const BillingSchedule after = page->svc.get_schedule();
    page_audit(tab, page->actor(), action, QStringLiteral("billing"), after.id, summary,
               schedule_snapshot(before, items), schedule_snapshot(after, items));
    return true;
}

// T needs a constructor taking the page and a parent widget; it runs when the holder builds its
// content, not here. The content_built connection is what gives a tab first opened in the middle
// of a run the right button states.
template <class T>
LazyTab* AutoBillingPage::lazy_tab(QTabWidget* into, const QString& title)
{
    auto* holder = new LazyTab([this](QWidget* parent) -> QWidget* { return new T(this, parent); }, into);
    connect(holder, &LazyTab::content_built, this, &AutoBillingPage::tab_built);
    into->addTab(holder, title);
    return holder;
}

// tree and engine are borrowed from the session with get() and not owned by the page. engine may
// be null, which is why the posting paths ask engine_or_warn() first, while svc is given its
// session through service_session().
AutoBillingPage::AutoBillingPage(const CompanySession& session_, QWidget* parent)
    : ScreenPage(parent), session(session_), db(session_.db), company_id(session_.company_id),
      tree(session_.tree.get()), engine(session_.engine.get()), svc(service_session(session_)),
      billing(session_.db, session_.company_id), actor_(session_.actor)
{
    set_audit_context(this, session);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 0, 24, 24);
    root->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Billing"), this);
    title->setObjectName(QStringLiteral("page_title"));
    auto* subtitle = new QLabel(QStringLiteral("Bill members for any amount, date and service \u2014 or set up "
                                               "automatic recurring billing under Advanced."),
                                this);
    subtitle->setObjectName(QStringLiteral("page_subtitle"));
    root->addWidget(title);
    root->addWidget(subtitle);

    tabs = new QTabWidget(this);
    bill_ = lazy_tab<BillMembersTab>(tabs, QStringLiteral("Bill Members"));
    // This tab has a factory of its own instead of lazy_tab() because it also hooks up reloading
    // on record changes and falls back to a placeholder if the register's constructor throws.
    dues_ = new LazyTab(
        [this](QWidget* parent) -> QWidget* {
            try {
                auto* dues = new DuesRegisterTab(this, parent);
                reload_on_change(dues, {RecordKind::Flats, RecordKind::Members, RecordKind::Vouchers},
                                 [dues] { dues->refresh(); });
                return dues;
            } catch (const std::exception& e) {
                // The rest of the page works without the register.
                qWarning().noquote() << "dues register unavailable:" << error_text(e);
                return placeholder(QStringLiteral("The dues register could not be opened."), parent);
            }
        },
        tabs);
    connect(dues_, &LazyTab::content_built, this, &AutoBillingPage::tab_built);
    tabs->addTab(dues_, QStringLiteral("Dues"));

    auto* advanced = new QWidget(this);
    auto* adv = new QVBoxLayout(advanced);
    adv->setContentsMargins(0, 6, 0, 0);
    auto* note = new QLabel(QStringLiteral("Advanced \u2014 automatic recurring billing, late fees, invoice templates, "
                                           "reminders and run history. Not needed for day-to-day billing."),
                            advanced);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1; font-size:11px; padding:2px 0 6px;")
                            .arg(rwa_theme::THEME().value(QStringLiteral("text_secondary"))));
    adv->addWidget(note);
    adv_tabs = new QTabWidget(advanced);
    schedule_ = lazy_tab<ScheduleTab>(adv_tabs, QStringLiteral("Auto-schedule"));
    per_flat_ = lazy_tab<PerFlatTab>(adv_tabs, QStringLiteral("Per-flat rates"));
    late_fees_ = lazy_tab<LateFeesTab>(adv_tabs, QStringLiteral("Late fees"));
    templates_ = lazy_tab<TemplatesTab>(adv_tabs, QStringLiteral("Templates"));
    reminders_ = lazy_tab<PaymentRemindersTab>(adv_tabs, QStringLiteral("Payment reminders"));
    history_ = lazy_tab<RunHistoryTab>(adv_tabs, QStringLiteral("Run history"));
    adv->addWidget(adv_tabs, 1);
    tabs->addTab(advanced, QStringLiteral("Advanced"));
    root->addWidget(tabs, 1);
    progress = new WorkProgress(this);
    root->addWidget(progress);
    // Cancel in the strip reaches the scan alone; a billing run is not stopped from here. The
    // lambda reads scan_ at the time of the press, so one connection serves each later scan.
    connect(progress, &WorkProgress::cancel_requested, this, [this] { scan_.cancel(); });

    // Watching begins once the holders are assigned, because a tab that gets built ends in
    // apply_permissions(), which looks through them.
    LazyTab::build_when_current(adv_tabs);
    LazyTab::build_when_current(tabs);
    // Opening Advanced shows its current tab.
    guarded_connect(tabs, &QTabWidget::currentChanged, this, [this, advanced](int index) {
        // Going to Advanced leaves the inner tab index as it was, say 0 for Auto-schedule, so the
        // inner tabs send no change signal of their own and their current tab has to be built from
        // here.
        if (tabs->widget(index) == advanced)
            LazyTab::build_at(adv_tabs, adv_tabs->currentIndex());
    });
    set_run_buttons_enabled(true);
    // The tab in view is the only one loaded with the page.
    LazyTab::build_at(tabs, tabs->currentIndex());
}

// Asking for a tab through these accessors builds it. Code that only wants to bring open tabs up
// to date uses if_built() instead.
BillMembersTab* AutoBillingPage::bill_tab() { return built<BillMembersTab>(bill_); }
DuesRegisterTab* AutoBillingPage::dues_tab() { return built<DuesRegisterTab>(dues_); }
ScheduleTab* AutoBillingPage::schedule_tab() { return built<ScheduleTab>(schedule_); }
PerFlatTab* AutoBillingPage::per_flat_tab() { return built<PerFlatTab>(per_flat_); }
LateFeesTab* AutoBillingPage::late_fees_tab() { return built<LateFeesTab>(late_fees_); }
TemplatesTab* AutoBillingPage::templates_tab() { return built<TemplatesTab>(templates_); }
PaymentRemindersTab* AutoBillingPage::reminders_tab() { return built<PaymentRemindersTab>(reminders_); }
RunHistoryTab* AutoBillingPage::history_tab() { return built<RunHistoryTab>(history_); }

void AutoBillingPage::tab_built()
{
    // Its constructor loaded its data; the buttons follow the user and any run going.
    apply_permissions();
}

// The callbacks of both jobs use this page, so the jobs are stopped before its members are
// destroyed.
AutoBillingPage::~AutoBillingPage() { stop_run(); }

bool AutoBillingPage::can_manage() const { return actor_.can(QLatin1String(auth::MANAGE_BILLING)); }

void AutoBillingPage::stop_run()
{
    scan_.stop();
    current_job.stop();
}

// Changes the acting user without rebuilding the page. actor_ is set before apply_permissions(),
// which reads it through can_manage().
void AutoBillingPage::act_for(const Actor& actor)
{
    actor_ = actor;
    svc = svc.acting_for(actor);
    apply_permissions();
}

// Run buttons depend on permission and on whether a job is going; the save and template buttons
// depend on permission alone, so they stay usable during a run. Tabs not built yet are passed over
// and get the same treatment through tab_built().
void AutoBillingPage::apply_permissions()
{
    set_run_buttons_enabled(!is_running() && !scanning_);
    const bool may = can_manage();
    QList<QPushButton*> buttons;
    if (auto* t = if_built<ScheduleTab>(schedule_))
        buttons << t->save_btn;
    if (auto* t = if_built<LateFeesTab>(late_fees_))
        buttons << t->save_btn;
    if (auto* t = if_built<PerFlatTab>(per_flat_))
        buttons << t->save_btn;
    if (auto* t = if_built<TemplatesTab>(templates_))
        buttons << t->add_btn << t->edit_btn << t->delete_btn;
    // as_const stops the range loop from detaching the list, which would copy it if it were
    // shared.
    for (QPushButton* b : std::as_const(buttons))
        if (b)
            b->setEnabled(may);
    if (auto* dues = if_built<DuesRegisterTab>(dues_))
        dues->sync_actions();
}

// The three buttons share one state because each leads to a run and the page has room for one run
// at a time.
void AutoBillingPage::set_run_buttons_enabled(bool enabled)
{
    // A user without the billing permission never gets them.
    const bool on = enabled && can_manage();
    if (auto* t = if_built<ScheduleTab>(schedule_))
        t->run_now->setEnabled(on);
    if (auto* t = if_built<LateFeesTab>(late_fees_))
        t->assess_now->setEnabled(on);
    if (auto* t = if_built<BillMembersTab>(bill_))
        t->bill_btn->setEnabled(on);
}

bool AutoBillingPage::engine_or_warn(const QString& text)
{
    if (engine)
        return true;
    QMessageBox::warning(this, QStringLiteral("Engine unavailable"), text);
    return false;
}

// Bills the due periods from the saved schedule, so edits not yet saved on the Auto-schedule tab
// do not count. The test for a job already going comes first in the condition, so a press during a
// run or scan ends quietly before the permission check.
void AutoBillingPage::run_now()
{
    if (is_running() || scanning_ || !require_permission(this, actor_, QLatin1String(auth::MANAGE_BILLING)))
        return;
    if (!engine_or_warn(QStringLiteral("The accounting engine isn't available \u2014 auto-billing can't post vouchers. "
                                       "Re-open the company.")))
        return;
    const BillingSchedule sched = svc.get_schedule();
    if (!sched.enabled) {
        QMessageBox::information(this, QStringLiteral("Auto-billing disabled"),
                                 QStringLiteral("Enable auto-billing and save the schedule first."));
        return;
    }
    // The callback runs after run_now() has returned and sched is gone, so it carries its own copy
    // of the basis.
    scan_then(true, [this, basis = sched.billing_basis](const DueScan& due) {
        // Only the billing previews decide whether there is work here; charging late fees on their
        // own is the task of assess_late_fees_now().
        if (due.previews.isEmpty()) {
            QMessageBox::information(this, QStringLiteral("Nothing due"),
                                     QStringLiteral("No billing periods are due. Check the anchor period and that the "
                                                    "schedule is enabled."));
            return;
        }
        CatchUpConfirmDialog dialog(due.previews, due.fees, basis, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Billing goes on as period names only, while the fees go on as the very assessments the
        // user saw in the dialog.
        RunRequest request{periods_of(due.previews), due.fees, {}};
        request.options.area_fallback_confirmed = dialog.area_fallback_confirmed();
        kick_run(request);
    });
}

// Needs both switches of the saved schedule: auto-billing first, since fees are assessed against
// billing periods, then the late-fee rule itself.
void AutoBillingPage::assess_late_fees_now()
{
    if (is_running() || scanning_ || !require_permission(this, actor_, QLatin1String(auth::MANAGE_BILLING)))
        return;
    if (!engine_or_warn(QStringLiteral("The accounting engine isn't available \u2014 late fees can't post vouchers. "
                                       "Re-open the company.")))
        return;
    const BillingSchedule sched = svc.get_schedule();
    if (!sched.enabled) {
        QMessageBox::information(this, QStringLiteral("Auto-billing disabled"),
                                 QStringLiteral("Enable auto-billing and save the schedule first \u2014 late fees are "
                                                "assessed against billing periods."));
        return;
    }
    if (!sched.late_fee_enabled) {
        QMessageBox::information(this, QStringLiteral("Late fees disabled"),
                                 QStringLiteral("Enable the late-fee rule and save it first."));
        return;
    }
    scan_then(false, [this, basis = sched.billing_basis](const DueScan& due) {
        // An assessment can stand for a period with no flat to charge, so a list that is not empty
        // is no proof of work. Flat counts of 0, 0 and 4 go on to the dialog with all three
        // assessments; 0 and 0, or an empty list, end in the message.
        if (std::none_of(due.fees.begin(), due.fees.end(), [](const LateFeeAssessment& a) { return a.flat_count > 0; })) {
            QMessageBox::information(this, QStringLiteral("Nothing to charge"),
                                     QStringLiteral("No flats carry overdue dues above the minimum for any due period "
                                                    "(or every period has already been charged)."));
            return;
        }
        CatchUpConfirmDialog dialog({}, due.fees, basis, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The empty period list makes this a fee-only run, which kick_run() accepts because the
        // fee list has entries.
        kick_run(RunRequest{{}, due.fees, {}});
    });
}

// Looks for what is due as a job and calls `then` with the result if the scan succeeded and no run
// has begun meanwhile. A failed scan shows its error and a cancelled one ends quietly; in both
// cases `then` is not called and the page leaves its scanning state.
void AutoBillingPage::scan_then(bool billing, std::function<void(const DueScan&)> then)
{
    // Set for the whole scan, so that apply_permissions(), called for a newly built tab or a
    // change of user, does not turn the run buttons back on.
    scanning_ = true;
    set_run_buttons_enabled(false);
    progress->start(billing ? QStringLiteral("Looking for the periods due\u2026")
                             : QStringLiteral("Working out the late fees due\u2026"),
                     true);
    // The first lambda is the job's work and uses no member of the page: it has its own captures
    // of the session, the flag and the progress strip. The second is the page's side and takes the
    // outcome.
    scan_ = JobRunner::of(this)->run(
        this, QStringLiteral("the look for what is due"),
        [books = svc.session(), billing, strip = progress](const CancelToken& stop) {
            return scan_due(books, billing, stop, strip->reporter(stop));
        },
        [this, then = std::move(then)](const JobOutcome<DueScan>& outcome) {
            // Comes before the message box and before `then`, which may open a dialog, so the page
            // is out of its scanning state while the user reads. A run started by `then` can also
            // switch the buttons off without this call coming after it.
            scan_over();
            if (!outcome.ok()) {
                QMessageBox::critical(this, QStringLiteral("Could not check what is due"), outcome.error);
                return;
            }
            // The launch catch-up's run went first.
            if (!is_running())
                then(*outcome.value);
        });
    // A stopped read hands nothing over.
    JobRunner::when_over(scan_, this, [this] {
        // Without this a cancelled scan would leave scanning_ set and the run buttons off. The
        // test spares a scan that delivered its outcome a second pass through scan_over().
        if (scan_.cancelled())
            scan_over();
    });
}

void AutoBillingPage::scan_over()
{
    scanning_ = false;
    // If a run began during the scan, the progress strip and the buttons now belong to it, and
    // on_run_done() will reset them.
    if (!is_running()) {
        progress->finish();
        set_run_buttons_enabled(true);
    }
}

// Starts a run from previews already made, with no dialog. A user without the permission is turned
// away silently, unlike in run_now(). A scan in progress does not hold it back; that scan's result
// is then dropped in scan_then().
void AutoBillingPage::run_catch_up(const QVector<BillingPreview>& previews,
                                   const QVector<LateFeeAssessment>& fee_previews, bool area_fallback_confirmed)
{
    if (is_running() || !can_manage())
        return;
    RunRequest request{periods_of(previews), fee_previews, {}};
    request.options.area_fallback_confirmed = area_fallback_confirmed;
    kick_run(request);
}

// Bills one period for the chosen flats with the request's own amount, narration, date and basis.
// The schedule's enabled switch is not consulted, so this works with auto-billing off.
void AutoBillingPage::run_bill(const BillRequest& bill)
{
    if (is_running() || !require_permission(this, actor_, QLatin1String(auth::MANAGE_BILLING)))
        return;
    // A proforma posts no voucher and may go ahead without an engine. The basis is tested first,
    // so the && never reaches the engine warning for a proforma.
    if (bill.basis != auto_billing::BASIS_PROFORMA &&
        !engine_or_warn(QStringLiteral("The accounting engine isn't available \u2014 a tax invoice can't post its "
                                       "voucher. Re-open the company, or raise a Proforma.")))
        return;
    RunRequest request;
    request.bill_periods = {bill.period};
    request.options.flat_ids = bill.flat_ids;
    request.options.amount_override = bill.amount_override;
    request.options.narration_override = bill.narration_override;
    request.options.invoice_date_override = bill.invoice_date_override;
    request.options.dedup = bill.dedup;
    request.options.basis_override = bill.basis;
    request.options.area_fallback_confirmed = bill.area_fallback_confirmed;
    kick_run(request);
}

// Each way of starting a run ends here. Returns false and changes nothing if a run is going or
// both lists are empty; one filled list is enough. Permission is not checked here, so a new caller
// has to check it first.
bool AutoBillingPage::kick_run(const RunRequest& request)
{
    if (is_running() || (request.bill_periods.isEmpty() && request.fee_assessments.isEmpty()))
        return false;
    set_run_buttons_enabled(false);
    auto* worker = new RunWorker(svc.session(), engine != nullptr, request);
    // The window stops it on close and on a company switch.
    current_job = JobRunner::of(this)->place(worker, QStringLiteral("the billing run"), &RunWorker::run, &RunWorker::done,
                                      [token = worker->cancel_token()] { token.cancel(); });
    progress->start(QStringLiteral("Starting the billing run\u2026"), false);
    // Each period's bar runs to and fro until its flats are counted.
    JobRunner::deliver(current_job, worker, &RunWorker::stage, this, [this](const QString& text) {
        progress->label()->setText(text);
        progress->set_progress(0, 0);
    });
    JobRunner::deliver(current_job, worker, &RunWorker::progress, this,
                       [this](qint64 done, qint64 total) { progress->set_progress(done, total); });
    JobRunner::deliver(current_job, worker, &RunWorker::done, this,
                       [this](const RunSummaries& summaries, const QString& err) { on_run_done(summaries, err); });
    // A stopped run reports to nobody, but the page leaves its busy state.
    JobRunner::when_over(current_job, this, [this] {
        // The missing summaries and empty error would read as a failure, but on_run_done() sees
        // that the job was cancelled and returns before its failure message.
        if (current_job.cancelled())
            on_run_done(std::nullopt, QString());
    });
    // Started after the connections are made, so no stage, progress or done signal can go out
    // before the page listens.
    current_job.start();
    Q_EMIT run_state_changed(true);
    return true;
}

// Ends a run in every case: stopped, failed or finished. The busy state is cleared first, then the
// outcome is recorded and shown, and the open tabs are refreshed after that.
void AutoBillingPage::on_run_done(const RunSummaries& summaries, const QString& err)
{
    // A run stopped by its window going away reports to nobody.
    const bool stopped = current_job.cancelled();
    // `stopped` had to be read before this line, since the empty job put in place here knows
    // nothing of the old one's cancellation.
    current_job = Job();
    progress->finish();
    set_run_buttons_enabled(true);
    // Told once the outcome is shown and the tabs hold fresh data.
    struct Ended {
        // The destructor runs on whichever return is taken, so the stopped, failed and finished
        // paths all send the false that answers the true from kick_run().
        AutoBillingPage* page;
        ~Ended() { Q_EMIT page->run_state_changed(false); }
    } ended{this};
    if (stopped)
        return;
    // A run that hands over no summaries counts as failed even without an error text, and then
    // gets the general message.
    if (!err.isEmpty() || !summaries) {
        QMessageBox::critical(this, QStringLiteral("Billing failed"),
                              err.isEmpty() ? QStringLiteral("The billing run failed.") : err);
        refresh_built_tabs(false);
        return;
    }
    const RunTotals t = run_totals(*summaries);
    // Issues without a message are left out of the audit list, but they still count below, where
    // any entry in t.issues turns the closing message into a warning.
    QVariantList issues;
    for (const RunSummary& s : t.issues)
        if (!s.message.isEmpty())
            issues << s.message;
    // Written before the message box opens, so the record does not wait for the user to close it.
    // Two billing periods and one fee period with 48 invoices and 5 late fees read "2 billing + 1
    // late-fee run(s) — 48 invoice(s), 5 late fee(s)". There is no earlier state to compare with,
    // hence the empty "before" snapshot.
    page_audit(this, actor_, QStringLiteral("auto_billing_run"), QStringLiteral("billing"), std::nullopt,
               QStringLiteral("%1 billing + %2 late-fee run(s) \u2014 %3 invoice(s), %4 late fee(s)")
                   .arg(t.bill_periods.size())
                   .arg(t.fee_periods.size())
                   .arg(t.invoices)
                   .arg(t.late_fees),
               std::nullopt,
               AuditSnapshot{{QStringLiteral("bill_periods"), t.bill_periods},
                             {QStringLiteral("fee_periods"), t.fee_periods},
                             {QStringLiteral("invoices_created"), t.invoices},
                             {QStringLiteral("late_fees_charged"), t.late_fees},
                             {QStringLiteral("vouchers_posted"), t.billing_vouchers + t.fee_vouchers},
                             {QStringLiteral("issues"), issues}});
    const QString text = run_report_text(t);
    if (!t.issues.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Billing \u2014 done with issues"), text);
    else
        QMessageBox::information(this, QStringLiteral("Billing complete"), text);
    refresh_built_tabs(true);
}

// A failed run passes false and refreshes the history and schedule tabs only; a finished one
// passes true and adds the bill and dues tabs.
void AutoBillingPage::refresh_built_tabs(bool all)
{
    // A tab not built yet loads fresh data when it is.
    if (auto* t = if_built<RunHistoryTab>(history_))
        t->refresh();
    if (auto* t = if_built<ScheduleTab>(schedule_))
        t->refresh();
    if (!all)
        return;
    if (auto* t = if_built<BillMembersTab>(bill_))
        t->refresh();
    if (auto* dues = if_built<DuesRegisterTab>(dues_)) {
        try {
            dues->refresh();
        } catch (...) {
            // The run's outcome has been shown; a stale dues view is refreshed on the next visit.
        }
    }
}

// Reaches the schedule and per-flat tabs only if they are built; calling this never builds one.
void AutoBillingPage::notify_templates_changed()
{
    if (auto* t = if_built<ScheduleTab>(schedule_))
        t->refresh();
    if (auto* t = if_built<PerFlatTab>(per_flat_))
        t->refresh();
}

// Only the waiver log's key leads anywhere; other keys are ignored. dues_tab() builds the register
// if needed, and when it could not be opened the page stays on the tab it was showing.
void AutoBillingPage::select_sub_tab(const QString& key)
{
    if (key != QLatin1String(billing_ui::WAIVER_LOG_KEY))
        return;
    auto* dues = dues_tab();
    if (!dues)
        return;
    // The tab widget holds the lazy holder, not the register inside it, so the holder is what must
    // be made current. This comes before show_waiver_log(), so the Dues tab is already in front
    // when the log is asked for.
    tabs->setCurrentWidget(dues_);
    dues->show_waiver_log();
}
