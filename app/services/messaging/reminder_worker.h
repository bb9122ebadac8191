#pragma once
// One payment-reminder send away from the GUI thread: builds the WhatsApp
// sender, runs PaymentRemindersService::send_reminders on this thread's own
// connection to the company file, and reports once through done().

#include "app/services/messaging/payment_reminders.h"
#include "app/services/messaging/whatsapp_config.h"

#include <QMetaType>
#include <QObject>

#include <optional>

using ReminderOutcome = std::optional<ReminderRunResult>;
Q_DECLARE_METATYPE(ReminderOutcome)

class ReminderWorker : public QObject {
    Q_OBJECT
public:
    // `svc` acts for the signed-in user (send_reminders checks the permission).
    ReminderWorker(const PaymentRemindersService& svc, const QVector<ReminderCandidate>& candidates,
                   const WhatsAppConfig& config, const QString& society_name);

    PaymentRemindersService svc;
    QVector<ReminderCandidate> candidates;
    WhatsAppConfig config;
    QString society_name;

public Q_SLOTS:
    void run();

Q_SIGNALS:
    // Emitted once: the result and an empty text, or none and the failure.
    void done(const ReminderOutcome& result, const QString& error);
};
