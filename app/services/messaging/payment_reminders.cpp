/*
 * Finds the active flats that owe more than a minimum, sends their WhatsApp reminders and records
 * how each attempt ended. The list from candidates() is meant to be handed to send_reminders(),
 * perhaps much later, so the amounts in it are only a snapshot that is worked out afresh before
 * sending. Both paths take the amount from FlatDuesService, which keeps the scan and the send on
 * the same figures. Outcomes pass through log_reminder(), and list_reminders() reads those rows
 * back for the history.
 */
#include "app/services/messaging/payment_reminders.h"

#include "app/services/billing/billing_common.h"
#include "app/services/common/record_fields.h"
#include "app/services/register/flat_dues.h"
#include "app/services/messaging/broadcast_send.h"
#include "app/services/register/flats_service.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/platform/sql_scan.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using billing_detail::flat_label;

namespace {

QString today_iso() { return date_format::local_today().toString(Qt::ISODate); }

// Shared by the logged text and the template parameters, so both address the person alike; the
// fallback also keeps a template variable from being empty.
QString payer_or_resident(const ReminderCandidate& c)
{
    return c.payer_name.isEmpty() ? QStringLiteral("Resident") : c.payer_name;
}

QString society_or_default(const QString& society_name)
{
    return society_name.isEmpty() ? QStringLiteral("your society") : society_name;
}

} // namespace

// Carries the counts and the FAILED texts only; sent_to and log_errors are not part of the
// snapshot.
AuditSnapshot ReminderRunResult::as_dict() const
{
    return {{QStringLiteral("sent"), sent},
            {QStringLiteral("failed"), failed},
            {QStringLiteral("skipped"), skipped},
            {QStringLiteral("total"), total()},
            {QStringLiteral("errors"), QVariant(errors)}};
}

PaymentRemindersService::PaymentRemindersService(const CompanySession& session)
    : db(session.db), company_id(session.company_id), session_(session), actor_(session.actor)
{
}

PaymentRemindersService PaymentRemindersService::acting_for(const Actor& actor) const
{
    return acting_copy(*this, &PaymentRemindersService::actor_, actor);
}

// Always counts up to today, whereas candidates() may have been given another cut-off, so the two
// amounts can differ for the same flat.
double PaymentRemindersService::current_dues(const FlatRecord& flat) const
{
    return FlatDuesService(db, company_id).for_flat(flat.id, today_iso()).owed;
}

QVector<ReminderCandidate> PaymentRemindersService::candidates(double min_dues, const QString& as_of_date) const
{
    const QString cutoff = as_of_date.isEmpty() ? today_iso() : as_of_date;
    // One call fetches the dues of all flats, so the loop below only looks them up by id instead
    // of running a dues query per flat.
    const QHash<qint64, FlatDues> dues = FlatDuesService(db, company_id).for_flats(std::nullopt, cutoff);
    // The active flats in the register's order, each with its bill payer's
    // name and phones alone, as FlatsService::bill_payers_for_flats finds the
    // person: the flat's pointer (the tenant's on a tenant-paid flat), else
    // (no pointer) the person of its primary owner link. Stepped row by row:
    // a township owes on every flat.
    const QByteArray sql = QByteArrayLiteral(
        "SELECT f.id, f.flat_no, o.name, o.primary_phone, o.alternate_phone "
        "FROM rwa_flats f "
        "LEFT JOIN rwa_owners o ON o.company_id = ?1 AND o.id = COALESCE("
        "  NULLIF(CASE WHEN UPPER(f.bill_payer) = 'TENANT' THEN f.primary_tenant_id "
        "    ELSE f.primary_owner_id END, 0), "
        "  (SELECT fo.owner_id FROM rwa_flat_owners fo "
        "   JOIN rwa_owners lo ON lo.id = fo.owner_id AND lo.company_id = ?1 "
        "   WHERE fo.flat_id = f.id AND fo.role = 'OWNER' AND fo.is_primary <> 0 ORDER BY fo.id LIMIT 1)) "
        "WHERE f.company_id = ?1 AND f.active = 1 ORDER BY f.flat_no COLLATE BINARY");
    const auto text = [](QByteArrayView t) { return QString::fromUtf8(t); };
    QVector<ReminderCandidate> out;
    SqlScan rows(db.connect(), sql.constData());
    // The numbered parameter ?1 stands in several places of the query, so this single bind limits
    // owners, owner links and flats to the same company.
    rows.bind(1, company_id);
    while (rows.next()) {
        const qint64 id = rows.integer(0);
        const double amount = dues.value(id).owed;
        // Strictly more than the minimum: with min_dues 500 a flat owing 500.00 is left out and
        // one owing 500.01 stays. Written as a negated test so that a NaN amount is dropped too.
        if (!(amount > min_dues))
            continue;
        ReminderCandidate c;
        c.flat_id = id;
        c.flat_no = flat_label(text(rows.text(1)), id);
        c.amount = amount;
        c.payer_name = text(rows.text(2));
        // The choice comes before the trim: a blank primary phone wins.
        const QString primary = text(rows.text(3));
        // The alternate phone is used only when the primary is truly empty. A primary of two
        // spaces is chosen, trims to nothing and leaves the flat listed but not sendable.
        c.phone = (primary.isEmpty() ? text(rows.text(4)) : primary).trimmed();
        c.sendable = !c.phone.isEmpty();
        out << c;
    }
    // The sort must be stable: the rows arrive by flat number, and equal amounts keep that order.
    // A-1 owing 300, A-2 owing 900 and A-3 owing 300 come out as A-2, A-1, A-3.
    std::stable_sort(out.begin(), out.end(),
                     [](const ReminderCandidate& a, const ReminderCandidate& b) { return a.amount > b.amount; });
    return out;
}

