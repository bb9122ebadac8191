#include "app/services/portal/cloud_sync.h"

#include "app/services/users/auth.h"
#include "core/platform/installation_identity.h"
#include "core/platform/json_text.h"
#include "core/books/companies.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCloudSync, "app.services.cloud_sync")

using namespace settings_keys;

namespace cloud_sync {

QString default_sync_server()
{
    static const QString value = qEnvironmentVariableIsSet(SYNC_URL_ENV)
                                     ? qEnvironmentVariable(SYNC_URL_ENV)
                                     : QString::fromLatin1(BUILT_IN_SYNC_SERVER);
    return value;
}

void check_base_address(const QString& base)
{
    if (base.trimmed().isEmpty())
        throw CloudSyncError(QString::fromUtf8(NO_SERVER_TEXT));
    if (!http_client::is_allowed_address(base))
        throw CloudSyncError(QString::fromUtf8(ADDRESS_REFUSED_TEXT));
}

QString utc_stamp() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

std::optional<QJsonValue> parse_json(const QByteArray& body)
{
    QJsonParseError err{};
    // Wrapped so that a bare scalar ("null", "3") reads as JSON too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<qint64> flat_id_in(const QString& text, const QString& refusal)
{
    if (text.isEmpty() || text == QLatin1String("0"))
        return std::nullopt;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok)
        throw UserError(refusal);
    return id;
}

QString comparable_name(const QString& name) { return name.simplified().toCaseFolded(); }

PortalReply send_for_worker(const http_client::Request& request, const QString& network_lead)
{
    try {
        return {http_client::send(request), QString()};
    } catch (const http_client::AddressRefused&) {
        return {std::nullopt, QString::fromUtf8(ADDRESS_REFUSED_TEXT)};
    } catch (const std::exception& e) {
        return {std::nullopt, network_lead + QString::fromUtf8(e.what())};
    }
}

} // namespace cloud_sync

namespace {

QString latin(const char* s) { return QString::fromLatin1(s); }

QString company_column(const Database& db, qint64 company_id, const char* column)
{
    const auto row = db.execute(QStringLiteral("SELECT name, state_code FROM companies WHERE id=?"), {company_id})
                         .fetchone();
    return row ? row->text(QString::fromLatin1(column)) : QString();
}

bool company_exists(const Database& db, qint64 company_id)
{
    return db.execute(QStringLiteral("SELECT 1 FROM companies WHERE id=?"), {company_id}).fetchone().has_value();
}

} // namespace

CloudSyncService::CloudSyncService(const CompanySession& session)
    : session_(session), db_(session.db), company_id_(session.company_id),
      // The sync's own state (stamps, hashes, token); what a user may change
      // is checked against actor_ before it is written.
      settings_(SettingsService(session).acting_for(Actor::for_system(QStringLiteral("cloud sync state")))),
      actor_(session.actor)
{
}

void CloudSyncService::require_edit_settings(const QString& what) const
{
    require_permission(actor_, latin(auth::EDIT_SETTINGS), what);
}

void CloudSyncService::stop_if_cancelled() const
{
    if (cancelled())
        throw CloudSyncError(QString::fromUtf8(cloud_sync::CANCELLED_TEXT));
}

bool CloudSyncService::is_enabled() const { return settings_.get_bool(latin(CLOUD_ENABLED), false); }

