/*
 * Lets the committee approve, correct or reject residents' self sign-ups on the portal. refresh()
 * requests the list and on_list_loaded() keeps it in rows_, from which the table is drawn and the
 * selected sign-up looked up. The decision handlers take their row from decidable_row() and pass
 * it to call_action(); when the portal agrees, on_action_done() writes the audit entry, stores an
 * approved resident locally, starts a sync and reloads. Requests go through start_polling(), and a
 * load number and a decision flag keep replies and controls in step. Two dialogs collect the
 * reject reason or the corrections.
 */
#include "app/pages/portal/pending_approvals_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/services/portal/cloud_sync_worker.h"
#include "app/pages/common/session_host.h"
#include "app/services/portal/signup_queue_worker.h"
#include "app/services/portal/cloud_sync_claims.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcApprovals, "app.pages.pending_approvals")

namespace {

const QString kEditMembers = QString::fromLatin1(auth::EDIT_MEMBERS);

// A queue item's member as text; missing, null and other kinds read as "".
QString field(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Seventeen significant digits keep a long number whole: 919876543210 reads "919876543210",
    // where the default of six would give "9.19877e+11".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

// The reply member counts as yes: true, a non-zero number, non-empty text.
bool truthy(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    // Text is judged by being there, not by its meaning: "false" and "0" count as yes.
    if (v.isString())
        return !v.toString().isEmpty();
    // Arrays and objects count when they have at least one member; null and missing values fall
    // through to no.
    if (v.isArray())
        return !v.toArray().isEmpty();
    if (v.isObject())
        return !v.toObject().isEmpty();
    return false;
}

// For display: "TENANT" becomes "Tenant", and an empty text is returned unchanged.
QString capitalised(const QString& s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1).toLower(); }

// Puts the role into the words of the approval question; one outside the three is shown as it
// came.
QString place_text(const QString& role)
{
    if (role == FlatsService::ROLE_TENANT)
        return QStringLiteral("primary tenant");
    if (role == FlatsService::ROLE_FAMILY)
        return QStringLiteral("family member");
    if (role == FlatsService::ROLE_OWNER)
        return QStringLiteral("primary owner");
    return role;
}

// What approving links, in one sentence, then what the register check found.
QString approval_text(const SignupApproval& a)
{
    // The pieces are joined by blank lines. A claim without a valid flat id says that no flat is
    // linked instead of promising a link. Name, flat and role go in through one arg() call, so a
    // "%2" typed into a name is not expanded.
    QStringList parts;
    if (a.claim.flat_desktop_id.isValid())
        parts << QStringLiteral("%1 will be linked to %2 as %3.").arg(a.claim.name, a.flat_label, place_text(a.claim.role));
    else
        parts << QStringLiteral("No flat will be linked.");
    parts << a.notes;
    return parts.join(QStringLiteral("\n\n"));
}

// One filter entry: the label on screen, and the status for the list request, which refresh()
// reads back as the combo's item data.
struct StatusChoice {
    const char* text;
    const QString& value;
};
// The first entry is the one a freshly filled combo selects, so the page opens on pending
// sign-ups.
const StatusChoice kStatuses[] = {{"Pending only", signup_queue::STATUS_PENDING},
                                  {"All open", signup_queue::FILTER_ALL_OPEN},
                                  {"Everything", signup_queue::FILTER_ALL}};

// Whatever is neither a rejection nor an edited approval is logged as a plain approval.
const char* audit_action(const QString& action)
{
    if (action == QLatin1String(signup_queue::REJECT))
        return "reject_signup";
    if (action == QLatin1String(signup_queue::EDIT_AND_APPROVE))
        return "edit_approve_signup";
    return "approve_signup";
}

} // namespace

// Cuts the local time to 16 characters, the length of a date and minutes written as yyyy-MM-dd
// HH:mm.
QString fmt_when(const QString& iso)
{
    return iso.isEmpty() ? QString() : date_format::local_time_text(iso).left(16);
}

// refresh() comes after build_ui() because it reads the status combo and writes to the table and
// the summary.
PendingApprovalsPage::PendingApprovalsPage(const CompanySession& session, QWidget* parent)
    : PortalPage(session, parent), decisions(session)
{
    build_ui();
    refresh();
}

PendingApprovalsPage::~PendingApprovalsPage()
{
    // None of the page's calls may still run when it goes.
    jobs_.stop();
}

