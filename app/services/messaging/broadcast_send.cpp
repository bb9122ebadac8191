/*
 * Sends a broadcast to its audience and keeps an account of what happened to each member. The
 * roster comes from the audience filter, is matched by owner_id against the log of earlier sends,
 * and is then worked through one recipient at a time over a single opened channel. The running
 * account is returned when the loop completes, or travels inside BroadcastSendError when the run
 * breaks off. Both ways out share one stamping step, which counts from the log and so must follow
 * the writing of the outcomes.
 */
#include "app/services/messaging/broadcast_send.h"

#include "app/services/users/auth.h"
#include "app/services/messaging/messaging_test_send.h"
#include "app/services/messaging/sms_sender.h"
#include "app/services/messaging/smtp_sender.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcBroadcastSend, "app.services.broadcast_send")

namespace {

const QString EMAIL = QStringLiteral("EMAIL");
const QString SMS = QStringLiteral("SMS");
const QString SENT = QStringLiteral("SENT");
const QString UNCONFIRMED = QStringLiteral("UNCONFIRMED");
const QString SMS_NOT_CONFIGURED = QString::fromUtf8(messaging::SMS_NOT_CONFIGURED_TEXT);

// UTC to the second with no zone mark, so whoever reads sent_at has to take it as UTC.
QString utc_stamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

} // namespace

QString BroadcastSendService::failure_text(const std::exception& e)
{
    QString text = error_text(e).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The message was not accepted (no reason was given).");
    return text.left(MAX_ERROR_LENGTH);
}

namespace {

// One opened channel: the SMTP session, or the SMS gateway with its key.
class Channel {
public:
    // send owns its channel through a pointer to this base; without a virtual destructor the SMTP
    // session inside would not be destroyed properly.
    virtual ~Channel() = default;
    virtual void send(const QString& to, const QString& subject, const QString& body) = 0;
};

class EmailChannel : public Channel {
public:
    // Opening in the constructor makes a refused connection or login throw while send is still
    // creating the channel, before the first log row.
    explicit EmailChannel(const SmtpConfig& cfg) : smtp_(cfg) { smtp_.open(); }
    void send(const QString& to, const QString& subject, const QString& body) override
    {
        smtp_.send(to, subject, body);
    }

private:
    SMTPSender smtp_; // closes when the channel goes
};

class SmsChannel : public Channel {
public:
    explicit SmsChannel(const SmsConfig& cfg) : sms_(cfg)
    {
        // Checked here so that a run without a key stops before the old log.
        if (cfg.api_key.trimmed().isEmpty())
            throw UserError(SMS_NOT_CONFIGURED);
    }
    void send(const QString& to, const QString& /*subject*/, const QString& body) override { sms_.send(to, body); }

private:
    Fast2SMSSender sms_;
};

} // namespace

BroadcastSendService::BroadcastSendService(const CompanySession& session)
    : SocietyServiceBase(session), settings_(session)
{
}

// The channel has no say in who is listed: both addresses are read, and send picks one and deals
// with those who lack it.
QVector<Recipient> BroadcastSendService::resolve_recipients(const QString& audience, const QString& selected_flats,
                                                            const QString& /*channel*/) const
{
    const BroadcastsService store(session_);
    const std::optional<BroadcastsService::AudienceFilter> filter = store.audience_filter(audience, selected_flats);
    if (!filter)
        return {};
    // The lowest flat of each member: MIN over the member's links that pass.
    auto rows = db_.execute(QStringLiteral("SELECT o.id AS owner_id, MIN(f.id) AS flat_id, o.name, o.email, "
                                           "o.primary_phone ") +
                                filter->from_where() + QStringLiteral(" GROUP BY o.id ORDER BY o.id"),
                            filter->params(company_id_));
    return record_fields::records_of(std::move(rows), [](const Row& r) {
        Recipient p;
        record_fields::read_columns(
            r, p, {{u"owner_id", &Recipient::owner_id}, {u"flat_id", &Recipient::flat_id}, {u"name", &Recipient::name}});
        // Trimmed so that an address of blanks becomes empty, which is what send tests before it
        // skips a member.
        p.email = r.text(u"email").trimmed();
        p.phone = r.text(u"primary_phone").trimmed();
        return p;
    });
}

