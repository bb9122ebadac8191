/*
 * Runs one reminder batch and turns whatever happens, including an exception, into a single done()
 * signal. No exception may leave run(), since Qt does not support throwing out of a slot.
 */
#include "app/services/messaging/reminder_worker.h"

#include "app/services/messaging/whatsapp_sender.h"
#include "core/platform/errors.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lc_reminder_run, "app.pages.auto_billing_page")

ReminderWorker::ReminderWorker(const PaymentRemindersService& svc_, const QVector<ReminderCandidate>& candidates_,
                               const WhatsAppConfig& config_, const QString& society_name_)
    : svc(svc_), candidates(candidates_), config(config_), society_name(society_name_)
{
    // A queued connection between threads can carry the outcome only once its type is registered.
    qRegisterMetaType<ReminderOutcome>();
}

void ReminderWorker::run()
{
    // Stays without a value unless send_reminders() returns, which is how the receiver tells a
    // failed run from one that sent nothing.
    ReminderOutcome result;
    QString error;
    try {
        const WhatsAppSender sender(config);
        result = svc.send_reminders(candidates, sender, society_name);
    } catch (const std::exception& e) {
        error = error_text(e);
        qCCritical(lc_reminder_run).noquote() << "payment-reminder run worker crashed:" << error;
    } catch (...) {
        error = QStringLiteral("The reminder run failed.");
        qCCritical(lc_reminder_run) << "payment-reminder run worker crashed";
    }
    // This thread's connection goes with the thread.
    try {
        // Closing errors are dropped so that done() is still emitted.
        svc.db.close();
    } catch (...) {
    }
    emit done(result, error);
}
