/*
 * Collects a society's sync state into an ordered bundle, posts it as JSON and hands back the
 * reference in the reply. Building and sending are separate steps, so a caller can hold the bundle
 * between them. The last sync error travels through the settings: record_last_error stores it
 * there and the next build_bundle reads it back.
 */
#include "app/services/portal/diagnostics.h"

#include "app/services/users/auth.h"
#include "app/services/portal/cloud_sync.h"
#include "core/platform/app_release.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSysInfo>

Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)

using namespace settings_keys;

namespace diagnostics {

namespace {

bool is_set(const SettingsService& s, const char* key)
{
    // Answers only whether the setting has a value, so a token or code never enters the bundle
    // itself. A value of nothing but spaces counts as unset.
    return !s.get(QString::fromLatin1(key)).value_or(QString()).trimmed().isEmpty();
}

// A failed query gives no value instead of 0, so the bundle leaves that count out and does not
// report an empty register.
std::optional<qint64> count_rows(const Database& db, const QString& sql, qint64 company_id)
{
    try {
        return db.execute(sql, {company_id}).scalar().toLongLong();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString reason_phrase(int status)
{
    // Integer division picks the class: 422 gives 4 and so "Client Error", while 500 and 503 give
    // 5 and reach the default branch. The caller asks only for 400 to 599.
    switch (status / 100) {
    case 4: return status == 401 ? QStringLiteral("Unauthorized")
                 : status == 403 ? QStringLiteral("Forbidden")
                 : status == 404 ? QStringLiteral("Not Found")
                                 : QStringLiteral("Client Error");
    default: return status == 503 ? QStringLiteral("Service Unavailable") : QStringLiteral("Server Error");
    }
}

} // namespace

DiagBundle build_bundle(CloudSyncService& svc)
{
    const Database& db = svc.db();
    const qint64 company_id = svc.company_id();
    const SettingsService settings(svc.session());
    const SyncStatus st = svc.status();
    const json_text::Members cloud = {
        {QStringLiteral("enabled"), st.enabled},
        {QStringLiteral("bootstrapped"), st.bootstrapped},
        {QStringLiteral("server_url"), st.server_url},
        {QStringLiteral("last_pushed_at"), st.last_pushed_at},
        {QStringLiteral("last_pulled_at"), st.last_pulled_at},
        {QStringLiteral("sync_token_present"), is_set(settings, CLOUD_SYNC_TOKEN)},
    };
    const json_text::Members self_claim = {
        {QStringLiteral("pin_code_set"), is_set(settings, SOCIETY_PINCODE)},
        {QStringLiteral("join_code_present"), is_set(settings, CLOUD_JOIN_CODE)},
        {QStringLiteral("join_token_present"), is_set(settings, CLOUD_JOIN_TOKEN)},
    };
    // The stored error is cut to the limit here as well as on writing, so the bundle stays bounded
    // whatever the setting holds.
    DiagBundle bundle = {
        {QStringLiteral("app_version"), app_release::version_text()},
        {QStringLiteral("os"), QString(QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType()
                                       + QLatin1Char(' ') + QSysInfo::kernelVersion() + QLatin1Char(')'))},
        {QStringLiteral("society_slug"), st.society_slug},
        {QStringLiteral("cloud"), QVariant::fromValue(cloud)},
        {QStringLiteral("self_claim"), QVariant::fromValue(self_claim)},
        {QStringLiteral("last_error"),
         settings.get(QString::fromLatin1(CLOUD_LAST_ERROR)).value_or(QString()).left(LAST_ERROR_LIMIT)},
    };
    json_text::Members counts;
    if (const auto n = count_rows(db, QStringLiteral("SELECT COUNT(*) FROM rwa_flats WHERE company_id = ?"), company_id))
        counts.append({QStringLiteral("flats"), *n});
    if (const auto n = count_rows(db, QStringLiteral("SELECT COUNT(*) FROM rwa_owners WHERE company_id = ?"), company_id))
        counts.append({QStringLiteral("members"), *n});
    // When both counts failed the member is missing altogether, not present and empty.
    if (!counts.isEmpty())
        bundle.append({QStringLiteral("counts"), QVariant::fromValue(counts)});
    return bundle;
}

QString send_to_support(CloudSyncService& svc, const DiagBundle& bundle)
{
    // The join link page sends for members' managers, the cloud sync page for admins.
    const Actor& actor = svc.actor();
    // Either permission is enough: the settings permission is demanded only of an actor who lacks
    // the members one.
    if (!actor.can(QString::fromLatin1(auth::EDIT_MEMBERS)))
        require_permission(actor, QString::fromLatin1(auth::EDIT_SETTINGS), QStringLiteral("send diagnostics"));
    if (svc.server_url().isEmpty())
        throw CloudSyncError(QString::fromUtf8(cloud_sync::NO_SERVER_TEXT));
    http_client::Request req;
    req.method = http_client::Request::Method::Post;
    req.url = QStringLiteral("/api/v1/diag");
    // A society without a sync token can still send; the request then goes without an
    // Authorization header.
    if (const QString token = svc.sync_token(); !token.isEmpty())
        req.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    req.body = json_text::dumps(bundle).toUtf8();
    req.content_type = QStringLiteral("application/json");
    req.timeout_seconds = SEND_TIMEOUT_S;

    const http_client::Response res = svc.send_or_fail(req, QString());
    // A 404 reads "404 Not Found for url: " and the address. Phrase and address are filled in by
    // one arg() call, so a percent sign and digit in the address are not taken for a place marker.
    if (res.status >= 400 && res.status <= 599)
        throw CloudSyncError(QStringLiteral("%1 %2 for url: %3")
                                 .arg(res.status)
                                 .arg(reason_phrase(res.status), svc.server_url() + req.url));
    const std::optional<QJsonValue> reply = cloud_sync::parse_json(res.body);
    // The start of the body is quoted because a reply that is not JSON is often a plain page or
    // text; 200 characters keep the message short.
    if (!reply)
        throw CloudSyncError(QStringLiteral("Unexpected response: ") + QString::fromUtf8(res.body).left(200));
    if (!reply->isObject())
        throw CloudSyncError(QStringLiteral("Unexpected response: ") + QString::fromUtf8(res.body).left(200));
    const QJsonValue ref = reply->toObject().value(u"ref");
    if (ref.isString())
        return ref.toString();
    // A numeric reference becomes text with up to 17 significant digits: 1234567 stays "1234567",
    // where the default six would give "1.23457e+06". Zero, null or a missing reference ends as
    // the empty string.
    if (ref.isDouble() && ref.toDouble() != 0)
        return QString::number(ref.toDouble(), 'g', 17);
    return QString();
}

void record_last_error(const CompanySession& session, const QString& message)
{
    // Written as a system actor, not as the session's user. A failure to store is only logged at
    // debug level, so it does not replace the sync error the caller is handling.
    try {
        SettingsService(session)
            .acting_for(Actor::for_system(QStringLiteral("sync diagnostics")))
            .set(QString::fromLatin1(CLOUD_LAST_ERROR), message.left(LAST_ERROR_LIMIT));
    } catch (const std::exception& e) {
        qCDebug(lcCloudSync).noquote() << "could not record last sync error:" << error_text(e);
    }
}

} // namespace diagnostics
