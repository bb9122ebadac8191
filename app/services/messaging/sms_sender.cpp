/*
 * Checks and normalises one mobile number, posts the SMS as a form to the gateway and reads the
 * verdict from the JSON reply. A normal return from send() means the gateway accepted the message;
 * refusals and transport failures become UserError. The endpoint override is the only state shared
 * between senders, and a mutex guards it.
 */
#include "app/services/messaging/sms_sender.h"

#include "core/platform/errors.h"
#include "core/platform/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <mutex>

namespace {

std::mutex endpoint_mutex;
QString test_endpoint;

QString endpoint()
{
    std::lock_guard lock(endpoint_mutex);
    return test_endpoint.isEmpty() ? QString::fromLatin1(Fast2SMSSender::ENDPOINT) : test_endpoint;
}

// Flattens the gateway's "message" value, whatever its JSON type, to one line. Null or a missing
// value gives an empty string, which makes send() quote the whole reply instead.
QString message_text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // QJsonDocument can hold only an array or an object, so a non-string item is wrapped in an
    // array and the brackets are cut off again: 5 becomes [5], then 5. The list ["Bad route", 5]
    // reads "Bad route; 5".
    if (v.isArray()) {
        QStringList parts;
        for (const QJsonValue& item : v.toArray())
            parts << (item.isString() ? item.toString()
                                      : QString::fromUtf8(QJsonDocument(QJsonArray{item}).toJson(QJsonDocument::Compact))
                                            .mid(1)
                                            .chopped(1));
        return parts.join(QLatin1String("; "));
    }
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

} // namespace

Fast2SMSSender::Fast2SMSSender(const SmsConfig& cfg) : cfg_(cfg) {}

void Fast2SMSSender::set_test_endpoint(const QString& url)
{
    // Checked before the lock is taken, so a refused address throws and leaves the current
    // endpoint in place.
    const QString checked = http_client::checked_test_override(url);
    std::lock_guard lock(endpoint_mutex);
    test_endpoint = checked;
}

QString Fast2SMSSender::normalise_number(const QString& to)
{
    QString digits;
    for (const QChar ch : to) {
        // Digits of any script count as their ASCII digit.
        if (ch.isDigit())
            digits += QChar(u'0' + ch.digitValue());
    }
    // The prefix goes only from twelve digits: "+91 98765-43210" gives 9876543210, while a
    // ten-digit number that itself begins with 91 is kept whole. Eleven digits, as with a leading
    // 0, yield an empty result.
    if (digits.size() == 12 && digits.startsWith(QLatin1String("91")))
        digits.remove(0, 2);
    return digits.size() == 10 ? digits : QString();
}

void Fast2SMSSender::send(const QString& to, const QString& body) const
{
    if (cfg_.api_key.isEmpty())
        throw UserError(QString::fromUtf8(messaging::SMS_NOT_CONFIGURED_TEXT));
    const QString number = normalise_number(to);
    if (number.isEmpty())
        throw UserError(QStringLiteral("Invalid Indian mobile number: '") + to + QLatin1Char('\''));
    // The key travels as a header value, and a line break would end that header early.
    if (cfg_.api_key.contains(QLatin1Char('\r')) || cfg_.api_key.contains(QLatin1Char('\n')))
        throw UserError(QStringLiteral("The SMS API key must not contain line breaks."));

    QList<QPair<QString, QString>> form = {{QStringLiteral("message"), body},
                                           {QStringLiteral("language"), QStringLiteral("english")},
                                           {QStringLiteral("route"), cfg_.route.isEmpty() ? QStringLiteral("q") : cfg_.route},
                                           {QStringLiteral("numbers"), number}};
    if (!cfg_.sender_id.isEmpty())
        form.append({QStringLiteral("sender_id"), cfg_.sender_id});

    http_client::Request req;
    req.method = http_client::Request::Method::Post;
    req.url = endpoint();
    req.headers = {{QStringLiteral("authorization"), cfg_.api_key}};
    req.content_type = QStringLiteral("application/x-www-form-urlencoded");
    req.body = http_client::form_encode(form);
    http_client::Response reply;
    try {
        reply = http_client::send(req);
    } catch (const std::runtime_error& e) {
        // Refused addresses and failed exchanges alike: the key stayed home.
        throw UserError(QStringLiteral("Fast2SMS: couldn't reach the SMS gateway: ") + QString::fromUtf8(e.what()));
    }

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &perr);
    const QString text = QString::fromUtf8(reply.body);
    // Without JSON there is no verdict to read: a 4xx or 5xx reply is reported by its status line,
    // any other by its first 200 characters.
    if (perr.error != QJsonParseError::NoError) {
        if (reply.status >= 400 && reply.status <= 599)
            throw UserError(QStringLiteral("Fast2SMS: HTTP %1 %2").arg(reply.status).arg(reply.reason).trimmed());
        throw UserError(QStringLiteral("Fast2SMS: non-JSON response: ") + text.left(200));
    }
    if (!doc.isObject())
        throw UserError(QStringLiteral("Fast2SMS: unexpected response: ") + text.left(200));
    const QJsonObject obj = doc.object();
    // Only a JSON true counts as accepted; a missing field or the string "true" falls through to
    // the error. The HTTP status is not consulted once the reply is a JSON object.
    if (obj.value(QLatin1String("return")).toBool(false))
        return;
    QString why = message_text(obj.value(QLatin1String("message")));
    if (why.isEmpty())
        why = text;
    throw UserError(QStringLiteral("Fast2SMS: ") + why);
}
