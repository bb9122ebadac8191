/*
 * Lists flats with dues, sends their bill payers WhatsApp reminders in a background job and shows
 * the log of earlier reminders. refresh loads the banner, the candidates and the history; send
 * checks permission, configuration and candidates, asks for confirmation, then hands the candidate
 * list to a ReminderWorker. The result comes back to on_send_done, which audits it, sums it up in
 * a box and reloads the history. current_job is the state these steps share: it is set when a run
 * is placed and replaced by an empty Job when the run has reported or was cancelled.
 * refresh_banner doubles as the way out of the busy state, since it sets the send button from the
 * configuration.
 */
#include "app/pages/dues/payment_reminders_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/messaging/whatsapp_settings_dialog.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "core/books/companies.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>


// The category carries the billing page's name, so logging rules for that name also govern these
// messages.
Q_LOGGING_CATEGORY(lc_reminders_tab, "app.pages.auto_billing_page")

namespace {

// An empty fallback is returned as it is when the theme lacks the key, so a caller that needs a
// visible colour has to pass one.
QString reminders_colour(const char* key, const QString& fallback = {})
{
    const QString c = rwa_theme::THEME().value(QLatin1String(key));
    return c.isEmpty() ? fallback : c;
}

QString neutral_banner_style()
{
    return QStringLiteral("font-size:11px; padding:8px; border-radius:6px; background:%1; color:%2;")
        .arg(reminders_colour("bg_hover", QStringLiteral("#334155")), reminders_colour("text_secondary"));
}

// Up to five lines of a list as bullets, then how many more there were.
QString bullets(const QString& heading, const QStringList& lines)
{
    // An empty list gives no heading either, so the caller can append the result without checking.
    if (lines.isEmpty())
        return {};
    QString out = QStringLiteral("\n\n") + heading;
    for (const QString& l : lines.mid(0, 5))
        out += QStringLiteral("\n  \u2022 ") + l;
    // With 7 lines, five are shown and the last row reads "and 2 more"; with exactly 5 there is no
    // such row.
    if (lines.size() > 5)
        out += QStringLiteral("\n  \u2026and %1 more (see history)").arg(lines.size() - 5);
    return out;
}

} // namespace

// The service and the settings are built from the page_ argument, not from the page member, so
// they do not depend on the order in which the members are initialised.
PaymentRemindersTab::PaymentRemindersTab(AutoBillingPage* page_, QWidget* parent)
    : QWidget(parent), page(page_), svc(page_->session), settings(page_->session)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(8);

    banner = new QLabel(this);
    banner->setWordWrap(true);
    banner->setStyleSheet(neutral_banner_style());
    outer->addWidget(banner);

    auto* bar = new QHBoxLayout();
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("\U0001F50D Filter by flat / payer / phone\u2026"));
    filter_->setClearButtonEnabled(true);
    filter_->setFixedHeight(28);
    bar->addWidget(filter_, 3);
    auto* refresh_btn = new QPushButton(QStringLiteral("\u21BB Refresh candidates"), this);
    refresh_btn->setFixedHeight(28);
    bar->addWidget(refresh_btn);
    settings_btn = new QPushButton(QStringLiteral("WhatsApp settings\u2026"), this);
    settings_btn->setFixedHeight(28);
    bar->addWidget(settings_btn);
    send_btn = new QPushButton(QStringLiteral("\U0001F4E8 Send reminders"), this);
    send_btn->setObjectName(QStringLiteral("btn_primary"));
    send_btn->setFixedHeight(28);
    bar->addWidget(send_btn);
    outer->addLayout(bar);

    table = new record_table::RecordTable({QStringLiteral("Flat"), QStringLiteral("Bill-payer"), QStringLiteral("Phone"),
                                           QStringLiteral("Dues (%1)").arg(money_symbol()), QStringLiteral("Status")},
                                          this);
    table_utils::style_table(table, {C_PAYER});
    outer->addWidget(table, 1);

    summary = new QLabel(this);
    summary->setStyleSheet(QStringLiteral("color:%1; font-size:11px; padding:2px;").arg(reminders_colour("text_secondary")));
    outer->addWidget(summary);
    auto* recent = new QLabel(QStringLiteral("Recent reminders"), this);
    recent->setStyleSheet(QStringLiteral("color:%1; font-weight:bold;").arg(reminders_colour("accent")));
    outer->addWidget(recent);
    history = new record_table::RecordTable({QStringLiteral("Sent / created"), QStringLiteral("Flat"),
                                             QStringLiteral("Phone"), QStringLiteral("Dues (%1)").arg(money_symbol()),
                                             QStringLiteral("Status"), QStringLiteral("Detail")},
                                            this);
    table_utils::style_table(history, {5});
    // Comes after style_table, so that this mode is the one that holds for the time column.
    history->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The cap leaves the remaining height to the candidate table, which has the stretch.
    history->setMaximumHeight(200);
    outer->addWidget(history);

    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(refresh_btn, &QPushButton::clicked, this, &PaymentRemindersTab::refresh);
    connect(settings_btn, &QPushButton::clicked, this, &PaymentRemindersTab::open_settings);
    connect(send_btn, &QPushButton::clicked, this, &PaymentRemindersTab::send);
    // Must stay last: it fills the banner, both tables and the summary, and sets the send button,
    // all of which have to exist.
    refresh();
}

