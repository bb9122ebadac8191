#include "app/pages/messaging/broadcasts_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/messaging_setup.h"
#include "app/pages/messaging/broadcast_dialog.h"
#include "app/pages/messaging/broadcast_settings_dialog.h"
#include "app/pages/messaging/delivery_log_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString EDIT = QString::fromLatin1(auth::EDIT_BROADCASTS);
const QString SEND = QString::fromLatin1(auth::SEND_BROADCASTS);
// The e-mail and SMS settings go with the broadcasts they send.
const QString SETTINGS = QString::fromLatin1(auth::EDIT_BROADCASTS);
const QString SEPARATOR = QStringLiteral("  \u00B7  ");


// Message boxes here may carry a server's or a member's words: never rich text.
void broadcasts_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString counts_text(const SendResult& r)
{
    QString text = QStringLiteral("%1 sent / %2 failed / %3 skipped").arg(r.sent).arg(r.failed).arg(r.skipped);
    if (r.unconfirmed > 0)
        text += QStringLiteral(" / %1 unconfirmed").arg(r.unconfirmed);
    return text;
}

} // namespace

BroadcastsPage::BroadcastsPage(const CompanySession& session, QWidget* parent)
    : PermissionedPage(session.actor, parent), db_(session.db), company_id_(session.company_id), svc_(session),
      send_svc_(session)
{
    set_audit_context(this, session);
    build_ui();
    refresh();
}

BroadcastsPage::~BroadcastsPage()
{
    // The run stops before its next recipient; wait for it, and for a
    // finished run's thread still winding down.
    send_job_.stop();
}

void BroadcastsPage::build_ui()
{
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Broadcasts"),
                           QStringLiteral("Targeted messages \u2014 to all residents, owners only, tenants only, or "
                                          "selected flats. Email + SMS go live as soon as you set credentials under "
                                          "\u2699 Settings."));

    page_frame::add_tiles(this, root,
                          {{QStringLiteral("Broadcasts"), QStringLiteral("0"), QString()},
                           {QStringLiteral("Pending"), QStringLiteral("0"), QStringLiteral("warn")},
                           {QStringLiteral("Sent"), QStringLiteral("0"), QStringLiteral("good")},
                           {QStringLiteral("Failed"), QStringLiteral("0"), QStringLiteral("bad")}},
                          {&kpi_total_, &kpi_pending_, &kpi_sent_, &kpi_failed_});

    page_frame::Bar bar(this, root);
    add_filter(bar, QStringLiteral("\U0001F50D Filter by subject / body\u2026"));
    add_add_edit(bar, QStringLiteral("+ New Broadcast"));
    send_btn_ = bar.add_button(QStringLiteral("\U0001F4E4 Send Now"));
    send_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(send_btn_, &QPushButton::clicked, this, &BroadcastsPage::on_send_now);
    log_btn_ = bar.add_button(QStringLiteral("Delivery log"));
    connect(log_btn_, &QPushButton::clicked, this, &BroadcastsPage::on_view_log);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &BroadcastsPage::on_delete);
    settings_btn_ = bar.add_button(QStringLiteral("\u2699 Settings"));
    connect(settings_btn_, &QPushButton::clicked, this, &BroadcastsPage::on_settings);

    add_table(root,
              {QStringLiteral("Subject"), QStringLiteral("Channel"), QStringLiteral("Audience"), QStringLiteral("Sent at"),
               QStringLiteral("Recipients"), QStringLiteral("Created")},
              {COL_SUBJECT},
              {{COL_CHANNEL, 90}, {COL_AUDIENCE, 110}, {COL_SENT_AT, 150}, {COL_RECIPIENTS, 90}, {COL_CREATED, 100}});
    table_utils::set_empty_hint(table_, QStringLiteral("No broadcasts yet. Click \u201c%1\u201d to write one.")
                                            .arg(add_btn_->text()));
}

void BroadcastsPage::update_permissions()
{
    const bool can_edit = actor_.can(EDIT);
    add_btn_->setEnabled(can_edit);
    delete_btn_->setEnabled(can_edit);
    send_btn_->setEnabled(actor_.can(SEND));
    settings_btn_->setEnabled(actor_.can(SETTINGS));
}

