/*
 * Runs the mailbox check for the button, the timer and the set-up dialog, whose paths meet in
 * fetch(). fetch() reads the settings afresh, sets checking_ and starts a job on copies of what it
 * needs; the outcome comes back to a callback that clears checking_ and hands over to on_error()
 * or on_fetched(). Both tell the host through ended() before they write the status text. The
 * manual flag travels the whole way and decides whether a failure is shown in a box or only in the
 * status line.
 */
#include "ui/inbox/inbox_mail_check.h"

#include "core/inbox/email_fetcher.h"
#include "core/inbox/mail_intake.h"
#include "core/inbox/mailbox_settings.h"
#include "core/platform/errors.h"
#include "ui/inbox/email_setup_dialog.h"
#include "ui/inbox/inbox_page_texts.h"
#include "ui/kit/slot_guard.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

InboxMailCheck::InboxMailCheck(QWidget* page, QPushButton* button, QLabel* status, Host host)
    : QObject(page), page_(page), button_(button), status_(status), host_(std::move(host))
{
    // The timer gets its interval and slot here but is not started; timer() hands it out for that.
    timer_ = new QTimer(this);
    timer_->setInterval(inbox_page::EMAIL_POLL_MS);
    guarded_connect(timer_, &QTimer::timeout, this, &InboxMailCheck::auto_poll);
}

bool InboxMailCheck::configured() const { return inbox::load_config(host_.inbox().slug()).connected(); }

void InboxMailCheck::update_button()
{
    const inbox::EmailConfig cfg = inbox::load_config(host_.inbox().slug());
    if (cfg.connected()) {
        button_->setText(QString::fromUtf8("\U0001F4E7  Check Email"));
        button_->setToolTip(QStringLiteral("Pull new attachments from ") + cfg.email);
    } else {
        button_->setText(QString::fromUtf8("\U0001F4E7  Connect Email"));
        button_->setToolTip(QStringLiteral("Set up your mailbox to auto-import invoices"));
    }
}

void InboxMailCheck::open_setup()
{
    if (!host_.actor().can(QLatin1String(inbox::SETTINGS_PERMISSION))) {
        host_.tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
                   QStringLiteral("You do not have permission to change the mailbox settings."));
        return;
    }
    EmailSetupDialog dialog(host_.inbox().slug(), host_.actor(), page_);
    const int result = host_.run_setup ? host_.run_setup(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    update_button();
    if (dialog.fetch_after())
        fetch(true);
}

void InboxMailCheck::clicked()
{
    if (configured())
        fetch(true);
    else
        open_setup();
}

void InboxMailCheck::auto_poll()
{
    // The settings are read again on each tick, so a mailbox disabled or disconnected since the
    // last one is left alone without touching the timer.
    const inbox::EmailConfig cfg = inbox::load_config(host_.inbox().slug());
    if (cfg.enabled && cfg.connected() && host_.actor().can(QLatin1String(inbox::EDIT_PERMISSION)))
        fetch(false);
}

void InboxMailCheck::fetch(bool manual)
{
    if (checking_)
        return;
    inbox::EmailConfig cfg = inbox::load_config(host_.inbox().slug());
    if (!cfg.connected()) {
        if (manual)
            open_setup();
        return;
    }
    // Both branches ask whether the user may change the books, but may_edit() warns while can() is
    // silent: a timer tick must not raise a box nobody asked for.
    if (manual ? !host_.may_edit(QStringLiteral("take mailed documents in"))
               : !host_.actor().can(QLatin1String(inbox::EDIT_PERMISSION)))
        return;
    checking_ = true;
    button_->setEnabled(false);
    status_->setText(QString::fromUtf8("Checking mailbox\u2026"));
    // The job gets copies of the actor, the settings and the folder, so it does not read the host
    // while the page may be changing.
    const Actor actor = host_.actor();
    const QString staging = host_.inbox().mail_staging_dir();
    job_ = JobRunner::of(page_)->run(
        this, QStringLiteral("the mailbox check"),
        [actor, cfg, staging](const CancelToken& token) mutable {
            const inbox::FetchOutcome fetched = inbox::fetch_new(actor, cfg, staging, token);
            return std::pair{cfg, fetched.notes};
        },
        [this, manual](JobOutcome<std::pair<inbox::EmailConfig, QStringList>> outcome) {
            // Cleared before either handler runs: on_error() may open a box, and an early return
            // must not leave later checks blocked by the test at the top.
            checking_ = false;
            if (!outcome.ok()) {
                on_error(outcome.error, manual);
                return;
            }
            // The staged files go in first; only then is the cursor stored,
            // alone, into the settings as they are now.
            int added = 0;
            try {
                added = inbox::finish_mail_check(host_.inbox(), outcome.value->first).added;
            } catch (const std::exception& e) {
                on_error(error_text(e), manual);
                return;
            }
            on_fetched(added, manual, outcome.value->second);
        });
}

void InboxMailCheck::on_error(const QString& msg, bool manual)
{
    host_.ended(false);
    update_button();
    status_->setText(QStringLiteral("Email check failed."));
    if (manual)
        host_.tell(QMessageBox::Warning, QStringLiteral("Email"), QStringLiteral("Could not check email:\n\n") + msg);
}

void InboxMailCheck::on_fetched(int added, bool manual, const QStringList& left)
{
    // True even when added is 0, since the check itself worked.
    host_.ended(true);
    update_button();
    QStringList text;
    if (added > 0)
        text << QString::fromUtf8("\U0001F4E7 %1 new document(s) from email.").arg(added);
    else if (manual)
        text << QStringLiteral("No new email attachments.");
    text << left;
    if (!text.isEmpty())
        status_->setText(text.join(QLatin1Char(' ')));
}