void PendingApprovalsPage::build_ui()
{
    auto* layout = page_frame::root_layout(this, 12);
    page_frame::add_header(this, layout, QStringLiteral("Pending approvals"),
        QStringLiteral("Residents who self-signed-up via your join link. Review the details, then approve, reject with a "
                       "reason, or correct typos and approve. Approving creates the member record automatically."));

    page_frame::Bar bar(this, layout);
    filter_edit = bar.add_filter(QStringLiteral("\U0001F50D Filter by name / phone / email / flat\u2026"));
    status_combo = bar.add_combo();
    // Filled before currentIndexChanged is connected further down: the first item moves the index
    // from -1 to 0, which would otherwise start a load here and a second one from the constructor.
    for (const StatusChoice& s : kStatuses)
        status_combo->addItem(QString::fromLatin1(s.text), s.value);
    btn_refresh = bar.add_button(QStringLiteral("Refresh"));

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    btn_approve = new QPushButton(QStringLiteral("\u2713 Approve"), this);
    btn_approve->setObjectName(QStringLiteral("btn_primary"));
    btn_edit = new QPushButton(QStringLiteral("\u270F Edit and approve"), this);
    btn_reject = new QPushButton(QStringLiteral("\u2717 Reject with reason"), this);
    actions->addWidget(btn_approve);
    actions->addWidget(btn_edit);
    actions->addWidget(btn_reject);
    actions->addStretch(1);
    layout->addLayout(actions);

    table = new record_table::RecordTable({QStringLiteral("Flat"), QStringLiteral("Name"), QStringLiteral("Mobile"),
                                           QStringLiteral("Email"), QStringLiteral("Role"), QStringLiteral("Submitted"),
                                           QStringLiteral("Status"), QStringLiteral("Reason")},
                                          this);
    table_utils::style_table(table, {1, 3});
    // Columns fit the rows in view and the next few dozen: measuring every
    // sign-up costs more than showing it.
    table->horizontalHeader()->setResizeContentsPrecision(50);
    // A decision concerns a single sign-up, and selected_row() looks at the first selected row
    // only.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setDefaultSectionSize(28);
    layout->addWidget(table, 1);

    summary = new QLabel(this);
    // Error texts and the society name from the portal's reply end up here, so they are shown
    // literally.
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    const QString secondary = rwa_theme::THEME().value(QStringLiteral("text_secondary"));
    summary->setStyleSheet(QStringLiteral("color:%1; font-size:11px; padding:4px;").arg(secondary));
    layout->addWidget(summary);

    connect(filter_edit, &QLineEdit::textChanged, this, &PendingApprovalsPage::apply_filter);
    connect(status_combo, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(btn_refresh, &QPushButton::clicked, this, &PendingApprovalsPage::refresh);
    connect(btn_approve, &QPushButton::clicked, this, &PendingApprovalsPage::on_approve);
    connect(btn_edit, &QPushButton::clicked, this, &PendingApprovalsPage::on_edit_and_approve);
    connect(btn_reject, &QPushButton::clicked, this, &PendingApprovalsPage::on_reject);
    update_busy();
}

// Permission, tooltips and cursor are worked out again whenever the page comes into view, as they
// may have changed while it was hidden.
void PendingApprovalsPage::showEvent(QShowEvent* event)
{
    PortalPage::showEvent(event);
    update_busy();
}

// Runs the worker as a background job and hands its outcome to `on_done`. The order matters:
// delivery is set up before start(), so a quick reply can't be missed, and the job is in jobs_ by
// then, so the destructor's stop() covers it.
void PendingApprovalsPage::start_polling(SignupQueueWorker* worker,
                                  std::function<void(const QVariant&, const QString&)> on_done)
{
    const Job job = JobRunner::of(this)->place(worker, QStringLiteral("the sign-up queue request"),
                                               &SignupQueueWorker::run, &SignupQueueWorker::done);
    JobRunner::deliver(job, worker, &SignupQueueWorker::done, this, std::move(on_done));
    jobs_.add(job);
    job.start();
}

void PendingApprovalsPage::refresh()
{
    const QString token = svc.sync_token().trimmed();
    // Without a sync token there is no portal account to ask, so rows from an earlier load are
    // cleared before the text is shown.
    if (token.isEmpty()) {
        rows_ = QJsonArray();
        render_table();
        summary->setText(QString::fromUtf8(signup_queue::NOT_ACTIVATED_TEXT));
        return;
    }
    QString status = status_combo->currentData().toString();
    if (status.isEmpty())
        status = signup_queue::STATUS_PENDING;
    // Numbers the request so that its reply can be recognised. Choosing "Everything" while load 1
    // is running starts load 2; when the first reply comes, 1 differs from 2 and it is dropped,
    // and the second fills the table.
    const quint64 load = ++latest_load_;
    ++loads_running_;
    update_busy();
    start_polling(new SignupQueueWorker(signup_queue::list_request(svc.server_url(), token, status)),
           [this, load](const QVariant& reply, const QString& err) { on_list_loaded(load, reply, err); });
}

void PendingApprovalsPage::on_list_loaded(quint64 load, const QVariant& reply, const QString& err)
{
    // Counted down before the check for an outdated reply, because a dropped reply ends its
    // request too; otherwise the count would stay above zero.
    --loads_running_;
    update_busy();
    // A reply to an earlier filter than the one on screen now is dropped.
    if (load != latest_load_) {
        Q_EMIT load_finished();
        return;
    }
    // A failed load changes only the summary; the rows already in the table stay.
    if (!err.isEmpty() || !reply.isValid()) {
        summary->setText(QStringLiteral("Couldn't load queue: ") + err);
        Q_EMIT load_finished();
        return;
    }
    const QJsonObject j = reply.toJsonObject();
    rows_ = j.value(u"items").toArray();
    render_table();
    const QJsonValue name = j.value(u"society_name");
    const QString society = name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("this society");
    summary->setText(QStringLiteral("Showing %1 item(s) for %2.").arg(rows_.size()).arg(society));
    // Counts among the rows just loaded, not in the portal's whole queue: five rows under "All
    // open", two of them pending, report 2.
    int pending = 0;
    for (const QJsonValue& v : std::as_const(rows_))
        if (field(v.toObject(), "status").toUpper() == signup_queue::STATUS_PENDING)
            ++pending;
    Q_EMIT pending_count_changed(pending);
    Q_EMIT load_finished();
}

void PendingApprovalsPage::render_table()
{
    QVector<QJsonObject> items;
    items.reserve(rows_.size());
    for (const QJsonValue& v : std::as_const(rows_))
        items << v.toObject();
    // The table keeps the filter text over the new rows.
    using J = QJsonObject;
    // The text() calls add the columns in the order of the headers given in build_ui(), so the two
    // lists have to change together. key() attaches the sign-up's id to the row, which
    // selected_row() reads back through Qt::UserRole.
    table->show_rows(record_table::RowsOf<J>(std::move(items))
                         .text([](const J& row) { return field(row, "flat_label"); })
                         .text([](const J& row) { return field(row, "submitted_name"); })
                         .text([](const J& row) {
                             // The "+" is added for display only, and a missing number gives an
                             // empty cell rather than a lone "+".
                             const QString phone = field(row, "submitted_phone");
                             return phone.isEmpty() ? QString() : QStringLiteral("+") + phone;
                         })
                         .text([](const J& row) { return field(row, "submitted_email"); })
                         .text([](const J& row) { return capitalised(field(row, "role")); })
                         .text([](const J& row) { return fmt_when(field(row, "created_at")); })
                         .text([](const J& row) { return field(row, "status"); })
                         .text([](const J& row) { return field(row, "reject_reason"); })
                         .key([](const J& row) { return row.value(u"id").toVariant(); }));
    // Phone numbers and times are short: shown whole, the rest shares the width.
    for (const int c : {0, 2, 4, 5, 6})
        table->resizeColumnToContents(c);
}

void PendingApprovalsPage::apply_filter(const QString& text) { table_utils::apply_text_filter(table, text); }

// Finds the sign-up by its id and not by its position, so the table's order need not match rows_.
// The result is a copy, which the handlers can keep while a dialog is open.
std::optional<QJsonObject> PendingApprovalsPage::selected_row()
{
    const QModelIndexList picked = table->selectionModel()->selectedRows();
    if (picked.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Pick a row"), QStringLiteral("Select a row first."));
        return std::nullopt;
    }
    const QJsonValue id = QJsonValue::fromVariant(picked.first().data(Qt::UserRole));
    for (const QJsonValue& v : std::as_const(rows_))
        if (v.toObject().value(u"id") == id)
            return v.toObject();
    return std::nullopt;
}

// Has to be called after each change of loads_running_ or decision_running_. The decision buttons
// need both an idle page and the permission; only a missing permission is explained in a tooltip.
void PendingApprovalsPage::update_busy()
{
    const bool is_busy = busy();
    const bool may_decide = actor_.can(kEditMembers);
    btn_refresh->setEnabled(!is_busy);
    for (QPushButton* b : {btn_approve, btn_edit, btn_reject}) {
        b->setEnabled(!is_busy && may_decide);
        b->setToolTip(may_decide ? QString() : permission_refusal(kEditMembers));
    }
    // A reload during a decision would race its completion.
    status_combo->setEnabled(!decision_running_);
    setCursor(is_busy ? Qt::WaitCursor : Qt::ArrowCursor);
}

void PendingApprovalsPage::show_box(int icon, const QString& title, const QString& text)
{
    // Portal and resident texts: never read as markup.
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool PendingApprovalsPage::ask(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // Pressing Enter out of habit must not approve anyone, and any answer other than Yes counts as
    // no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Goes by the status in the loaded list, which may be older than the portal's; whether the
// decision is accepted is known only from the reply.
bool PendingApprovalsPage::still_pending(const QJsonObject& row, bool approving)
{
    const QString status = field(row, "status");
    if (status == signup_queue::STATUS_PENDING)
        return true;
    show_box(QMessageBox::Warning, QStringLiteral("Not pending"),
         approving ? QStringLiteral("This row is in status %1 \u2014 only PENDING rows can be approved.").arg(status)
                   : QStringLiteral("This row is in status %1.").arg(status));
    return false;
}

// Runs the local check before anything is sent to the portal. A UserError is shown here and
// becomes an empty result, so the callers simply stop; other exceptions pass through.
std::optional<SignupApproval> PendingApprovalsPage::prepare_list(const QJsonObject& row,
                                                             const std::optional<EditedSignup>& edited)
{
    try {
        return decisions.prepare(row, edited);
    } catch (const UserError& e) {
        show_box(QMessageBox::Warning, QStringLiteral("Can't approve"), e.message());
        return std::nullopt;
    }
}

// The common gate of the three decisions: permission first, then a selected row, then its pending
// status. On an empty result the handler has to stop.
std::optional<QJsonObject> PendingApprovalsPage::decidable_row(bool approving)
{
    if (!require_permission(this, actor_, kEditMembers))
        return std::nullopt;
    const auto row = selected_row();
    if (!row || row->isEmpty() || !still_pending(*row, approving))
        return std::nullopt;
    return row;
}

// Nothing is sent until the local check has passed and the question, which includes the findings
// of that check, is answered with Yes.
void PendingApprovalsPage::on_approve()
{
    const auto row = decidable_row(true);
    if (!row)
        return;
    const auto approval = prepare_list(*row, std::nullopt);
    if (!approval)
        return;
    const QString question = QStringLiteral("Approve %1 for %2?").arg(field(*row, "submitted_name"), field(*row, "flat_label"))
                             + QStringLiteral("\n\n") + approval_text(*approval);
    if (!ask(QStringLiteral("Approve?"), question))
        return;
    call_action(*row, QString::fromLatin1(signup_queue::APPROVE), SignupDecisionService::approve_body(), approval);
}

void PendingApprovalsPage::on_reject()
{
    const auto row = decidable_row(false);
    if (!row)
        return;
    const QString name = field(*row, "submitted_name");
    SignupRejectDialog dlg(this, name.isEmpty() ? QStringLiteral("this resident") : name);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString reason = dlg.reason();
    // The dialog's OK button doesn't look at the field, so the test is made here; reason() is
    // trimmed, and a reason of blanks alone sends nothing.
    if (reason.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Reason required"), QStringLiteral("A reason is required for rejection."));
        return;
    }
    call_action(*row, QString::fromLatin1(signup_queue::REJECT), SignupDecisionService::reject_body(reason));
}

void PendingApprovalsPage::on_edit_and_approve()
{
    const auto row = decidable_row(false);
    if (!row)
        return;
    SignupEditDialog dlg(this, *row);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The local check runs on the corrected values, not the submitted ones, and the same values go
    // into the request body.
    const EditedSignup edited = dlg.payload();
    const auto approval = prepare_list(*row, edited);
    if (!approval)
        return;
    // Nothing to confirm unless someone already in the register is concerned.
    if (!approval->notes.isEmpty()
        && !ask(QStringLiteral("Approve?"),
                 QStringLiteral("Approve %1 for %2?").arg(edited.name.trimmed(), field(*row, "flat_label"))
                     + QStringLiteral("\n\n") + approval_text(*approval)))
        return;
    call_action(*row, QString::fromLatin1(signup_queue::EDIT_AND_APPROVE), SignupDecisionService::edit_body(edited),
                 approval);
}

// The last gate before a decision is sent. Every refusal is found before decision_running_ is set,
// so a refused call leaves the page unlocked.
void PendingApprovalsPage::call_action(const QJsonObject& row, const QString& action, const json_text::Members& body,
                                        const std::optional<SignupApproval>& approval)
{
    const QString token = svc.sync_token().trimmed();
    const std::optional<QString> path = signup_queue::decision_path(row.value(u"id"), action);
    const QString base = svc.server_url();
    QString refusal;
    // The order of these tests is needed: the address check dereferences `path`, which is known to
    // hold a value only once the test before it has passed.
    if (token.isEmpty())
        refusal = QString::fromUtf8(signup_queue::NOT_ACTIVATED_TEXT);
    else if (!path)
        refusal = QString::fromUtf8(signup_queue::BAD_ID_TEXT);
    else if (!http_client::is_allowed_address(base + *path))
        refusal = QString::fromUtf8(cloud_sync::ADDRESS_REFUSED_TEXT);
    if (!refusal.isEmpty()) {
        show_box(QMessageBox::Critical, QStringLiteral("Action failed"), refusal);
        return;
    }
    decision_running_ = true;
    update_busy();
    auto* worker = new SignupQueueWorker(signup_queue::make_request(base, token, QStringLiteral("POST"), *path, body));
    // The reply handler gets its own copy of the decision, because another row may be selected by
    // the time the reply arrives.
    const Decision decision{action, row, body, approval};
    start_polling(worker, [this, decision](const QVariant& reply, const QString& err) {
        on_action_done(decision, reply, err);
    });
}

void PendingApprovalsPage::on_action_done(const Decision& decision, const QVariant& reply, const QString& err)
{
    // Cleared before any message box or early return, so success and failure alike release the
    // status filter.
    decision_running_ = false;
    update_busy();
    if (!err.isEmpty() || !reply.isValid()) {
        show_box(QMessageBox::Critical, QStringLiteral("Action failed"), err.isEmpty() ? QStringLiteral("unknown") : err);
        Q_EMIT decision_finished();
        return;
    }
    const QJsonObject j = reply.toJsonObject();
    // A reply can arrive intact and still be a refusal: without a yes in "ok" nothing is audited
    // or stored locally.
    if (!truthy(j.value(u"ok"))) {
        const QString error = j.value(u"error").toString();
        show_box(QMessageBox::Critical, QStringLiteral("Action failed"),
             error.isEmpty() ? QStringLiteral("rejected by server") : error);
        Q_EMIT decision_finished();
        return;
    }

    const QJsonValue id = decision.row.value(u"id");
    const QString who = field(decision.row, "submitted_name");
    const QString flat = field(decision.row, "flat_label");
    const QString verb = decision.action == QLatin1String(signup_queue::REJECT) ? QStringLiteral("Rejected")
                                                                              : QStringLiteral("Approved");
    // Comes before the local work, so the portal's decision is recorded even if storing the member
    // fails. The id is passed on only when it is a JSON number.
    page_audit(this, actor_, QString::fromLatin1(audit_action(decision.action)), QStringLiteral("signup"),
               id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt,
               QStringLiteral("%1 the sign-up of %2 for %3").arg(verb, who, flat));

    // A rejection has nothing to store or push. For an approval the local attempt comes first, so
    // the sync starts after it has ended.
    if (decision.action != QLatin1String(signup_queue::REJECT)) {
        materialise_local_member(decision);
        kick_background_push();
    }
    // The reload runs in the background, so decision_finished may go out before the new list is in
    // the table.
    refresh();
    Q_EMIT decision_finished();
}

// Applies the approval prepared before the request was sent. The portal has already accepted by
// now, so a problem is reported but the approval is not taken back. A review or refused outcome
// sends the user to the Members page; an exception is logged and announced as something the next
// sync will bring in.
void PendingApprovalsPage::materialise_local_member(const Decision& decision)
{
    if (!decision.approval)
        return;
    QString problem;
    bool will_retry = false;
    try {
        const ClaimResult r = decisions.acting_for(actor_).apply(*decision.approval);
        if (r.outcome == ClaimResult::Outcome::review || r.outcome == ClaimResult::Outcome::refused)
            problem = r.reason;
    } catch (const std::exception& e) {
        qCCritical(lcApprovals).noquote() << "local member materialisation failed:" << error_text(e);
        problem = error_text(e);
        will_retry = true;
    }
    if (problem.isEmpty())
        return;
    show_box(QMessageBox::Warning, QStringLiteral("Approved on cloud"),
         QStringLiteral("The resident was approved, but adding them to your local Members list didn't finish:\n\n")
             + problem
             + (will_retry ? QStringLiteral("\n\nThey'll come in on the next Cloud Sync.")
                           : QStringLiteral("\n\nCheck the Members page and link them there.")));
}

// The cycle runs as a system actor, not as the user who approved. Its outcome isn't delivered to
// the page, and a failure to start is only logged, because the approval itself is already done.
void PendingApprovalsPage::kick_background_push()
{
    try {
        // Its own service and connection on its own thread; a cycle of this
        // society already running makes it a no-op.
        const CompanySession as_sync = session.acting_for(Actor::for_system(QStringLiteral("sync after approvals")));
        auto* worker = new CloudSyncWorker(as_sync, CloudSyncWorker::Action::sync);
        const Job job = JobRunner::of(this)->place(worker, QStringLiteral("the cloud sync"), &CloudSyncWorker::run,
                                                   &CloudSyncWorker::done, worker->canceller());
        jobs_.add(job);
        job.start();
    } catch (const std::exception& e) {
        qCCritical(lcApprovals).noquote() << "background push kick failed:" << error_text(e);
    }
}

// ---------------------------------------------------------------------------

SignupRejectDialog::SignupRejectDialog(QWidget* parent, const QString& submitted_name) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Reject submission"));
    auto* layout = new QVBoxLayout(this);
    // The label is rich text for the sake of the bold name, so the name is escaped: angle brackets
    // in it appear as typed.
    auto* label = new QLabel(QStringLiteral("Why are you rejecting <b>%1</b>'s sign-up? They'll see this reason.")
                                 .arg(submitted_name.toHtmlEscaped()),
                             this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    layout->addWidget(label);
    reason_edit = new QLineEdit(this);
    reason_edit->setPlaceholderText(QStringLiteral("e.g. wrong flat number, not a resident, \u2026"));
    layout->addWidget(reason_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString SignupRejectDialog::reason() const { return reason_edit->text().trimmed(); }

SignupEditDialog::SignupEditDialog(QWidget* parent, const QJsonObject& row) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit and approve"));
    auto* form = new QFormLayout(this);
    name_edit = new QLineEdit(field(row, "submitted_name"), this);
    // Holds the number as the portal sent it, without the "+" that the table puts in front.
    phone_edit = new QLineEdit(field(row, "submitted_phone"), this);
    email_edit = new QLineEdit(field(row, "submitted_email"), this);
    role_combo = new QComboBox(this);
    if (field(row, "pending_kind").toUpper() == signup_queue::KIND_SUB_ACCOUNT) {
        // A family member's sign-up stays one.
        role_combo->addItem(FlatsService::ROLE_FAMILY);
        role_combo->setEnabled(false);
    } else {
        // The entries are the service's own role values, not display labels, because payload()
        // returns the chosen text as the role.
        role_combo->addItems({FlatsService::ROLE_OWNER, FlatsService::ROLE_TENANT});
        // An empty role counts as owner, and any value other than tenant leaves the first entry,
        // owner, selected.
        const QString role = field(row, "role").isEmpty() ? FlatsService::ROLE_OWNER : field(row, "role").toUpper();
        if (role == FlatsService::ROLE_TENANT)
            role_combo->setCurrentIndex(1);
    }
    form->addRow(QStringLiteral("Name"), name_edit);
    form->addRow(QStringLiteral("Phone"), phone_edit);
    form->addRow(QStringLiteral("Email"), email_edit);
    form->addRow(QStringLiteral("Role"), role_combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// The values follow the member order of EditedSignup, so a change there has to be matched here.
// Empty fields are passed on as they are; the dialog doesn't check them.
EditedSignup SignupEditDialog::payload() const
{
    return {name_edit->text().trimmed(), phone_edit->text().trimmed(), email_edit->text().trimmed(),
            role_combo->currentText()};
}