QString PaymentRemindersService::compose_message(const ReminderCandidate& flat_row, const QString& society_name)
{
    return QStringLiteral("Dear ") + payer_or_resident(flat_row) + QStringLiteral(", this is a payment reminder from ")
           + society_or_default(society_name) + QStringLiteral(". Maintenance dues of Rs. ")
           + template_amount(flat_row.amount) + QStringLiteral(" are outstanding for unit ") + flat_row.flat_no
           + QStringLiteral(". Please clear the amount at the earliest. Ignore if already paid.");
}

// The order of the pairs matters, as it is the order of the template's placeholders. The amount
// goes through the same formatter as in compose_message(), so the log shows the figure that was
// sent.
WhatsAppSender::Params PaymentRemindersService::template_params(const ReminderCandidate& flat_row,
                                                                const QString& society_name)
{
    return {{QStringLiteral("payer_name"), payer_or_resident(flat_row)},
            {QStringLiteral("society"), society_or_default(society_name)},
            {QStringLiteral("flat_no"), flat_row.flat_no},
            {QStringLiteral("amount"), template_amount(flat_row.amount)}};
}

ReminderRunResult PaymentRemindersService::send_reminders(const QVector<ReminderCandidate>& candidates,
                                                          const WhatsAppSender& sender,
                                                          const QString& society_name) const
{
    // Checked before the loop, so a user without the permission causes neither a message nor a log
    // row.
    require_permission(actor_, QLatin1String(auth::SEND_BROADCASTS), QStringLiteral("send payment reminders"));
    ReminderRunResult result;
    const FlatsService flats(session_);
    // Taken by value: the phone and amount are overwritten below, and the caller's list must stay
    // as it was.
    for (ReminderCandidate c : candidates) {
        const QString label = flat_label(c.flat_no, c.flat_id);
        c.phone = c.phone.trimmed();
        // The list may be old: a member who paid since the scan is not chased.
        const std::optional<FlatRecord> flat = flats.get_flat(c.flat_id);
        // A flat that can no longer be found counts as owing nothing, so it ends in the skip below
        // instead of being sent the old amount.
        c.amount = flat ? current_dues(*flat) : 0.0;
        // Composed after the amount is refreshed and before the skip checks, because skipped
        // attempts are logged with their text as well.
        const QString message = compose_message(c, society_name);
        // Dues are tested before the phone, so a flat with neither dues nor a phone is logged with
        // NO_DUES. The scan's min_dues is not applied again: a flat listed at 900 that now owes 50
        // is still reminded, for 50.
        if (c.amount <= 0.0) {
            log_reminder(c.flat_id, QString(), c.amount, message, QStringLiteral("SKIPPED"), {}, QLatin1String(NO_DUES));
            ++result.skipped;
            continue;
        }
        if (c.phone.isEmpty()) {
            log_reminder(c.flat_id, QString(), c.amount, message, QStringLiteral("SKIPPED"), {}, QLatin1String(NO_PHONE));
            ++result.skipped;
            continue;
        }
        QString id;
        try {
            // Only the provider call sits in this try block, so FAILED means that the sender threw
            // and not that the log did. The failure stays with this flat and the loop goes on to
            // the next.
            id = sender.send(c.phone, template_params(c, society_name));
        } catch (const std::exception& e) {
            const QString error = BroadcastSendService::failure_text(e);
            log_reminder(c.flat_id, c.phone, c.amount, message, STATUS_FAILED, {}, error);
            ++result.failed;
            result.errors << label + QStringLiteral(": ") + error;
            continue;
        }
        // The provider has accepted it: it is sent whatever happens to the log.
        ++result.sent;
        result.sent_to << label;
        // A log error here must not reach the FAILED path: the message is already out, and
        // counting it again would make total() exceed the number of candidates.
        try {
            log_reminder(c.flat_id, c.phone, c.amount, message, STATUS_SENT, id);
        } catch (const std::exception& e) {
            result.log_errors << label + QStringLiteral(": ") + BroadcastSendService::failure_text(e);
        }
    }
    return result;
}

