// The change pull: what residents created on the portal (complaints, visitor
// passes, profile-change requests) comes into the society's tables, each
// record once, keyed by the portal's id.

#include "app/services/portal/cloud_sync_pull.h"

#include "app/services/portal/cloud_sync.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCloudPull, "app.services.cloud_sync_pull")

using namespace settings_keys;

namespace cloud_sync {

std::optional<qint64> _map_cloud_to_desktop_flat(const Database&, qint64, const QJsonValue&) { return std::nullopt; }

std::optional<qint64> _map_cloud_to_desktop_owner(const Database&, qint64, const QJsonValue&) { return std::nullopt; }

bool is_usable_cursor(const QString& server_time, const QDateTime& now_utc)
{
    QDateTime t = QDateTime::fromString(server_time, Qt::ISODateWithMs);
    if (!t.isValid())
        return false;
    // A stamp without a zone is the portal's UTC.
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t <= now_utc.addSecs(CURSOR_SKEW_S);
}

} // namespace cloud_sync

namespace {

bool is_absent(const QJsonValue& v) { return v.isNull() || v.isUndefined(); }

// Absent, null or anything that counts as false.
bool is_empty(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return true;
    case QJsonValue::Bool: return !v.toBool();
    case QJsonValue::Double: return v.toDouble() == 0;
    case QJsonValue::String: return v.toString().isEmpty();
    case QJsonValue::Array: return v.toArray().isEmpty();
    case QJsonValue::Object: return v.toObject().isEmpty();
    }
    return true;
}

QString text_of(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return QString();
}

// The field's text, `fallback` when empty, cut to `limit` characters (< 0: no cut).
QString field(const QJsonObject& o, const char* key, const QString& fallback = QString(""), int limit = -1)
{
    const QJsonValue v = o.value(QLatin1String(key));
    const QString t = is_empty(v) ? fallback : text_of(v);
    return limit < 0 ? t : t.left(limit);
}

// Stored unchanged, null when absent.
QVariant as_sent(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (is_absent(v))
        return QVariant();
    return v.isDouble() ? QVariant(v.toDouble()) : QVariant(text_of(v));
}

