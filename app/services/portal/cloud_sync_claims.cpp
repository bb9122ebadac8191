// Approved self-claims from the portal's claim list become members of the
// register, each claim once. A claim whose phone matches a member of another
// name, or a member already linked to another flat, is not linked: it waits
// for the committee's review, so no resident can take over someone else's
// record by typing their phone number.

#include "app/services/portal/cloud_sync_claims.h"

#include "app/services/portal/cloud_sync.h"
#include "app/services/portal/signup_queue.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)

namespace cloud_sync {

QString phone_key(const QString& phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit() || c.digitValue() >= 0)
            digits += c;
    return digits.right(10);
}

QMutex& claims_mutex()
{
    static QMutex m;
    return m;
}

} // namespace cloud_sync

namespace {

using cloud_sync::comparable_name;

using Outcome = ClaimResult::Outcome;

QString item_text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

std::optional<qint64> flat_id_of(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return cloud_sync::flat_id_in(v.toString().trimmed(), QStringLiteral("The claimed flat id is not a number."));
}

QString outcome_code(Outcome o)
{
    switch (o) {
    case Outcome::linked: return QStringLiteral("APPLIED");
    case Outcome::review: return QStringLiteral("REVIEW");
    case Outcome::refused: return QStringLiteral("REFUSED");
    case Outcome::nothing: break;
    }
    return QString();
}

} // namespace

ClaimResult CloudSyncService::upsert_local_member(const ClaimInput& claim)
{
    ClaimResult result;
    const QString name = claim.name.trimmed();
    if (name.isEmpty())
        return result;
    const QString key = cloud_sync::phone_key(claim.phone);
    if (key.isEmpty()) {
        // Matches nobody, so every run would add one more member.
        result.outcome = Outcome::refused;
        result.reason = QStringLiteral("The claim's phone number has no digits.");
        return result;
    }
    const QString role = claim.role.trimmed().isEmpty() ? QStringLiteral("OWNER") : claim.role.trimmed().toUpper();

    std::optional<qint64> flat_id;
    QString link_error;
    try {
        flat_id = flat_id_of(claim.flat_desktop_id);
    } catch (const std::exception& e) {
        link_error = error_text(e);
    }

    // Applying an approved claim is the sync's own work, whoever started it.
    const Actor sync_actor = Actor::for_system(QStringLiteral("cloud sync claims"));
    OwnersService owners = OwnersService(session_).acting_for(sync_actor);
    std::optional<qint64> member;
    QString member_name;
    for (const OwnerListRow& o : owners.list_owners(false))
        if (cloud_sync::phone_key(o.primary_phone) == key) {
            member = o.id;
            member_name = o.name;
            break;
        }

    // Who holds the flat's primary place of this role now; never taken
    // from them unless the committee confirmed it by name.
    if (flat_id && (role == QLatin1String("OWNER") || role == QLatin1String("TENANT"))) {
        const auto holder = db_.execute(QStringLiteral("SELECT o.id, o.name FROM rwa_flats f JOIN rwa_owners o ON o.id = "
                                                       "(CASE WHEN ? = 'OWNER' THEN f.primary_owner_id ELSE "
                                                       "f.primary_tenant_id END) WHERE f.id = ? AND f.company_id = ?"),
                                        {role, *flat_id, company_id_})
                                .fetchone();
        if (holder) {
            const qint64 holder_id = holder->value(u"id").toLongLong();
            if (holder_id != member.value_or(0) && holder_id != claim.confirmed_replace.value_or(0)) {
                result.member_id = member;
                result.outcome = Outcome::review;
                result.reason = QStringLiteral("The flat's primary %1 is %2; they are not replaced without the "
                                               "committee's confirmation.")
                                    .arg(role == QLatin1String("OWNER") ? QStringLiteral("owner") : QStringLiteral("tenant"),
                                         holder->text(u"name"));
                return result;
            }
        }
    }

    if (member) {
        result.member_id = member;
        if (comparable_name(member_name) != comparable_name(name)) {
            result.outcome = Outcome::review;
            result.reason = QStringLiteral("The phone number belongs to the member %1, whose name differs.").arg(member_name);
            return result;
        }
        if (flat_id) {
            const bool elsewhere = db_.execute(QStringLiteral("SELECT 1 FROM rwa_flat_owners fo JOIN rwa_flats f ON "
                                                              "f.id = fo.flat_id WHERE fo.owner_id = ? AND "
                                                              "f.company_id = ? AND fo.flat_id <> ? LIMIT 1"),
                                               {*member, company_id_, *flat_id})
                                       .fetchone()
                                       .has_value();
            if (elsewhere) {
                result.outcome = Outcome::review;
                result.reason = QStringLiteral("The member %1 is already linked to another flat.").arg(member_name);
                return result;
            }
        }
    } else {
        OwnerFields fields;
        fields.name = name;
        fields.primary_phone = claim.phone;
        fields.email = claim.email;
        fields.is_resident = true;
        member = owners.add_owner(fields);
        result.member_id = member;
    }
    result.outcome = Outcome::linked;

    if (!link_error.isEmpty() || flat_id) {
        try {
            if (!link_error.isEmpty())
                throw UserError(link_error);
            FlatsService flats = FlatsService(session_).acting_for(sync_actor);
            if (role == QLatin1String("FAMILY"))
                flats.add_family_member(*flat_id, *member, claim.relation);
            else if (role == QLatin1String("TENANT"))
                flats.set_primary_tenant(*flat_id, *member);
            else if (role == QLatin1String("OWNER"))
                flats.set_primary_owner(*flat_id, *member);
        } catch (const std::exception& e) {
            qCWarning(lcCloudSync).noquote() << QStringLiteral("link flat %1 -> owner %2 (%3) failed:")
                                                    .arg(claim.flat_desktop_id.toString())
                                                    .arg(*member)
                                                    .arg(role)
                                             << error_text(e);
        }
    }
    return result;
}