PaymentRemindersTab::~PaymentRemindersTab()
{
    // A run still going finishes its current message (bounded by the sender's
    // time-out), and a finished run's thread may still be winding down: wait
    // for both before the tab goes.
    current_job.stop();
}

void PaymentRemindersTab::refresh()
{
    refresh_banner();
    load_candidates();
    load_history();
}

WhatsAppConfig PaymentRemindersTab::reminder_config() const { return WhatsAppConfig::from_settings(settings); }

// Decides whether sending is possible, from freshly read settings. It knows nothing of a running
// job, so a refresh or a visit to the settings during a run can enable the button again; send
// guards against that itself.
void PaymentRemindersTab::refresh_banner()
{
    const WhatsAppConfig cfg = reminder_config();
    if (cfg.is_configured()) {
        // The style is set again because an earlier unconfigured state leaves the banner in its
        // warning colours.
        banner->setStyleSheet(neutral_banner_style());
        // A configuration without a provider name is announced as Twilio.
        const QString provider = cfg.provider.isEmpty() ? QStringLiteral("twilio") : cfg.provider;
        banner->setText(QStringLiteral("\u2713 WhatsApp delivery configured via %1. Reminders will be sent live.")
                            .arg(register_ui::title_case(provider)));
        send_btn->setEnabled(true);
        send_btn->setToolTip(QString());
    } else {
        banner->setStyleSheet(QStringLiteral(
            "font-size:11px; padding:8px; border-radius:6px; background:#7c2d12; color:#fed7aa;"));
        banner->setText(QStringLiteral(
            "\u26A0 WhatsApp delivery needs a BSP account (Twilio / WATI / Gupshup) and a Meta-approved message "
            "template. Not yet configured \u2014 sending is disabled. Use \u201CWhatsApp settings\u2026\u201D to "
            "enter credentials once you have them."));
        send_btn->setEnabled(false);
        send_btn->setToolTip(cfg.missing_reason());
    }
}

// Rescans the dues and replaces candidates_, the list that send later works from. What the user
// sees in the table is therefore what a run is started with, until the next refresh.
void PaymentRemindersTab::load_candidates()
{
    QString failure;
    try {
        // A failed scan is logged and leaves an empty list. Keeping the old one would let send
        // work from candidates that could not be confirmed.
        candidates_ = svc.candidates();
    } catch (const std::exception& e) {
        qCCritical(lc_reminders_tab).noquote() << "reminder candidate scan failed:" << error_text(e);
        failure = error_text(e);
        candidates_ = {};
    }
    int sendable = 0;
    for (const ReminderCandidate& c : std::as_const(candidates_))
        sendable += c.sendable ? 1 : 0;
    // The table keeps the filter text over the new rows.
    using R = ReminderCandidate;
    // Flats without a phone stay in the list, marked red, so the user can see who will be missed.
    // The amount column takes the raw number beside its formatted text.
    table->show_rows(
        record_table::RowsOf<R>(candidates_)
            .text([](const R& c) { return c.flat_no; })
            .text([](const R& c) { return c.payer_name.isEmpty() ? QStringLiteral("\u2014") : c.payer_name; })
            .text([](const R& c) { return c.phone; })
            .number([](const R& c) { return c.amount; }, [](const R& c) { return fmt_amount(c.amount); })
            .text([](const R& c) { return c.sendable ? QStringLiteral("will send") : QStringLiteral("no phone \u2014 will skip"); },
                  [](const R& c) {
                      return record_table::Look{c.sendable ? QString() : record_table::colour_text(Qt::red)};
                  }));
    // Checked after the table was refilled, so a failure shows an empty table with the reason
    // below it instead of a count of zero flats.
    if (!failure.isEmpty()) {
        summary->setText(QStringLiteral("Couldn't scan dues: ") + failure);
        return;
    }
    // The three figures add up: 12 candidates of which 9 are sendable leave 3 without a phone.
    summary->setText(QStringLiteral("%1 flat(s) with dues  \u00B7  %2 sendable  \u00B7  %3 without a phone")
                         .arg(candidates_.size())
                         .arg(sendable)
                         .arg(candidates_.size() - sendable));
}

