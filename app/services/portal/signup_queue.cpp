/*
 * Builds the calls to the portal's sign-up queue as plain values and, as a separate step, sends
 * one and sorts its outcome into a reply or an error text. list_request goes through make_request,
 * which settles the form of the address and the method that perform then relies on. decision_path
 * supplies the path for a decision call and refuses an id it cannot place there. perform checks
 * token and address before it builds the HTTP request, then judges the response in a fixed order:
 * transport, 401, JSON, status, shape.
 */
#include "app/services/portal/signup_queue.h"

#include "app/services/portal/cloud_sync.h"

#include <QRegularExpression>
#include <QUrl>

namespace signup_queue {

QueueRequest make_request(const QString& base_url, const QString& sync_token, const QString& method,
                          const QString& path, const json_text::Members& body, const http_client::Pairs& params)
{
    QueueRequest r;
    r.base_url = base_url;
    // "host//" becomes "host", so appending a path that begins with "/" leaves a single slash at
    // the joint.
    while (r.base_url.endsWith(QLatin1Char('/')))
        r.base_url.chop(1);
    r.sync_token = sync_token;
    r.method = method.toUpper();
    r.path = path;
    r.body = body;
    r.params = params;
    return r;
}

QueueRequest list_request(const QString& base_url, const QString& sync_token, const QString& status_filter)
{
    return make_request(base_url, sync_token, QStringLiteral("GET"), QString::fromLatin1(LIST_PATH), {},
                        {{QStringLiteral("status_filter"), status_filter},
                         {QStringLiteral("limit"), QString::number(LIST_LIMIT)},
                         {QStringLiteral("offset"), QStringLiteral("0")}});
}

std::optional<QString> decision_path(const QJsonValue& id, const QString& action)
{
    QString text;
    if (id.isDouble()) {
        const double d = id.toDouble();
        // 2.5 equals no whole number and is refused, as is -3; 12.0 passes and becomes "12".
        if (d != double(id.toInteger()) || d < 0)
            return std::nullopt;
        text = QString::number(id.toInteger());
    } else if (id.isString()) {
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
        text = id.toString();
        // The "+" refuses an empty id, and neither "/" nor "." can pass, so the id stays one
        // segment of the path.
        if (!allowed.match(text).hasMatch())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return QString::fromLatin1(LIST_PATH) + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(text))
           + QLatin1Char('/') + action;
}

namespace {

QString text_member(const QJsonValue& reply, const char* key)
{
    // toObject() of an array or null is an empty object, so perform may ask this of a reply of any
    // shape and gets an empty text.
    const QJsonValue v = reply.toObject().value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

QueueReply perform(const QueueRequest& request)
{
    if (request.sync_token.trimmed().isEmpty())
        return {std::nullopt, QString::fromUtf8(NOT_ACTIVATED_TEXT)};
    const QString url = request.base_url + request.path;
    if (!http_client::is_allowed_address(url))
        return {std::nullopt, QString::fromUtf8(cloud_sync::ADDRESS_REFUSED_TEXT)};

    http_client::Request req;
    req.url = url;
    req.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + request.sync_token}};
    req.timeout_seconds = REQUEST_TIMEOUT_S;
    if (request.method == QLatin1String("GET")) {
        req.method = http_client::Request::Method::Get;
        req.query = request.params;
    } else {
        req.method = http_client::Request::Method::Post;
        req.body = json_text::dumps(request.body).toUtf8();
        req.content_type = QStringLiteral("application/json");
    }

    const cloud_sync::PortalReply sent = cloud_sync::send_for_worker(req, QStringLiteral("Network error: "));
    if (!sent.response)
        return {std::nullopt, sent.error};
    const http_client::Response& res = *sent.response;
    // Tested before the body is parsed, so a rejected token gets its own text even if the body is
    // no JSON.
    if (res.status == 401)
        return {std::nullopt, QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT)};
    const std::optional<QJsonValue> reply = cloud_sync::parse_json(res.body);
    if (!reply)
        return {std::nullopt, QStringLiteral("Non-JSON response: ") + QString::fromUtf8(res.body).left(200)};
    // A redirect is not followed (the token would go with it), so it is no answer either.
    if (res.status >= 300 || res.status < 200) {
        // A "detail" that is a list or object counts as missing; with no usable "error" either, a
        // 503 reads "HTTP 503".
        QString error = text_member(*reply, "detail");
        if (error.isEmpty())
            error = text_member(*reply, "error");
        if (error.isEmpty())
            error = QStringLiteral("HTTP %1").arg(res.status);
        return {std::nullopt, error};
    }
    // Null must be caught before the object test, which would call it unexpected. It yields
    // neither result nor text, so an empty error alone does not prove a reply.
    if (reply->isNull())
        return {std::nullopt, QString()};
    if (!reply->isObject())
        return {std::nullopt, QStringLiteral("Unexpected response from the portal.")};
    return {reply, QString()};
}

} // namespace signup_queue