QVariant as_id(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

// A whole number above zero within qint64's range; none for anything else
// (text, a fraction, 1e308), which is never converted blindly.
std::optional<qint64> positive_id(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const qint64 id = v.toInteger(0);
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

// What a record of one list must hold to be stored.
struct Shape {
    const char* list;          // the feed's name for the list, for the log
    const char* table;
    const char* required_text; // a text that may not be blank; null: none
    const char* optional_id;   // an id that, when sent, must be one; null: none
};

// Why the record cannot be stored; empty when it can.
QString fault_of(const QJsonValue& v, const Shape& shape)
{
    if (!v.isObject())
        return QStringLiteral("it is not an object");
    const QJsonObject o = v.toObject();
    if (!positive_id(o.value(u"cloud_id")))
        return QStringLiteral("its cloud_id is not a positive whole number");
    if (shape.required_text) {
        const QJsonValue t = o.value(QLatin1String(shape.required_text));
        if (!t.isString() || t.toString().trimmed().isEmpty())
            return QStringLiteral("its %1 is missing").arg(QLatin1String(shape.required_text));
    }
    if (shape.optional_id) {
        const QJsonValue id = o.value(QLatin1String(shape.optional_id));
        if (!is_absent(id) && !positive_id(id))
            return QStringLiteral("its %1 is not a positive whole number").arg(QLatin1String(shape.optional_id));
    }
    return QString();
}

// Walks the records in feed order in one transaction: a record of the wrong
// shape is skipped and logged; `apply` gets the record, its cloud_id and the
// id of the row already held for it (none for a new one) and answers whether
// it inserted a row. Returns the rows inserted.
template <class Apply>
int apply_each(const Database& db, qint64 company_id, const Shape& shape, const QJsonArray& rows, Apply apply)
{
    int inserted = 0;
    Transaction tx(db);
    const QString find =
        QStringLiteral("SELECT id FROM %1 WHERE company_id = ? AND cloud_id = ?").arg(QLatin1String(shape.table));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (const QString fault = fault_of(rows.at(i), shape); !fault.isEmpty()) {
            // Only where the record stands and what is wrong: its texts are residents' data.
            qCWarning(lcCloudPull).noquote() << QStringLiteral("portal %1 record %2 skipped: %3")
                                                    .arg(QLatin1String(shape.list))
                                                    .arg(i + 1)
                                                    .arg(fault);
            continue;
        }
        const QJsonObject o = rows.at(i).toObject();
        const qint64 cloud_id = *positive_id(o.value(u"cloud_id"));
        const auto held = tx.execute(find, {company_id, cloud_id}).fetchone();
        if (apply(tx, o, cloud_id, held ? std::optional<qint64>(held->integer(u"id")) : std::nullopt))
            ++inserted;
    }
    tx.commit();
    return inserted;
}

bool counts_true(const QJsonValue& v) { return !is_empty(v) && !(v.isString() && v.toString() == QLatin1String("0")); }

int apply_complaints(const Database& db, qint64 company_id, const QJsonArray& rows)
{
    return apply_each(db, company_id, {"complaints", "rwa_complaints", "title", nullptr}, rows,
                      [&](Transaction& tx, const QJsonObject& o, qint64 cloud_id, std::optional<qint64> held) {
        // Once stored, the complaint's handling is the desktop's.
        if (held)
            return false;
        tx.execute(QStringLiteral("INSERT INTO rwa_complaints (company_id, flat_id, raised_by_owner, category, title, "
                                  "description, priority, status, raised_at, cloud_id) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                   {company_id, as_id(cloud_sync::_map_cloud_to_desktop_flat(db, company_id, o.value(u"flat_id"))),
                    as_id(cloud_sync::_map_cloud_to_desktop_owner(db, company_id, o.value(u"raised_by_id"))),
                    field(o, "category", QStringLiteral("OTHER")), field(o, "title", QString(""), 200),
                    field(o, "description", QString(""), 5000), field(o, "priority", QStringLiteral("NORMAL")),
                    field(o, "status", QStringLiteral("OPEN")), field(o, "raised_at", cloud_sync::utc_stamp()),
                    cloud_id});
        return true;
    });
}

int apply_poll_votes(const QJsonArray&)
{
    // Votes cast on the portal stay there; the desktop's poll results are its own.
    return 0;
}

int apply_visitor_passes(const Database& db, qint64 company_id, const QJsonArray& rows)
{
    return apply_each(db, company_id, {"visitor_passes", "rwa_visitor_passes", "visitor_name", nullptr}, rows,
                      [&](Transaction& tx, const QJsonObject& o, qint64 cloud_id, std::optional<qint64> held) {
        if (held) {
            // Gate stamps follow the portal, but a record sent again without
            // a stamp never wipes one already known.
            tx.execute(QStringLiteral("UPDATE rwa_visitor_passes SET entry_time = COALESCE(?, entry_time), "
                                      "exit_time = COALESCE(?, exit_time) WHERE id = ? AND company_id = ?"),
                       {as_sent(o, "entry_time"), as_sent(o, "exit_time"), *held, company_id});
            return false;
        }
        // Codes are unique among the society's passes: a portal code that a
        // pass here already carries would let the gate admit the wrong
        // visitor, so the pass comes in without one.
        QVariant code = field(o, "pass_code", QString(""), 12);
        if (!code.toString().isEmpty()
            && tx.execute(QStringLiteral("SELECT 1 FROM rwa_visitor_passes WHERE company_id = ? AND pass_code = ?"),
                          {company_id, code})
                   .fetchone()) {
            qCWarning(lcCloudPull).noquote() << "portal visitor pass" << cloud_id
                                             << "came with a pass code already in use; stored without a code";
            code = QVariant();
        }
        tx.execute(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, flat_id, visitor_name, visitor_phone, "
                                  "vehicle_no, purpose, valid_until, entry_time, exit_time, pass_code, created_at, "
                                  "origin, issued_by, cloud_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {company_id, as_id(cloud_sync::_map_cloud_to_desktop_flat(db, company_id, o.value(u"flat_id"))),
                    field(o, "visitor_name", QString(""), 200), field(o, "visitor_phone", QString(""), 32),
                    field(o, "vehicle_no", QString(""), 32), field(o, "purpose", QStringLiteral("GUEST")),
                    as_sent(o, "valid_until"), as_sent(o, "entry_time"), as_sent(o, "exit_time"),
                    code, field(o, "created_at", cloud_sync::utc_stamp()),
                    QStringLiteral("WEB"), QStringLiteral("Resident (app)"), cloud_id});
        return true;
    });
}

std::optional<qint64> resolve_owner_id(const Database& db, qint64 company_id, const QJsonValue& desktop_id)
{
    if (is_empty(desktop_id))
        return std::nullopt;
    bool ok = true;
    const std::optional<qint64> number = positive_id(desktop_id);
    const qint64 id = desktop_id.isDouble() ? number.value_or(0) : desktop_id.toString().toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    const auto row =
        db.execute(QStringLiteral("SELECT id FROM rwa_owners WHERE id = ? AND company_id = ?"), {id, company_id})
            .fetchone();
    return row ? std::optional<qint64>(row->integer(u"id")) : std::nullopt;
}

