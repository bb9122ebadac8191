/*
 * Sends model requests over one of two roads and turns each outcome into either a JSON object or a
 * typed exception. call_messages asks the routing for the feature's road and ends in post(),
 * directly for the proxy or through call_direct for a user's key. post() sorts failures by how far
 * the exchange got: nothing sent, an error status, a break after sending, or a body that is not a
 * JSON object. The address helpers read their environment variables again at each call, so no
 * address is held between calls.
 */
#include "ai/ai_client.h"

#include "ai/ai_text.h"
#include "core/platform/ai_routing.h"
#include "core/platform/http_client.h"
#include "core/platform/installation_identity.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace ai {

namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

QString cannot_reach(const QString& cause) { return QStringLiteral("Cannot reach the AI service: ") + cause; }

} // namespace

AIRouteError::AIRouteError(const QString& message) : std::runtime_error(message.toStdString()) {}

// The text lives only in the base class, as the UTF-8 written by toStdString(), so it has to be
// decoded as UTF-8 here too.
QString AIRouteError::message() const { return QString::fromStdString(what()); }

// trimmed() removes the space left by an empty reason, so code 502 without one reads "HTTP 502".
// The body is not part of what(); callers that want it ask body_text().
HttpStatusError::HttpStatusError(int code, const QString& reason, const QString& body_text)
    : std::runtime_error(QStringLiteral("HTTP %1 %2").arg(code).arg(reason).trimmed().toStdString()),
      code_(code), reason_(reason), body_text_(body_text)
{
}

QString reply_text(const QJsonObject& reply)
{
    // A wrong shape gives an undefined value or an empty object at each step instead of failing,
    // so a missing `content`, an empty array and a first element without `text` all end at the
    // isString() check. An empty string still passes as text.
    const QJsonValue first = reply.value(QStringLiteral("content")).toArray().at(0);
    const QJsonValue text = first.toObject().value(QStringLiteral("text"));
    if (!text.isString())
        throw AIRouteError(QStringLiteral("The AI reply contained no text."));
    return text.toString();
}

// Trimming makes a variable that holds only spaces count as unset for callers that test isEmpty().
QString environment_key() { return qEnvironmentVariable("ANTHROPIC_API_KEY").trimmed(); }

QString resolve_service_address(const QString& override_value, const QString& fallback, const char* env_name)
{
    const QString value = override_value.trimmed();
    if (value.isEmpty())
        return fallback;
    const QUrl url(value, QUrl::StrictMode);
    // Every condition must hold. An address that parses can still lack a host, and one with user
    // information would show it again in the sentence of address_not_found_text().
    const bool ok = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasFragment()
                    && http_client::is_allowed_address(value);
    if (!ok) {
        // The value itself is not logged: it may carry credentials.
        qWarning().noquote() << QStringLiteral("%1 is ignored: only an https:// address, or http:// to this "
                                               "computer, is accepted.")
                                    .arg(QLatin1String(env_name));
        return fallback;
    }
    // The trimmed text goes back as typed, not in QUrl's normalised form; address_not_found_text()
    // relies on that when it compares for equality.
    return value;
}

QString resolve_anthropic_url(const QString& override_value)
{
    return resolve_service_address(override_value, QString::fromLatin1(ANTHROPIC_URL), ANTHROPIC_URL_ENV);
}

QString anthropic_console_url()
{
    return resolve_service_address(qEnvironmentVariable(ANTHROPIC_CONSOLE_URL_ENV),
                                   QString::fromLatin1(ANTHROPIC_CONSOLE_URL), ANTHROPIC_CONSOLE_URL_ENV);
}

QString anthropic_url() { return resolve_anthropic_url(qEnvironmentVariable(ANTHROPIC_URL_ENV)); }

QString address_not_found_text()
{
    const QString override_value = qEnvironmentVariable(ANTHROPIC_URL_ENV).trimmed();
    const QString url = resolve_anthropic_url(override_value);
    // A refused override resolves to the built-in address and so differs from what was typed; only
    // an accepted one is equal. This keeps the user from being told to correct a variable that had
    // no effect on the request.
    if (!override_value.isEmpty() && url == override_value)
        return QStringLiteral("The AI service's address was not found: %1 answered HTTP 404. That address is set by "
                              "the environment variable %2; correct it, or remove it to use Anthropic's own.")
            .arg(url, QLatin1String(ANTHROPIC_URL_ENV));
    return QStringLiteral("The AI service's address was not found: %1 answered HTTP 404. That is Anthropic's own "
                          "address; the program may need an update.")
        .arg(url);
}

QString proxy_url(const QString& server_base)
{
    QString base = server_base;
    // PROXY_URL_PATH brings its own leading slash, so a base ending in one slash, several or none
    // gives the same address.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(PROXY_URL_PATH);
}