void PaymentRemindersTab::load_history()
{
    using H = ReminderLogRow;
    // Asks for at most 200 log rows. A reminder that has no sending time shows when it was
    // created, and the detail column gives the error if there is one, otherwise the provider's
    // message id.
    history->show_rows(
        record_table::RowsOf<H>(svc.list_reminders(200))
            .text([](const H& h) { return date_format::local_time_text(h.sent_at.isEmpty() ? h.created_at : h.sent_at); })
            .text([](const H& h) { return h.flat_no; })
            .text([](const H& h) { return h.phone; })
            .number([](const H& h) { return h.amount; }, [](const H& h) { return fmt_amount(h.amount); })
            .text([](const H& h) { return h.status; },
                  [](const H& h) {
                      return record_table::Look{h.status == PaymentRemindersService::STATUS_FAILED
                                                    ? record_table::colour_text(Qt::red)
                                                    : QString()};
                  })
            .text([](const H& h) { return h.error.isEmpty() ? h.provider_message_id : h.error; })
            .key([](const H& h) { return h.id; }));
}

// The banner is refreshed however the dialog was closed, since its result is not looked at.
void PaymentRemindersTab::open_settings()
{
    WhatsAppSettingsDialog dlg(page->session.acting_for(page->actor()), this);
    dlg.exec();
    refresh_banner();
}

// A failed lookup gives an empty name instead of an exception, so it does not stop the run that is
// about to start.
QString PaymentRemindersTab::society_name() const
{
    try {
        return companies::company_name(page->db, page->company_id).value_or(QString());
    } catch (...) {
        return {};
    }
}