void BroadcastsPage::reload()
{
    const QVector<BroadcastRecord> rows = svc_.list();
    using B = BroadcastRecord;
    table_->show_rows(
        record_table::RowsOf<B>(rows)
            .text([](const B& b) { return b.subject; })
            .text([](const B& b) { return BroadcastsService::code_label(BroadcastsService::channel_code(b.channel)); })
            .text([](const B& b) { return BroadcastsService::code_label(BroadcastsService::audience_code(b.audience)); })
            .date_shown([](const B& b) { return b.sent_at; },
                        [](const B& b) {
                            return b.is_sent() ? date_format::local_time_text(b.sent_at) : QStringLiteral("\u2014");
                        })
            .count([](const B& b) { return b.sent_count; })
            .date_shown([](const B& b) { return b.created_at; },
                        [](const B& b) { return date_format::local_date_text(b.created_at); })
            .key([](const B& b) { return b.id; }));
    apply_filter(filter_edit_->text());

    int sent = 0;
    for (const BroadcastRecord& b : rows)
        sent += b.is_sent() ? 1 : 0;
    const int total = int(rows.size());
    summary_->setText(QStringLiteral("%1 broadcast(s)%2%3 sent%2%4 draft").arg(total).arg(SEPARATOR).arg(sent).arg(total - sent));
    update_tiles(rows);
}

void BroadcastsPage::update_tiles(const QVector<BroadcastRecord>& rows)
{
    if (!kpi_total_)
        return;
    try {
        // Failed: never went out, and the last attempt has failures to re-send.
        int sent = 0;
        int failed = 0;
        for (const BroadcastRecord& b : rows) {
            if (b.is_sent())
                ++sent;
            else if (b.failed_count > 0)
                ++failed;
        }
        const int total = int(rows.size());
        kpi_total_->set_value(QString::number(total));
        kpi_pending_->set_value(QString::number(std::max(0, total - sent - failed)));
        kpi_pending_->set_delta(QStringLiteral("draft or queued"));
        kpi_sent_->set_value(QString::number(sent));
        kpi_sent_->set_delta(QStringLiteral("dispatched OK"));
        kpi_failed_->set_value(QString::number(failed));
        kpi_failed_->set_delta(QStringLiteral("re-send needed"));
    } catch (...) {
        // The tiles are a summary; the table already holds the facts.
    }
}

std::optional<qint64> BroadcastsPage::selected_id() const { return register_ui::current_row_id(table_); }

std::optional<qint64> BroadcastsPage::selected_or_say(const QString& action)
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        QMessageBox::information(this, QStringLiteral("No broadcast selected"),
                                 QStringLiteral("Pick a row first, then click %1.").arg(action));
    return id;
}

void BroadcastsPage::on_add()
{
    if (require_permission(this, actor_, EDIT))
        run_dialog(std::nullopt);
}

void BroadcastsPage::run_dialog(std::optional<qint64> id)
{
    run_or_report(this, [&] {
        BroadcastDialog dialog(svc_, id, actor_, this);
        connect(&dialog, &BroadcastDialog::saved, this, &BroadcastsPage::refresh);
        dialog.exec();
    });
}

void BroadcastsPage::on_edit()
{
    const std::optional<qint64> id = selected_or_say(QStringLiteral("Edit"));
    if (!id)
        return;
    // Every role may open the record; the dialog checks the permission on Save.
    run_dialog(id);
}

void BroadcastsPage::on_view_log()
{
    const std::optional<qint64> id = selected_or_say(QStringLiteral("Delivery log"));
    if (!id)
        return;
    run_or_report(this, [&] {
        DeliveryLogDialog dialog(svc_, *id, this);
        dialog.exec();
    });
}

void BroadcastsPage::on_delete()
{
    if (!require_permission(this, actor_, EDIT))
        return;
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    run_or_report(this, [&] {
        const std::optional<BroadcastRecord> b = svc_.get(*id);
        const QString subject = b ? b->subject : QString();
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Delete broadcast"),
                        QStringLiteral("Delete '%1'? This can't be undone.").arg(subject),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setTextFormat(Qt::PlainText);
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes)
            return;
        acting(actor_, svc_).remove(*id);
        page_audit(this, actor_, QStringLiteral("delete_broadcast"), QStringLiteral("broadcast"), *id,
                   subject.isNull() ? QStringLiteral("") : subject);
        refresh();
    });
}

void BroadcastsPage::on_settings()
{
    if (!require_permission(this, actor_, SETTINGS))
        return;
    run_or_report(this, [&] {
        BroadcastSettingsDialog dialog(svc_.session().acting_for(actor_), this);
        dialog.exec();
    });
}

// ---------------------------------------------------------------------------
// Send run

QString BroadcastsPage::result_text(const SendResult& r)
{
    QString text = QStringLiteral("\u2713 Sent:    %1\n\u2717 Failed:  %2\n\u2298 Skipped: %3  (no contact on record)\n")
                       .arg(r.sent)
                       .arg(r.failed)
                       .arg(r.skipped);
    if (r.unconfirmed > 0) {
        text += QStringLiteral("\u26A0 Unconfirmed: %1  (sent, but the server never confirmed it; not sent again)\n")
                    .arg(r.unconfirmed);
        for (const QString& name : r.unconfirmed_names.mid(0, 5))
            text += QStringLiteral("  \u2022 ") + name + QLatin1Char('\n');
        if (r.unconfirmed_names.size() > 5)
            text += QStringLiteral("  \u2026and %1 more (see Delivery log)\n").arg(r.unconfirmed_names.size() - 5);
    }
    if (!r.errors.isEmpty()) {
        text += QStringLiteral("\nFailures:\n");
        for (const QString& e : r.errors.mid(0, 5))
            text += QStringLiteral("  \u2022 ") + e + QLatin1Char('\n');
        if (r.errors.size() > 5)
            text += QStringLiteral("  \u2026and %1 more (see Delivery log)\n").arg(r.errors.size() - 5);
    }
    return text;
}