// The time-out is clamped first and then rounded up: 2.3 becomes 3 seconds, 0 becomes 1, and
// 100000 becomes 86400. NaN and infinity are caught before the conversion to int, which is
// undefined for them, and give 120. A time-out of 120 makes the deadline at least 360 seconds.
QJsonObject post(const QString& url, const QJsonObject& payload, const QMap<QString, QString>& headers,
                 double timeout, const CancelToken* cancel)
{
    http_client::Request request;
    request.method = http_client::Request::Method::Post;
    request.url = url;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.append({it.key(), it.value()});
    request.body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    request.content_type = QStringLiteral("application/json");
    // Whole seconds, at least one; a time-out that is no number waits the default.
    request.timeout_seconds = std::isfinite(timeout) ? int(std::ceil(std::clamp(timeout, 1.0, 86400.0))) : 120;
    // Bounds the whole exchange only against a peer that keeps dripping:
    // a model may think for the whole time-out before its first byte.
    request.deadline_seconds = std::max(http_client::DEFAULT_DEADLINE_SECONDS, 3 * request.timeout_seconds);
    request.max_reply_bytes = MAX_REPLY_BYTES;
    request.cancel = cancel;

    http_client::Response response;
    try {
        response = http_client::send(request);
    } catch (const http_client::Cancelled&) {
        // A cancel keeps its own type, so callers can tell it from a failure and show no error
        // sentence for it.
        throw;
    } catch (const http_client::AddressRefused& e) {
        throw AIRouteError(cannot_reach(QString::fromUtf8(e.what())));
    } catch (const http_client::TransportError& e) {
        // Only a request that never left is reported as unreachable. Once it is sent the service
        // may already have done the work, so later failures must stay distinguishable.
        if (!e.request_sent())
            throw AIRouteError(cannot_reach(QString::fromUtf8(e.what())));
        // An error status whose body could not be read is still that status.
        if (e.reply_status() != 0 && !is_success(e.reply_status()))
            throw HttpStatusError(e.reply_status(), e.reply_reason(), QString());
        // What gets here was sent and has a status of zero or a success status, such as a 200
        // whose body broke off. It must not pass for a usable reply.
        throw;
    }
    // The status is tested before the body is parsed, because an error body need not be JSON; its
    // text travels in the exception as it came.
    if (!is_success(response.status))
        throw HttpStatusError(response.status, response.reason, QString::fromUtf8(response.body));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw ReplyNotJson(QStringLiteral("The AI reply is not JSON: %1 (at byte %2).")
                               .arg(error.errorString())
                               .arg(error.offset));
    if (!doc.isObject())
        throw ReplyNotJson(QStringLiteral("The AI reply is not a JSON object."));
    return doc.object();
}

// Error statuses are not translated here, so a caller can recognise a 404 and answer with
// address_not_found_text().
QJsonObject call_direct(const QString& key, const QJsonObject& payload, double timeout, const CancelToken* cancel)
{
    const QMap<QString, QString> headers{
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("x-api-key"), key},
        {QStringLiteral("anthropic-version"), QString::fromLatin1(ANTHROPIC_VERSION)},
    };
    return post(anthropic_url(), payload, headers, timeout, cancel);
}

QJsonObject call_messages(const QString& feature, const QJsonObject& payload, double timeout,
                          const CancelToken* cancel)
{
    RoutingConfig& config = routing();
    const QString route = config.resolve(feature);
    if (route == QLatin1String(ROUTE_LOCKED))
        throw FeatureNeedsOwnKey(QStringLiteral(
            "This feature needs your own Anthropic key. Open Settings \u2192 AI / Anthropic Key to add one."));
    if (route == QLatin1String(ROUTE_CUSTOMER)) {
        // Read again: the key may have been removed since the route was chosen.
        QString key = config.get_own_key();
        // The key from the routing settings wins; the environment's key is only the fallback.
        if (key.isEmpty())
            key = environment_key();
        if (key.isEmpty())
            throw FeatureNeedsOwnKey(
                QStringLiteral("Your Anthropic key is missing. Re-add it in Settings \u2192 AI / Anthropic Key."));
        return call_direct(key, payload, timeout, cancel);
    }
    // Every route other than locked and customer ends here and takes the proxy.
    const InstallationIdentity identity = read_installation_identity();
    const QMap<QString, QString> headers{
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("x-license-key"), identity.account_key},
        {QStringLiteral("x-machine-id"), identity.machine_id},
        {QStringLiteral("x-feature"), feature},
        {QStringLiteral("anthropic-version"), QString::fromLatin1(ANTHROPIC_VERSION)},
    };
    try {
        // Only error statuses are reworded below. An unreachable proxy, a cancel and a reply that
        // is not JSON leave post() with their own types.
        return post(proxy_url(server_url()), payload, headers, timeout, cancel);
    } catch (const HttpStatusError& e) {
        if (e.code() == 503)
            throw AIServiceUnavailable(
                QStringLiteral("The AI service isn't configured on the licence server yet. Contact support."));
        throw AIRouteError(QStringLiteral("AI request failed (HTTP %1): ").arg(e.code())
                           + cut_code_points(e.body_text(), 300));
    }
}

} // namespace ai
