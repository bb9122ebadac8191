#pragma once
// Delivers a saved broadcast by e-mail or SMS to the members of its audience,
// one message per member, and keeps its delivery log
// (rwa_broadcast_recipients): one row per attempt, every send's rows kept, so
// nobody is mailed twice by accident. A send goes to those not reached yet
// (failed, pending, skipped or new to the audience) unless everyone is asked
// for; a member whose message went out whole but was never confirmed by the
// server is "UNCONFIRMED" and is not sent to again on its own.
//
// A run opens and checks its channel before it writes anything, so a send
// that cannot start leaves the log and the stamp alone. No
// database transaction is held while a message is on the wire: each
// recipient's row is written as PENDING before the attempt and updated with
// its outcome after it, each in a short transaction of its own. The
// broadcast is stamped (sent_at, sent_count) only when at least one message
// went out. Runs on the caller's thread with the caller's connection (the
// page's worker thread has its own).

#include "app/services/common/society_service.h"
#include "app/services/messaging/broadcasts.h"
#include "app/services/users/settings.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <optional>

// One member reached by a broadcast.
struct Recipient {
    qint64 owner_id = 0;
    std::optional<qint64> flat_id;
    QString name;
    QString email; // empty when none on record
    QString phone; // empty when none on record
};

// The outcome of one run.
struct SendResult {
    int sent = 0;
    int failed = 0;
    int skipped = 0;
    // Sent whole, but the server never confirmed it: it may have arrived.
    int unconfirmed = 0;
    // One per failed recipient, in roster order: "<name>: <reason>".
    QStringList errors;
    // The names of the unconfirmed recipients, in roster order.
    QStringList unconfirmed_names;

    int total() const { return sent + failed + skipped + unconfirmed; }
};

// Whom a send goes to.
enum class SendScope {
    // Members not reached yet: never tried, failed, pending or skipped. Those
    // sent to, and those left unconfirmed, are left out.
    not_reached,
    // Every member of the audience again: an explicit, confirmed choice.
    everyone,
};

// Where a broadcast's audience stands after its sends so far.
struct SendReach {
    int audience = 0;    // members the audience reaches now
    int reached = 0;     // of them, sent to
    int unconfirmed = 0; // of them, sent but never confirmed
    int not_reached() const { return audience - reached - unconfirmed; }
};

// A run that ended before its last recipient. `result` is the true account
// of the recipients handled before it stopped (all zero when it stopped
// before the first); `roster_size` is the number it set out to reach.
class BroadcastSendError : public UserError {
public:
    BroadcastSendError(const QString& message, SendResult result, int roster_size)
        : UserError(message), result_(std::move(result)), roster_size_(roster_size)
    {
    }
    const SendResult& result() const { return result_; }
    int roster_size() const { return roster_size_; }
    bool reached_anyone() const { return result_.total() > 0; }

private:
    SendResult result_;
    int roster_size_;
};

class BroadcastSendService : public SocietyServiceBase<BroadcastSendService> {
public:
    // (done, total, name of the recipient just handled), after every recipient.
    using Progress = std::function<void(int, int, const QString&)>;

    static constexpr int MAX_ERROR_LENGTH = 500;

    explicit BroadcastSendService(const CompanySession& session);
    // Acting for a signed-in user (acting_for): send then needs
    // "send_broadcasts" (UserError otherwise, nothing sent or written).

    // The members of an audience, each once (through their lowest flat id),
    // in ascending member id; members without the channel's address stay in
    // the list. Empty when the audience reaches nobody.
    QVector<Recipient> resolve_recipients(const QString& audience, const QString& selected_flats = {},
                                          const QString& channel = QStringLiteral("EMAIL")) const;

    // How far the broadcast's sends so far have reached its audience.
    SendReach reach(qint64 broadcast_id) const;

    // Sends the broadcast to `scope`. UserError when it cannot start
    // (unknown id, channel None or WhatsApp, the channel's settings missing,
    // the server refusing the connection or login); nothing is written then.
    // A failure of one recipient is logged and the run goes on. A failure
    // that ends the run later (a database error, `stop` set) throws
    // BroadcastSendError with the account of the recipients handled so far,
    // after stamping the broadcast when any message went out. The stamp's
    // count is the number of members sent to over all sends.
    SendResult send(qint64 broadcast_id, const Progress& on_progress = {}, const std::atomic_bool* stop = nullptr,
                    SendScope scope = SendScope::not_reached) const;

    // One test message through the current settings; the sender's error
    // propagates. Nothing is written or logged.
    void send_test_email(const QString& to) const;
    void send_test_sms(const QString& to) const;

    // The reason a delivery failed as logged and shown: never empty (a
    // sender error without words still gets a sentence), at most
    // MAX_ERROR_LENGTH characters.
    static QString failure_text(const std::exception& e);

private:
    // The members sent to, or sent to unconfirmed, by earlier sends.
    QSet<qint64> already_reached(qint64 broadcast_id, const QString& status) const;

    SettingsService settings_;
};
