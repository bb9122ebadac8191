#pragma once
// WhatsApp payment reminders: finds the flats that carry dues and the person
// their bill chases, sends each one approved template message through the
// sender the caller hands in, and logs every attempt (sent, failed or
// skipped) in rwa_payment_reminders. Each log row is committed on its own, so
// a run that stops midway keeps the rows of the attempts already made.
//
// The service keeps no state besides the database handle: the reminders tab
// scans on the GUI thread and sends on a worker thread, each through that
// thread's own connection (the database hands out one per thread).

#include "app/services/users/audit.h"
#include "app/services/register/flats_service.h"
#include "app/services/messaging/whatsapp_sender.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

// A flat with dues above the minimum and whom to remind.
struct ReminderCandidate {
    qint64 flat_id = 0;
    QString flat_no;    // the flat's id as text when it has no number
    QString payer_name; // empty when there is no bill payer
    QString phone;      // primary, else alternate phone, trimmed
    double amount = 0.0;
    bool sendable = false; // phone is not empty
};

struct ReminderRunResult {
    int sent = 0;
    int failed = 0;
    int skipped = 0;
    // One per FAILED attempt, in order: "<flat>: <error>".
    QStringList errors;
    // Messages the provider accepted whose log row could not be written
    // (still counted as sent): "<flat>: <error>".
    QStringList log_errors;
    // The flats the provider accepted a reminder for, in order.
    QStringList sent_to;

    int total() const { return sent + failed + skipped; }
    AuditSnapshot as_dict() const;
};

// One row of the delivery log as the history lists it.
struct ReminderLogRow {
    qint64 id = 0;
    qint64 flat_id = 0;
    QString channel;
    QString phone;
    double amount = 0.0;
    QString message;
    QString status;
    QString provider_message_id; // empty when none
    QString error;               // empty when none
    QString sent_at;             // local date, empty unless SENT
    QString created_at;          // UTC "YYYY-MM-DD HH:MM:SS"
    QString flat_no;             // "?" when the flat row is gone
};

class PaymentRemindersService {
public:
    // A delivery's status in the log.
    inline static const QString STATUS_SENT = QStringLiteral("SENT");
    inline static const QString STATUS_FAILED = QStringLiteral("FAILED");
    static constexpr int MAX_ERROR_LENGTH = 500;
    static constexpr char NO_PHONE[] = "No phone on record for the bill-payer";
    static constexpr char NO_DUES[] = "No dues outstanding any more";

    // Acts for the session's user.
    explicit PaymentRemindersService(const CompanySession& session);
    // The same service acting for another user: send_reminders then
    // needs "send_broadcasts" (UserError otherwise, nothing sent or written).
    PaymentRemindersService acting_for(const Actor& actor) const;
    const Actor& actor() const { return actor_; }

    // Active flats whose dues as of the cut-off (default: today) exceed
    // min_dues, largest dues first (ties keep flat-number order). The dues
    // are what FlatDuesService says the flat owes, on either billing basis.
    QVector<ReminderCandidate> candidates(double min_dues = 0.0, const QString& as_of_date = {}) const;

    // The flat's dues now, as candidates() counts them.
    double current_dues(const FlatRecord& flat) const;

    // The plain reminder text kept in the log (never sent).
    static QString compose_message(const ReminderCandidate& flat_row, const QString& society_name);
    // The template's four variables in placeholder order: payer name,
    // society, flat number, amount.
    static WhatsAppSender::Params template_params(const ReminderCandidate& flat_row, const QString& society_name);

    // Sends to each candidate in order. Each flat's dues are read again
    // first: a flat that has cleared them meanwhile is skipped, and a
    // reminder names the amount outstanding now.
    ReminderRunResult send_reminders(const QVector<ReminderCandidate>& candidates, const WhatsAppSender& sender,
                                     const QString& society_name = {}) const;

    void log_reminder(qint64 flat_id, const QString& phone, double amount, const QString& message, const QString& status,
              const QString& provider_message_id = {}, const QString& error = {}) const;

    // Newest first (created_at, then id, descending).
    QVector<ReminderLogRow> list_reminders(int limit = 200) const;

    Database db;
    qint64 company_id;

private:
    CompanySession session_;
    Actor actor_;
};