// The checks go from cheap to final: no second run, permission, configuration, something to send,
// and the user's consent. Nothing is created or disabled before the last of them, so each early
// return leaves the tab as it was.
void PaymentRemindersTab::send()
{
    // The disabled button is not enough, because refresh_banner can enable it during a run. A
    // second run would overwrite current_job while the first is still going.
    if (is_running())
        return;
    if (!require_permission(this, page->actor(), QLatin1String(auth::SEND_BROADCASTS)))
        return;
    // Read again rather than taken from the banner, as the settings may have changed since it was
    // drawn. The same copy is then given to the worker.
    const WhatsAppConfig cfg = reminder_config();
    if (!cfg.is_configured()) {
        QMessageBox::warning(this, QStringLiteral("WhatsApp not configured"), cfg.missing_reason());
        return;
    }
    if (candidates_.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Nothing to send"),
                                 QStringLiteral("No flats currently carry outstanding dues. Refresh candidates "
                                                "after the next billing run."));
        return;
    }
    // Counts for the question only. With 12 candidates and 9 phones it asks about 9 flats and
    // mentions 3 to be skipped.
    const auto sendable = std::count_if(candidates_.cbegin(), candidates_.cend(),
                                        [](const ReminderCandidate& c) { return c.sendable; });
    const auto skip = candidates_.size() - sendable;
    if (sendable == 0) {
        QMessageBox::information(this, QStringLiteral("No phone numbers"),
                                 QStringLiteral("Every flat with dues is missing a bill-payer phone number \u2014 "
                                                "there's nothing to send. Add phone numbers on the Members page."));
        return;
    }
    QString question =
        QStringLiteral("Send a WhatsApp payment reminder to %1 flat(s) with outstanding dues?").arg(sendable);
    if (skip > 0)
        question += QStringLiteral("\n\n%1 flat(s) without a phone will be skipped.").arg(skip);
    // Closing the box or pressing Escape counts as No.
    if (QMessageBox::question(this, QStringLiteral("Send payment reminders"), question,
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;

    send_btn->setEnabled(false);
    // The worker gets the whole list, including flats without a phone; these turn up in the
    // skipped count of the result.
    auto* worker = new ReminderWorker(acting(page->actor(), svc), candidates_, cfg, society_name());
    // The job is placed first, then both handlers are attached, and only then is it started, so
    // that no outcome can arrive before someone listens.
    current_job = JobRunner::of(this)->place(worker, QStringLiteral("the payment reminder run"), &ReminderWorker::run,
                                      &ReminderWorker::done);
    JobRunner::deliver(current_job, worker, &ReminderWorker::done, this,
                       [this](const ReminderOutcome& result, const QString& err) { on_send_done(result, err); });
    // A run stopped by the window reports nothing; the tab only leaves its
    // busy state.
    JobRunner::when_over(current_job, this, [this] {
        // Handles cancellation alone; a run that reports its result is cleaned up by on_send_done.
        if (current_job.cancelled()) {
            current_job = Job();
            refresh_banner();
        }
    });
    current_job.start();
}

// Ends the busy state before any box opens, so the tab is usable again on every path, including
// failure.
void PaymentRemindersTab::on_send_done(const ReminderOutcome& result, const QString& err)
{
    current_job = Job();
    refresh_banner();
    // Either an error text or a missing result counts as failure, and the result is not
    // dereferenced before this check. No audit entry is written on this path, but the history is
    // reloaded to show whatever the run logged.
    if (!err.isEmpty() || !result) {
        QMessageBox::critical(this, QStringLiteral("Reminder run failed"),
                              err.isEmpty() ? QStringLiteral("The reminder run failed.") : err);
        load_history();
        return;
    }
    const ReminderRunResult& r = *result;
    // The counts cover the whole run, while the two error lists are cut to ten entries each to
    // keep the audit entry small. The box below shows at most five of each.
    page_audit(this, page->actor(), QStringLiteral("send_payment_reminders"), QStringLiteral("payment_reminder"),
               std::nullopt,
               QStringLiteral("%1 sent / %2 failed / %3 skipped").arg(r.sent).arg(r.failed).arg(r.skipped),
               std::nullopt,
               AuditSnapshot{{QStringLiteral("sent"), r.sent},
                             {QStringLiteral("failed"), r.failed},
                             {QStringLiteral("skipped"), r.skipped},
                             {QStringLiteral("sent_to"), r.sent_to},
                             {QStringLiteral("errors"), QStringList(r.errors.mid(0, 10))},
                             {QStringLiteral("log_errors"), QStringList(r.log_errors.mid(0, 10))}});

    QString text = QStringLiteral("\u2713 Sent:    %1\n\u2717 Failed:  %2\n\u2298 Skipped: %3  (no phone on record, or nothing due any more)\n")
                       .arg(r.sent)
                       .arg(r.failed)
                       .arg(r.skipped);
    // The second list holds messages that did go out but could not be logged; they are kept apart
    // from the failures so that nobody sends them again by mistake.
    text += bullets(QStringLiteral("Failures:"), r.errors);
    text += bullets(QStringLiteral("Sent, but not written to the history:"), r.log_errors);
    // The title speaks of issues only if nothing was sent: 0 sent and 3 failed gives "done with
    // issues", while 5 sent and 3 failed gives "Reminders sent". The warning icon is decided
    // separately and appears for any failure or log error.
    const QString title = r.failed > 0 && r.sent == 0 ? QStringLiteral("Reminders \u2014 done with issues")
                                                      : QStringLiteral("Reminders sent");
    if (r.failed > 0 || !r.log_errors.isEmpty())
        QMessageBox::warning(this, title, text);
    else
        QMessageBox::information(this, title, text);
    // Only the history is reloaded; the candidate list stays as it was when the run began.
    load_history();
}