// The log has a row for each attempt, so one member can appear many times under a status; the set
// holds each once. Rows without an owner cannot be matched to a member and are left out.
QSet<qint64> BroadcastSendService::already_reached(qint64 broadcast_id, const QString& status) const
{
    QSet<qint64> out;
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT owner_id FROM rwa_broadcast_recipients "
                                                   "WHERE broadcast_id = ? AND status = ? AND owner_id IS NOT NULL"),
                                    {broadcast_id, status})
                            .rows())
        out.insert(r.integer(u"owner_id"));
    return out;
}

SendReach BroadcastSendService::reach(qint64 broadcast_id) const
{
    const std::optional<BroadcastRecord> b = BroadcastsService(session_).get(broadcast_id);
    if (!b)
        throw UserError(QStringLiteral("Broadcast %1 not found.").arg(broadcast_id));
    const QSet<qint64> sent = already_reached(broadcast_id, SENT);
    const QSet<qint64> unconfirmed = already_reached(broadcast_id, UNCONFIRMED);
    SendReach out;
    const QString channel = BroadcastsService::channel_code(b->channel);
    for (const Recipient& r : resolve_recipients(b->audience, b->selected_flats, channel)) {
        ++out.audience;
        // SENT is tested first, so a member unconfirmed in one send and sent to in a later one
        // counts as reached. Only the present audience is walked: with 10 members, 6 sent and 1
        // unconfirmed, not_reached() is 3, and people who have since left the audience do not
        // count.
        if (sent.contains(r.owner_id))
            ++out.reached;
        else if (unconfirmed.contains(r.owner_id))
            ++out.unconfirmed;
    }
    return out;
}

