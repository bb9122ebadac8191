/*
 * Posts a visitor pass to the portal and turns whatever comes back into one result for the
 * WhatsApp channel. send first settles the two skips, no sync token and no phone, then builds the
 * JSON body and hands the response to from_reply. from_reply takes success from the reply's "ok"
 * member, and errors thrown by the sync service or the transport become failed results too. The
 * sent and skipped flags carry the outcome from there: with both false, the channel failed, and
 * the summaries are worded accordingly.
 */
#include "app/services/portal/visitor_pass_send.h"

#include "app/services/portal/cloud_sync.h"
#include "core/platform/http_client.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPassSend, "app.services.visitor_pass_send")

namespace visitor_pass_send {

namespace {

const QString WHATSAPP = QStringLiteral("whatsapp");

// The first n characters, counted as code points.
QString cut(const QString& s, int n)
{
    // An emoji can take two QChars but is one element here, so a cut never leaves half of one.
    const QList<uint> points = s.toUcs4();
    if (points.size() <= n)
        return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), n);
}

// Present and neither false, null, zero nor empty.
bool truthy(const QJsonValue& v)
{
    // Null and a missing member both reach the default. The texts "false" and "0" are not empty
    // and so count as true.
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

QString as_text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number is written without fraction or exponent, so an id of 12345678 keeps all
        // its digits; for the rest, 17 significant digits tell any two doubles apart.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // An error sent as an object, such as {"code":5}, is shown as that compact JSON instead of
    // being lost.
    if (v.isArray() || v.isObject())
        return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return QString();
}

// Neither sent nor skipped is what marks a failure; summary() relies on it.
ChannelResult failed(const QString& error) { return ChannelResult{WHATSAPP, false, false, error, {}}; }

ChannelResult from_reply(const http_client::Response& reply)
{
    const QString body = QString::fromUtf8(reply.body);
    // 401 and 422 are judged by status alone, before parsing, so their bodies need not be JSON.
    if (reply.status == 401)
        return failed(QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT));
    if (reply.status == 422)
        return failed(QStringLiteral("Bad payload: ") + cut(body, 200));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &err);
    // A JSON value that is not an object says nothing the portal promises.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return failed(QStringLiteral("rwatarsk-web non-JSON: ") + cut(body, 200));
    const QJsonObject o = doc.object();
    // A 200 whose "ok" is false or missing is still a failure; without an "error" it reads "HTTP
    // 200".
    if (!truthy(o.value(u"ok"))) {
        const QJsonValue e = o.value(u"error");
        return failed(truthy(e) ? as_text(e) : QStringLiteral("HTTP %1").arg(reply.status));
    }
    const QJsonValue id = o.value(u"message_id");
    // A missing message id leaves the field empty but the message still counts as sent.
    return ChannelResult{WHATSAPP, true, false, {}, truthy(id) ? as_text(id) : QString()};
}

} // namespace

QString ChannelResult::summary() const
{
    const QString name = channel.toUpper();
    if (sent)
        return name + QStringLiteral(" sent");
    if (skipped)
        return name + QStringLiteral(" skipped (") + (error.isEmpty() ? QStringLiteral("not configured") : error) +
               QLatin1Char(')');
    return name + QStringLiteral(" failed \u2014 ") + error;
}

// A channel that was not filled in counts as not sent.
bool SendResult::any_sent() const { return (sms && sms->sent) || (whatsapp && whatsapp->sent); }

bool SendResult::portal_not_connected() const
{
    // A missing phone sets skipped as well, so the reason text has to tell the two apart. send
    // must therefore store exactly this constant.
    return whatsapp && whatsapp->skipped && whatsapp->error == QLatin1String(PORTAL_NOT_CONNECTED);
}

QStringList SendResult::summary_lines() const
{
    QStringList lines;
    if (sms)
        lines << sms->summary();
    if (whatsapp)
        lines << whatsapp->summary();
    return lines;
}

QString short_dt(const QString& s)
{
    if (s.isEmpty())
        return QString();
    static const char* const FORMS[] = {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm:ss",
                                        "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    for (const char* form : FORMS) {
        // The whole text must fit a form: "2026-05-28 14:00" fails the first three and fits the
        // fourth, while a trailing zone such as "Z" fits none and the text is returned as it came.
        const QDateTime t = QDateTime::fromString(s, QLatin1String(form));
        // The C locale keeps the month names English whatever the user's language.
        if (t.isValid())
            return QLocale::c().toString(t, QStringLiteral("dd MMM HH:mm"));
    }
    return s;
}

} // namespace visitor_pass_send

visitor_pass_send::SendResult VisitorPassDispatcher::send(const VisitorPassRecord& pass, const QString& flat_no,
                                                         const QString& resident_phone) const
{
    using namespace visitor_pass_send;
    visitor_pass_send::SendResult result;
    // The society's own link to the portal: its address and its sync token
    // (a bearer header), never the installation's account key. A society
    // that never connected has nothing to send through, which is no failure.
    const CloudSyncService sync(session_);
    if (sync.sync_token().isEmpty()) {
        result.whatsapp = ChannelResult{WHATSAPP, false, true, QString::fromLatin1(PORTAL_NOT_CONNECTED), {}};
        return result;
    }
    const QString phone = resident_phone.trimmed();
    if (phone.isEmpty()) {
        result.whatsapp = ChannelResult{WHATSAPP, false, true, QString::fromLatin1(NO_RESIDENT_PHONE), {}};
        return result;
    }

    QJsonObject body;
    body.insert(QStringLiteral("recipient_phone"), phone);
    body.insert(QStringLiteral("visitor_name"),
                cut(pass.visitor_name.isEmpty() ? QStringLiteral("Visitor") : pass.visitor_name, 200));
    body.insert(QStringLiteral("pass_code"), cut(pass.pass_code, 32));
    body.insert(QStringLiteral("expected_at"), cut(short_dt(pass.expected_at), 64));
    body.insert(QStringLiteral("valid_until"), cut(short_dt(pass.valid_until), 64));
    body.insert(QStringLiteral("flat_no"), cut(flat_no, 32));
    // Pass 17 gives "vp-17"; an id of 0 gives just "vp-".
    body.insert(QStringLiteral("ref"), QString(QStringLiteral("vp-") + (pass.id ? QString::number(pass.id) : QString())));

    http_client::Request req;
    req.method = http_client::Request::Method::Post;
    req.url = QString::fromLatin1(ENDPOINT_PATH);
    req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    req.content_type = QStringLiteral("application/json");
    req.timeout_seconds = timeout_s_;
    try {
        // Inside the try because the headers need the token and can fail like the send itself;
        // either failure must end up in the result.
        req.headers = sync.auth_headers();
        result.whatsapp = from_reply(sync.send(req));
    } catch (const CloudSyncError& e) {
        // No token yet, no address, or one credentials may not go to.
        result.whatsapp = failed(e.message());
    } catch (const http_client::TransportError& e) {
        const QString why = QString::fromUtf8(e.what());
        qCCritical(lcPassSend).noquote() << "Visitor-pass dispatch unreachable:" << why;
        result.whatsapp = failed(QStringLiteral("rwatarsk-web unreachable: ") + why);
    }
    return result;
}