void PaymentRemindersService::log_reminder(qint64 flat_id, const QString& phone, double amount, const QString& message,
                                   const QString& status, const QString& provider_message_id,
                                   const QString& error) const
{
    // This one flag decides three columns: a SENT row gets the provider's id and today's date but
    // no error, and any other status gets the error alone. Empty values are stored as NULL.
    const bool sent = status == STATUS_SENT;
    const QVariant null;
    Transaction tx(db);
    // An amount that is infinite or NaN is stored as 0.0, as rounding could not make a usable
    // figure of it. Error texts are cut to MAX_ERROR_LENGTH characters.
    tx.execute(QStringLiteral("INSERT INTO rwa_payment_reminders (company_id, flat_id, channel, phone, amount, "
                              "message, status, provider_message_id, error, sent_at) "
                              "VALUES (?, ?, 'WHATSAPP', ?, ?, ?, ?, ?, ?, ?)"),
               {company_id, flat_id, phone.trimmed(), round2(std::isfinite(amount) ? amount : 0.0), message, status,
                sent && !provider_message_id.isEmpty() ? QVariant(provider_message_id) : null,
                !sent && !error.isEmpty() ? QVariant(error.left(MAX_ERROR_LENGTH)) : null,
                sent ? QVariant(today_iso()) : null});
    tx.commit();
}

QVector<ReminderLogRow> PaymentRemindersService::list_reminders(int limit) const
{
    // The left join keeps log rows whose flat has been deleted, shown with "?" as the label. The
    // limit is raised to at least 0 because SQLite reads a negative LIMIT as no limit at all. The
    // id breaks ties between rows created within the same second.
    const auto rows = db.execute(QStringLiteral("SELECT r.*, COALESCE(f.flat_no, '?') AS flat_label "
                                                "FROM rwa_payment_reminders r "
                                                "LEFT JOIN rwa_flats f ON f.id = r.flat_id "
                                                "WHERE r.company_id = ? ORDER BY r.created_at DESC, r.id DESC LIMIT ?"),
                                 {company_id, std::max(0, limit)})
                          .rows();
    QVector<ReminderLogRow> out;
    out.reserve(rows.size());
    for (const Row& r : rows) {
        ReminderLogRow h;
        h.id = r.integer(u"id");
        h.flat_id = r.integer(u"flat_id");
        h.channel = r.text(u"channel");
        h.phone = r.text(u"phone");
        h.amount = r.real(u"amount");
        h.message = r.text(u"message");
        h.status = r.text(u"status");
        h.provider_message_id = r.text(u"provider_message_id");
        h.error = r.text(u"error");
        h.sent_at = r.text(u"sent_at");
        h.created_at = r.text(u"created_at");
        h.flat_no = r.text(u"flat_label");
        out << h;
    }
    return out;
}