SendResult BroadcastSendService::send(qint64 broadcast_id, const Progress& on_progress,
                                      const std::atomic_bool* stop, SendScope scope) const
{
    require_permission(actor_, QLatin1String(auth::SEND_BROADCASTS), QStringLiteral("send broadcasts"));
    const std::optional<BroadcastRecord> b = BroadcastsService(session_).get(broadcast_id);
    if (!b)
        throw UserError(QStringLiteral("Broadcast %1 not found.").arg(broadcast_id));
    const QString channel = BroadcastsService::channel_code(b->channel);
    if (channel == QLatin1String("NONE"))
        throw UserError(QStringLiteral("Broadcast has channel=None. Set it to Email or SMS before sending."));
    if (channel == QLatin1String("WHATSAPP"))
        throw UserError(QStringLiteral("WhatsApp delivery isn't implemented yet."));
    // Past this point the channel is EMAIL or SMS, which the two-way choices below rely on.
    if (channel != EMAIL && channel != SMS)
        throw UserError(QStringLiteral("Broadcast channel %1 cannot be delivered.").arg(channel));

    QVector<Recipient> recipients = resolve_recipients(b->audience, b->selected_flats, channel);
    if (scope == SendScope::not_reached) {
        // Sent, or perhaps sent: never again unless everyone is asked for.
        const QSet<qint64> reached = already_reached(broadcast_id, SENT) + already_reached(broadcast_id, UNCONFIRMED);
        recipients.removeIf([&](const Recipient& r) { return reached.contains(r.owner_id); });
    }
    // Taken after the filter, so progress and roster_size refer to this run's recipients and not
    // to the whole audience.
    const int total = int(recipients.size());

    // Open and check the channel first: a send that cannot start changes nothing.
    std::unique_ptr<Channel> out;
    if (channel == EMAIL)
        out = std::make_unique<EmailChannel>(settings_.smtp_config());
    else
        out = std::make_unique<SmsChannel>(settings_.sms_config());

    SendResult result;
    const QString subject = b->subject;
    const QString body = b->body;
    const QString missing = channel == EMAIL ? QStringLiteral("No email on record") : QStringLiteral("No phone on record");

    // A run that sent nothing leaves an earlier stamp as it was. The count is taken from the log
    // by distinct member, not added up: 40 sent in one run and 5 others in the next give 45, and
    // sending to the same 45 again still gives 45.
    auto stamp_if_reached = [&] {
        if (result.sent == 0)
            return;
        Transaction tx(db_);
        tx.execute(QStringLiteral("UPDATE rwa_broadcasts SET sent_at = ?, sent_count = (SELECT COUNT(DISTINCT owner_id) "
                                  "FROM rwa_broadcast_recipients WHERE broadcast_id = ? AND status = 'SENT') "
                                  "WHERE id = ? AND company_id = ?"),
                   {utc_stamp(), broadcast_id, broadcast_id, company_id_});
        tx.commit();
    };
    // Builds the error for the caller to throw. A failing stamp is only logged, so that the reason
    // the run ended and its account still get out.
    auto stopped = [&](const QString& why) {
        try {
            stamp_if_reached();
        } catch (const std::exception& e) {
            qCWarning(lcBroadcastSend).noquote()
                << QStringLiteral("Broadcast %1: stamp after a stopped run failed: %2").arg(broadcast_id).arg(error_text(e));
        }
        return BroadcastSendError(why, result, total);
    };

    try {
        int done = 0;
        for (const Recipient& r : recipients) {
            // Read between recipients only, so a message already under way is finished and its
            // outcome logged first.
            if (stop && stop->load())
                throw stopped(QStringLiteral("The send was stopped before it reached everyone."));
            const QString address = channel == EMAIL ? r.email : r.phone;
            const QVariant flat = r.flat_id ? QVariant(*r.flat_id) : QVariant();
            // A skipped member is not among those reached, so a later send tries again once an
            // address is on record.
            if (address.isEmpty()) {
                Transaction tx(db_);
                tx.execute(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, owner_id, flat_id, "
                                          "channel, address, status, error) VALUES (?,?,?,?,'','SKIPPED',?)"),
                           {broadcast_id, r.owner_id, flat, channel, missing});
                tx.commit();
                ++result.skipped;
            } else {
                // Declared outside the block because the outcome is written to this very row, not
                // to one from an earlier attempt. The block ends the transaction before the
                // message goes out.
                qint64 row_id = 0;
                {
                    Transaction tx(db_);
                    row_id = tx.execute(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, owner_id, "
                                                       "flat_id, channel, address, status) VALUES (?,?,?,?,?,'PENDING')"),
                                        {broadcast_id, r.owner_id, flat, channel, address})
                                 .lastrowid();
                    tx.commit();
                }
                QString error;
                QString status = SENT;
                try {
                    out->send(address, subject, body);
                    // Counted only once the sender has returned; a throw goes to one of the
                    // handlers instead.
                    ++result.sent;
                } catch (const SmtpUnconfirmedError& e) {
                    // It may have arrived: noted, never sent again on its own.
                    error = failure_text(e);
                    // This handler has to stand before the general one, which would record FAILED,
                    // and a failed member is sent to again by the next run.
                    status = UNCONFIRMED;
                    ++result.unconfirmed;
                    result.unconfirmed_names << r.name;
                    qCWarning(lcBroadcastSend).noquote()
                        << QStringLiteral("Broadcast %1 \u2192 %2 unconfirmed").arg(broadcast_id).arg(r.name);
                } catch (const std::exception& e) {
                    status = QStringLiteral("FAILED");
                    error = failure_text(e);
                    ++result.failed;
                    // The result and the log row keep the full reason; only the warning below has
                    // the address replaced.
                    result.errors << r.name + QStringLiteral(": ") + error;
                    // The address stays out of the log, whatever the reason quotes.
                    qCWarning(lcBroadcastSend).noquote()
                        << QStringLiteral("Broadcast %1 \u2192 %2 failed: %3")
                               .arg(broadcast_id)
                               .arg(r.name, QString(error).replace(address, QStringLiteral("<address>")));
                }
                Transaction tx(db_);
                // After a success error is still a null string and is stored as NULL. After a
                // failure it holds text, since failure_text never returns an empty one.
                tx.execute(QStringLiteral("UPDATE rwa_broadcast_recipients SET status = ?, error = ?, "
                                          "attempted_at = datetime('now') WHERE id = ?"),
                           {status, error.isNull() ? QVariant() : QVariant(error), row_id});
                tx.commit();
            }
            // Skipped and failed recipients count too, so done reaches total at the end of a full
            // run.
            ++done;
            if (on_progress) {
                // Without this inner try, an exception from the callback would reach the outer
                // handlers and end the run.
                try {
                    on_progress(done, total, r.name);
                } catch (...) {
                    // Progress is a display; the run goes on.
                }
            }
        }
        // Inside the try on purpose: if the stamp fails here, the caller still gets a
        // BroadcastSendError with the full account.
        stamp_if_reached();
    } catch (const BroadcastSendError&) {
        // Made by stopped, with the stamp already attempted; passing it on unchanged keeps that
        // from happening twice.
        throw;
    } catch (const std::exception& e) {
        throw stopped(error_text(e));
    }
    return result;
}

void BroadcastSendService::send_test_email(const QString& to) const { messaging::send_test_email(settings_, to); }

void BroadcastSendService::send_test_sms(const QString& to) const { messaging::send_test_sms(settings_, to); }