void BroadcastsPage::on_send_now()
{
    if (send_job_) {
        QMessageBox::information(this, QStringLiteral("Send in progress"),
                                 QStringLiteral("Another broadcast is already sending. Wait for it to finish."));
        return;
    }
    if (!require_permission(this, actor_, SEND))
        return;
    const std::optional<qint64> id = selected_or_say(QStringLiteral("Send Now"));
    if (!id)
        return;
    std::optional<BroadcastRecord> b;
    int n = 0;
    if (!run_or_report(this, [&] {
            b = svc_.get(*id);
            if (b)
                n = svc_.resolve_audience_count(b->audience, b->selected_flats);
        }))
        return;
    if (!b)
        return;
    const QString channel = BroadcastsService::channel_code(b->channel);
    if (channel == BroadcastsService::CHANNEL_NONE) {
        QMessageBox::warning(this, QStringLiteral("No channel"),
                             QStringLiteral("This broadcast has channel = None. Edit it and pick Email or SMS first."));
        return;
    }
    if (channel == BroadcastsService::CHANNEL_WHATSAPP) {
        QMessageBox::warning(this, QStringLiteral("Not supported"),
                             QStringLiteral("WhatsApp delivery isn't implemented yet."));
        return;
    }
    if (n == 0) {
        QMessageBox::information(this, QStringLiteral("No recipients"),
                                 QStringLiteral("Audience resolved to zero recipients \u2014 nothing to send."));
        return;
    }
    SendReach reach;
    if (!run_or_report(this, [&] { reach = send_svc_.reach(*id); }))
        return;
    const std::optional<SendScope> scope = ask_scope(*b, reach, n);
    if (!scope)
        return;
    if (*scope == SendScope::not_reached && reach.reached + reach.unconfirmed > 0)
        n = reach.not_reached();

    progress_ = new QProgressDialog(QStringLiteral("Sending\u2026"), QString(), 0, std::max(n, 1), this);
    progress_->setWindowTitle(QStringLiteral("Broadcast"));
    progress_->setCancelButton(nullptr);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->show();

    last_send_bid_ = *id;
    auto* worker = new BroadcastSendWorker(acting(actor_, send_svc_), db_, *id, *scope);
    send_job_ = JobRunner::of(this)->place(worker, QStringLiteral("the broadcast send"), &BroadcastSendWorker::run,
                                           &BroadcastSendWorker::finished,
                                           [stop = worker->stop_token()] { *stop = true; });
    JobRunner::deliver(send_job_, worker, &BroadcastSendWorker::progress, this,
                       [this](int done, int total, const QString& name) { on_send_progress(done, total, name); });
    JobRunner::deliver(send_job_, worker, &BroadcastSendWorker::finished, this,
                       [this](const SendOutcome& outcome) { on_send_finished(outcome); });
    // A send stopped by the window reports nothing; the page only puts its
    // progress away.
    JobRunner::when_over(send_job_, this, [this] {
        if (!send_job_.cancelled())
            return;
        send_job_ = Job();
        if (progress_) {
            progress_->close();
            progress_->deleteLater();
        }
    });
    send_job_.start();
}