int apply_profile_requests(const Database& db, qint64 company_id, const QJsonArray& rows)
{
    const int inserted = apply_each(db, company_id,
                                    {"profile_requests", "rwa_profile_change_requests", nullptr, "resident_id"}, rows,
                      [&](Transaction& tx, const QJsonObject& o, qint64 cloud_id, std::optional<qint64> held) {
        // A verdict already given stays until the push reports it; a pending
        // request that found no member before may find it now.
        if (held) {
            if (const auto owner = resolve_owner_id(db, company_id, o.value(u"resident_desktop_id")))
                tx.execute(QStringLiteral("UPDATE rwa_profile_change_requests SET owner_id = ? WHERE id = ? AND "
                                          "status = 'PENDING' AND owner_id IS NULL"),
                           {*owner, *held});
            return false;
        }
        tx.execute(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id, resident_cloud_id, "
                                  "owner_id, name, primary_phone, email, share_phone, share_email, status, requested_at) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,'PENDING',?)"),
                   {company_id, cloud_id, as_id(positive_id(o.value(u"resident_id"))),
                    as_id(resolve_owner_id(db, company_id, o.value(u"resident_desktop_id"))), field(o, "name", QString(""), 200),
                    field(o, "primary_phone", QString(""), 20), field(o, "email", QString(""), 200),
                    counts_true(o.value(u"share_phone")) ? 1 : 0, counts_true(o.value(u"share_email")) ? 1 : 0,
                    as_sent(o, "created_at")});
        return true;
    });
    // The portal does not send a request again, so an unlinked one also takes
    // the member an earlier request of the same resident was linked to.
    Transaction tx(db);
    tx.execute(QStringLiteral(
                   "UPDATE rwa_profile_change_requests AS r SET owner_id = (SELECT k.owner_id FROM "
                   "rwa_profile_change_requests k JOIN rwa_owners o ON o.id = k.owner_id AND o.company_id = k.company_id "
                   "WHERE k.company_id = r.company_id AND k.resident_cloud_id = r.resident_cloud_id "
                   "ORDER BY k.id DESC LIMIT 1) "
                   "WHERE r.company_id = ? AND r.status = 'PENDING' AND r.owner_id IS NULL AND "
                   "r.resident_cloud_id IS NOT NULL"),
               {company_id});
    tx.commit();
    return inserted;
}

} // namespace

cloud_sync::Counts CloudSyncService::pull()
{
    const QString since = settings_.get(QString::fromLatin1(CLOUD_LAST_PULLED_AT)).value_or(QString());
    http_client::Request req;
    req.url = QStringLiteral("/api/v1/sync/changes");
    req.headers = auth_headers();
    if (!since.isEmpty())
        req.query = {{QStringLiteral("since"), since}};
    req.timeout_seconds = cloud_sync::SYNC_TIMEOUT_S;

    const http_client::Response res = send_or_fail(req, QStringLiteral("Pull failed (network): "));
    if (res.status == 401)
        throw NotBootstrapped(QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT));
    // An error reply is never taken as an empty feed: the stamp would skip changes.
    if (res.status >= 400)
        throw CloudSyncError(QStringLiteral("Pull failed: HTTP %1").arg(res.status));
    const std::optional<QJsonValue> reply = cloud_sync::parse_json(res.body);
    if (!reply)
        throw CloudSyncError(QStringLiteral("Pull: non-JSON response %1").arg(res.status));
    const QJsonObject feed = reply->toObject();

    cloud_sync::Counts result;
    result.append({QStringLiteral("complaints"), apply_complaints(db_, company_id_, feed.value(u"complaints").toArray())});
    stop_if_cancelled();
    result.append({QStringLiteral("poll_votes"), apply_poll_votes(feed.value(u"poll_votes").toArray())});
    result.append({QStringLiteral("visitor_passes"), apply_visitor_passes(db_, company_id_, feed.value(u"visitor_passes").toArray())});
    stop_if_cancelled();
    result.append(
        {QStringLiteral("profile_requests"), apply_profile_requests(db_, company_id_, feed.value(u"profile_requests").toArray())});
    stop_if_cancelled();
    result.append({QStringLiteral("residents"), materialise_approved_pendings()});

    const QString server_time = feed.value(u"server_time").toString();
    if (server_time.isEmpty())
        settings_.set(QString::fromLatin1(CLOUD_LAST_PULLED_AT), cloud_sync::utc_stamp());
    else if (cloud_sync::is_usable_cursor(server_time, QDateTime::currentDateTimeUtc()))
        settings_.set(QString::fromLatin1(CLOUD_LAST_PULLED_AT), server_time);
    else
        // Changes made on the portal before that time would never be asked for.
        qCWarning(lcCloudPull).noquote() << "the portal's server_time" << server_time.left(40)
                                         << "is not a time up to" << cloud_sync::CURSOR_SKEW_S
                                         << "s ahead of this computer's clock; not taken as the pull cursor, the next "
                                            "pull starts from"
                                         << (since.isEmpty() ? QStringLiteral("the beginning") : since);
    return result;
}