void CloudSyncService::record_claim(qint64 claim_id, const ClaimInput& claim, const ClaimResult& result)
{
    if (result.outcome == Outcome::nothing)
        return;
    Transaction tx(db_);
    tx.execute(QStringLiteral("INSERT INTO rwa_cloud_claims (company_id, claim_id, outcome, owner_id, flat_id, role, "
                              "name, phone, email, relation, reason) VALUES (?,?,?,?,?,?,?,?,?,?,?) "
                              "ON CONFLICT (company_id, claim_id) DO NOTHING"),
               {company_id_, claim_id, outcome_code(result.outcome),
                result.member_id ? QVariant(*result.member_id) : QVariant(), claim.flat_desktop_id,
                claim.role.trimmed().toUpper(), claim.name.trimmed(), claim.phone, claim.email, claim.relation,
                result.reason});
    tx.commit();
}

std::optional<ClaimResult> CloudSyncService::recorded_claim(qint64 claim_id) const
{
    const auto row = db_.execute(QStringLiteral("SELECT outcome, owner_id, reason FROM rwa_cloud_claims WHERE "
                                                "company_id = ? AND claim_id = ?"),
                                 {company_id_, claim_id})
                         .fetchone();
    if (!row)
        return std::nullopt;
    ClaimResult r;
    const QString outcome = row->text(u"outcome");
    r.outcome = outcome == QLatin1String("APPLIED")  ? Outcome::linked
                : outcome == QLatin1String("REVIEW") ? Outcome::review
                                                     : Outcome::refused;
    const QVariant owner = row->value(u"owner_id");
    if (!owner.isNull())
        r.member_id = owner.toLongLong();
    r.reason = row->text(u"reason");
    return r;
}

int CloudSyncService::materialise_approved_pendings()
{
    const http_client::Pairs headers = auth_headers();
    int count = 0;
    for (int offset = 0;; offset += cloud_sync::CLAIM_PAGE_SIZE) {
        stop_if_cancelled();
        http_client::Request req;
        req.url = QStringLiteral("/api/v1/pending");
        req.query = {{QStringLiteral("status_filter"), QStringLiteral("ALL")},
                     {QStringLiteral("limit"), QString::number(cloud_sync::CLAIM_PAGE_SIZE)},
                     {QStringLiteral("offset"), QString::number(offset)}};
        req.headers = headers;
        req.timeout_seconds = cloud_sync::SYNC_TIMEOUT_S;
        http_client::Response res;
        try {
            res = send(req);
        } catch (const http_client::TransportError& e) {
            qCWarning(lcCloudSync).noquote() << "materialise: couldn't fetch pendings:" << e.what();
            return count;
        }
        if (res.status != 200)
            return count;
        const std::optional<QJsonValue> body = cloud_sync::parse_json(res.body);
        if (!body)
            throw CloudSyncError(QStringLiteral("Claim list: the portal's answer is not JSON."));
        const bool empty_form = body->isNull() || (body->isBool() && !body->toBool())
                                || (body->isObject() && body->toObject().isEmpty())
                                || (body->isArray() && body->toArray().isEmpty());
        if (empty_form)
            return count;
        if (!body->isObject())
            throw CloudSyncError(QStringLiteral("Claim list: the portal's answer is not an object."));
        const QJsonValue items_value = body->toObject().value(u"items");
        if (!items_value.isUndefined() && !items_value.isNull() && !items_value.isArray())
            throw CloudSyncError(QStringLiteral("Claim list: \"items\" is not a list."));
        const QJsonArray items = items_value.toArray();

        for (const QJsonValue& v : items) {
            if (!v.isObject())
                throw CloudSyncError(QStringLiteral("Claim list: an item is not an object."));
            const QJsonObject item = v.toObject();
            if (item_text(item, "status").toUpper() != QLatin1String("APPROVED"))
                continue;
            const QJsonValue id_value = item.value(u"id");
            const bool has_id = id_value.isDouble();
            const qint64 claim_id = has_id ? qint64(id_value.toDouble()) : 0;

            QString kind = item_text(item, "pending_kind").toUpper();
            if (kind.isEmpty())
                kind = QStringLiteral("PRIMARY");
            QString role = item_text(item, "role_label");
            if (kind == signup_queue::KIND_SUB_ACCOUNT)
                role = QStringLiteral("FAMILY");
            else if (role.isEmpty())
                role = QStringLiteral("OWNER");
            ClaimInput claim;
            claim.name = item_text(item, "submitted_name");
            claim.phone = item_text(item, "submitted_phone");
            claim.email = item_text(item, "submitted_email");
            claim.role = role;
            claim.flat_desktop_id = item.value(u"flat_desktop_id").toVariant();
            claim.relation = item_text(item, "family_relation");
            try {
                const QMutexLocker lock(&cloud_sync::claims_mutex());
                if (has_id && recorded_claim(claim_id))
                    continue; // applied (or queued) once already
                const ClaimResult r = upsert_local_member(claim);
                if (r.outcome == Outcome::linked)
                    ++count;
                if (has_id)
                    record_claim(claim_id, claim, r);
                if (r.outcome == Outcome::review)
                    qCInfo(lcCloudSync).noquote() << "self-claim" << claim_id
                                                  << "queued for review";
            } catch (const std::exception& e) {
                qCCritical(lcCloudSync).noquote()
                    << QStringLiteral("materialise pending failed: %1").arg(claim.name) << error_text(e);
            }
        }
        if (items.size() < cloud_sync::CLAIM_PAGE_SIZE)
            return count;
    }
}