std::optional<SendScope> BroadcastsPage::ask_scope(const BroadcastRecord& b, const SendReach& reach, int audience)
{
    const QString channel = BroadcastsService::code_label(BroadcastsService::channel_code(b.channel));
    if (reach.reached + reach.unconfirmed == 0) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Send broadcast"),
                        QStringLiteral("Send '") + b.subject + QStringLiteral("' via ") + channel +
                            QStringLiteral(" to ~%1 recipient(s) now?").arg(audience),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setTextFormat(Qt::PlainText);
        if (ask.exec() != QMessageBox::Yes)
            return std::nullopt;
        return SendScope::not_reached;
    }

    // Sent before: the rest by default; everyone again only when asked twice.
    QString text = QStringLiteral("'%1' already went to %2 of %3 member(s) via %4.")
                       .arg(b.subject)
                       .arg(reach.reached)
                       .arg(reach.audience)
                       .arg(channel);
    if (reach.unconfirmed > 0)
        text += QStringLiteral("\n%1 more may have it: the message went out but the server never confirmed it, so "
                               "it is not sent to them again.")
                    .arg(reach.unconfirmed);
    text += reach.not_reached() > 0
        ? QStringLiteral("\n%1 member(s) not reached yet (failed, pending or new).").arg(reach.not_reached())
        : QStringLiteral("\nEveryone has been reached.");
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Send broadcast again"), text, QMessageBox::Cancel, this);
    ask.setTextFormat(Qt::PlainText);
    QPushButton* rest = nullptr;
    if (reach.not_reached() > 0) {
        rest = ask.addButton(QStringLiteral("Send to the %1 not reached").arg(reach.not_reached()),
                             QMessageBox::AcceptRole);
        rest->setObjectName(QStringLiteral("send_not_reached"));
        ask.setDefaultButton(rest);
    } else {
        ask.setDefaultButton(QMessageBox::Cancel);
    }
    QPushButton* all = ask.addButton(QStringLiteral("Send to everyone again\u2026"), QMessageBox::DestructiveRole);
    all->setObjectName(QStringLiteral("send_everyone"));
    ask.exec();
    if (rest && ask.clickedButton() == rest)
        return SendScope::not_reached;
    if (ask.clickedButton() != all)
        return std::nullopt;

    QMessageBox again(QMessageBox::Warning, QStringLiteral("Send to everyone again"),
                      QStringLiteral("Send '%1' to all %2 member(s) again? The %3 already reached will get it a "
                                     "second time.")
                          .arg(b.subject)
                          .arg(audience)
                          .arg(reach.reached + reach.unconfirmed),
                      QMessageBox::Yes | QMessageBox::No, this);
    again.setTextFormat(Qt::PlainText);
    again.setDefaultButton(QMessageBox::No);
    if (again.exec() != QMessageBox::Yes)
        return std::nullopt;
    return SendScope::everyone;
}

void BroadcastsPage::on_send_progress(int done, int total, const QString& name)
{
    if (!progress_)
        return;
    progress_->setMaximum(std::max(total, 1));
    progress_->setLabelText(QStringLiteral("Sent to %1/%2\nLast: %3").arg(done).arg(total).arg(name));
    // Last: a modal progress dialog runs the event loop in setValue, where the
    // end of the send may arrive and close the dialog.
    progress_->setValue(done);
}

void BroadcastsPage::audit_send(const SendResult& r, bool stopped)
{
    if (!last_send_bid_)
        return;
    std::optional<BroadcastRecord> b;
    try {
        b = svc_.get(*last_send_bid_);
    } catch (...) {
    }
    // Counts, channel and audience only: never a message body or an address.
    AuditSnapshot after{{QStringLiteral("channel"), b ? QVariant(b->channel) : QVariant()},
                        {QStringLiteral("audience"), b ? QVariant(b->audience) : QVariant()},
                        {QStringLiteral("sent"), r.sent},
                        {QStringLiteral("failed"), r.failed},
                        {QStringLiteral("skipped"), r.skipped},
                        {QStringLiteral("unconfirmed"), r.unconfirmed}};
    if (stopped)
        after.append({QStringLiteral("stopped"), true});
    page_audit(this, actor_, QStringLiteral("send_broadcast"), QStringLiteral("broadcast"), *last_send_bid_,
               (b ? b->subject : QString()) + QStringLiteral(" \u00B7 ") + counts_text(r), std::nullopt, after);
}

void BroadcastsPage::on_send_finished(const SendOutcome& outcome)
{
    if (progress_) {
        progress_->close();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    send_job_ = Job();

    if (outcome.result) {
        audit_send(*outcome.result, false);
        broadcasts_plain_box(this, QMessageBox::Information, QStringLiteral("Broadcast complete"), result_text(*outcome.result));
    } else if (outcome.reached_anyone()) {
        // Some members were reached: say so, never "before any recipient".
        audit_send(outcome.partial, true);
        broadcasts_plain_box(this, QMessageBox::Warning, QStringLiteral("Send stopped"),
                  QStringLiteral("The broadcast send stopped after %1 of %2 recipient(s):\n\n")
                          .arg(outcome.partial.total())
                          .arg(outcome.roster_size) +
                      outcome.error + QStringLiteral("\n\n") + result_text(outcome.partial));
    } else {
        messaging_setup::tell_with_settings_button(
            this, QMessageBox::Critical, QStringLiteral("Send failed"),
            QStringLiteral("Broadcast send failed before any recipient was reached:\n\n%1\n\nCommon causes:\n"
                           "\u2022 SMTP / Fast2SMS credentials missing or wrong (Society Settings \u203A Messaging)\n"
                           "\u2022 No internet connectivity\n\u2022 Fast2SMS account out of credits")
                .arg(outcome.error));
    }
    refresh();
    emit send_done();
}