void CloudSyncService::set_enabled(bool on)
{
    require_edit_settings(QStringLiteral("switch cloud sync on or off"));
    settings_.set(latin(CLOUD_ENABLED), on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString CloudSyncService::server_url() const
{
    QString url = settings_.get(latin(CLOUD_SYNC_SERVER_URL)).value_or(QString()).trimmed();
    if (url.isEmpty())
        url = cloud_sync::default_sync_server();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

void CloudSyncService::set_server_url(const QString& url)
{
    // The address is where the token and the residents' data are sent.
    require_edit_settings(QStringLiteral("change the sync server address"));
    settings_.set(latin(CLOUD_SYNC_SERVER_URL), url.trimmed());
}

QString CloudSyncService::sync_token() const { return settings_.get(latin(CLOUD_SYNC_TOKEN)).value_or(QString()); }

QString CloudSyncService::society_slug()
{
    const QString stored = settings_.get(latin(CLOUD_SOCIETY_SLUG)).value_or(QString()).trimmed();
    if (!stored.isEmpty())
        return stored;
    QString name = QStringLiteral("society");
    try {
        if (const std::optional<QString> stored_name = companies::company_name(db_, company_id_))
            name = *stored_name;
    } catch (const std::exception& e) {
        qCDebug(lcCloudSync).noquote() << "company name not read for the slug:" << error_text(e);
    }
    QString slug;
    bool in_gap = false;
    for (const QChar c : name.toLower()) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (keep) {
            slug += c;
            in_gap = false;
        } else if (!in_gap) {
            slug += QLatin1Char('-');
            in_gap = true;
        }
    }
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    slug = slug.left(64);
    if (slug.isEmpty())
        slug = QStringLiteral("society-%1").arg(company_id_);
    settings_.set(latin(CLOUD_SOCIETY_SLUG), slug);
    return slug;
}

SyncStatus CloudSyncService::status()
{
    SyncStatus s;
    s.enabled = is_enabled();
    s.server_url = server_url();
    s.society_slug = society_slug();
    s.bootstrapped = !sync_token().isEmpty();
    s.last_pushed_at = settings_.get(latin(CLOUD_LAST_PUSHED_AT)).value_or(QString());
    s.last_pulled_at = settings_.get(latin(CLOUD_LAST_PULLED_AT)).value_or(QString());
    return s;
}

http_client::Pairs CloudSyncService::auth_headers() const
{
    const QString token = sync_token();
    if (token.isEmpty())
        throw NotBootstrapped(QString::fromUtf8(cloud_sync::NOT_BOOTSTRAPPED_TEXT));
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

http_client::Response CloudSyncService::send(http_client::Request request) const
{
    const QString base = server_url();
    cloud_sync::check_base_address(base);
    request.url = base + request.url;
    request.cancel = &cancel_token_;
    request.deadline_seconds = cloud_sync::REQUEST_DEADLINE_S;
    request.max_reply_bytes = cloud_sync::MAX_REPLY_BYTES;
    http_client::Response res;
    try {
        res = http_client::send(request);
    } catch (const http_client::AddressRefused&) {
        throw CloudSyncError(QString::fromUtf8(cloud_sync::ADDRESS_REFUSED_TEXT));
    } catch (const http_client::Cancelled&) {
        throw CloudSyncError(QString::fromUtf8(cloud_sync::CANCELLED_TEXT));
    }
    // The token would go along with a followed redirect; what the body of
    // one says is not the portal's answer either.
    if (res.status >= 300 && res.status < 400)
        throw CloudSyncError(QString::fromUtf8(cloud_sync::REDIRECT_TEXT));
    return res;
}

http_client::Response CloudSyncService::send_or_fail(const http_client::Request& request,
                                                      const QString& network_lead) const
{
    try {
        return send(request);
    } catch (const http_client::TransportError& e) {
        throw CloudSyncError(network_lead + QString::fromUtf8(e.what()));
    }
}

void CloudSyncService::bootstrap()
{
    require_edit_settings(QStringLiteral("activate cloud sync"));
    const QString slug = society_slug();
    const bool has_company = company_exists(db_, company_id_);
    const QString name = has_company ? company_column(db_, company_id_, "name").left(200) : slug;
    const QString state_code = has_company ? company_column(db_, company_id_, "state_code") : QString();

    InstallationIdentity identity;
    try {
        identity = read_installation_identity();
    } catch (const UserError& e) {
        throw CloudSyncError(QStringLiteral("Couldn't read this installation's identity: ") + e.message());
    }
    const json_text::Members body = {
        {QStringLiteral("app_version"), QString::fromUtf8(cloud_sync::PROTOCOL_APP_VERSION)},
        {QStringLiteral("society_slug"), slug},
        {QStringLiteral("society_name"), name},
        {QStringLiteral("state_code"), state_code},
        {QStringLiteral("account_key"), identity.account_key},
        {QStringLiteral("device_id"), identity.machine_id},
    };

    http_client::Request req;
    req.method = http_client::Request::Method::Post;
    req.url = QStringLiteral("/api/v1/sync/bootstrap");
    req.body = json_text::dumps(body).toUtf8();
    req.content_type = QStringLiteral("application/json");
    req.timeout_seconds = cloud_sync::REGISTRATION_TIMEOUT_S;
    // The earlier token proves this desktop held the society before.
    if (const QString old = sync_token(); !old.isEmpty())
        req.headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + old});

    const http_client::Response res = send_or_fail(req, QStringLiteral("Couldn't reach the sync server: "));
    const std::optional<QJsonValue> reply = cloud_sync::parse_json(res.body);
    if (!reply)
        throw CloudSyncError(QStringLiteral("Sync server non-JSON: ") + QString::fromUtf8(res.body).left(200));
    // Anything but an object with ok true and a token is a refusal; nothing is stored.
    const QJsonObject o = reply->toObject();
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    const bool accepted = ok.isBool() ? ok.toBool() : (ok.isDouble() && ok.toDouble() != 0);
    if (!reply->isObject() || !accepted) {
        const QString error = o.value(QStringLiteral("error")).toString();
        throw CloudSyncError(error.isEmpty() ? QStringLiteral("bootstrap_failed") : error);
    }
    const QString token = o.value(QStringLiteral("sync_token")).toString().trimmed();
    if (token.isEmpty())
        throw CloudSyncError(QStringLiteral("bootstrap_failed"));

    settings_.set(latin(CLOUD_SYNC_TOKEN), token);
    settings_.set(latin(CLOUD_SOCIETY_SLUG), slug);
    settings_.set(latin(CLOUD_ENABLED), QStringLiteral("1"));
    qCInfo(lcCloudSync).noquote() << "society registered with the residents' portal as" << slug;
}
