/*
 * Asks the server for the latest release and compares it with the installed one.
 * check_for_update() runs the exchange and turns its failures into an empty result, then hands the
 * parsed JSON to read_reply(), which may throw. read_reply() takes the text members and lets
 * is_newer() compare the two versions part by part as digit strings. trusted_download_url() is a
 * separate step for a caller that wants to open the address in the result.
 */
#include "core/updates/updater.h"

#include "core/platform/app_release.h"
#include "core/platform/http_client.h"
#include "core/platform/installation_identity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace updater {

namespace {

// Whole seconds for the client, at least one.
int whole_seconds(double timeout)
{
    // NaN, infinity, zero and negative values all take the default.
    if (!std::isfinite(timeout) || timeout <= 0)
        return int(DEFAULT_TIMEOUT_SECONDS);
    // The cap comes before the conversion, so a huge value cannot overflow int: 0.2 gives 1, 2.1
    // gives 3 and 1e12 gives 3600.
    return std::max(1, int(std::ceil(std::min(timeout, 3600.0))));
}

// Python-like truth of a member: missing, null, "", false, 0, [] and {} are
// empty and read as empty text; text is trimmed; anything else is a fault.
QString reply_member_text(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null: return QString();
    case QJsonValue::String: return v.toString().trimmed();
    case QJsonValue::Bool:
        if (!v.toBool())
            return QString();
        break;
    case QJsonValue::Double:
        if (v.toDouble() == 0)
            return QString();
        break;
    case QJsonValue::Array:
        if (v.toArray().isEmpty())
            return QString();
        break;
    case QJsonValue::Object:
        if (v.toObject().isEmpty())
            return QString();
        break;
    }
    throw UpdateReplyError(std::string("the update reply's \"") + name + "\" is not text");
}

// Works only on digits without leading zeros, as ver_tuple() makes them. The longer number is then
// the greater ("9" is below "10"), and at equal length the text order is the numeric order.
int compare_numbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// A bare host name without a scheme parses as a path, so its host comes out empty.
QString host_of(const QString& address) { return QUrl(address).host().toLower(); }

} // namespace

QStringList ver_tuple(const QString& v)
{
    QStringList out;
    for (const QString& part : v.split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : part)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        // The last digit is kept, so "000" becomes "0". In all, "v1.02.x" gives 1, 2, 0.
        while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
            digits.remove(0, 1);
        out << (digits.isEmpty() ? QStringLiteral("0") : digits);
    }
    return out;
}

// 1.10 is newer than 1.9 because 10 and 9 are compared as numbers; equal versions give false.
bool is_newer(const QString& latest, const QString& current)
{
    const QStringList a = ver_tuple(latest);
    const QStringList b = ver_tuple(current);
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = compare_numbers(a.at(i), b.at(i));
        if (c != 0)
            return c > 0;
    }
    return a.size() > b.size();
}

std::optional<UpdateInfo> read_reply(const QJsonDocument& reply, const QString& current)
{
    if (!reply.isObject())
        throw UpdateReplyError("the update reply is not a JSON object");
    const QJsonObject o = reply.object();
    UpdateInfo info;
    // Read first: without a latest release the result is empty, and the other members are not
    // looked at, whatever their type.
    info.latest = reply_member_text(o, "latest");
    if (info.latest.isEmpty())
        return std::nullopt;
    info.current = current;
    info.update = is_newer(info.latest, current);
    info.url = reply_member_text(o, "url");
    info.notes = reply_member_text(o, "notes");
    return info;
}

std::optional<UpdateInfo> check_for_update(double timeout, const QString& server_base, const CancelToken* cancel)
{
    const QString product = app_release::current_product();
    const QString current = app_release::current_release();
    QString base = server_base.isEmpty() ? server_url() : server_base;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    QJsonDocument doc;
    try {
        http_client::Request request;
        request.url = base + QStringLiteral("/app-version");
        request.query = {{QStringLiteral("product"), product}};
        request.timeout_seconds = whole_seconds(timeout);
        request.max_reply_bytes = MAX_REPLY_BYTES;
        request.cancel = cancel;
        const http_client::Response response = http_client::send(request);
        if (response.status < 200 || response.status >= 300)
            return std::nullopt;
        QJsonParseError error;
        doc = QJsonDocument::fromJson(response.body, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Stays outside the try block: UpdateReplyError is a std::exception too, and the catch above
    // would turn it into an empty result.
    return read_reply(doc, current);
}

QString trusted_download_url(const QString& url, const QString& server_base, const QString& download_origin)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().toLower() != QLatin1String("https") || u.host().isEmpty()
        || !u.userInfo().isEmpty())
        return QString();
    const QString host = u.host().toLower();
    // Hosts must be equal apart from case, so a subdomain does not match. An empty base or origin
    // matches nothing, since an empty host was turned away above.
    if (host == host_of(server_base) || host == host_of(download_origin))
        return u.toString(QUrl::FullyEncoded);
    return QString();
}

} // namespace updater
