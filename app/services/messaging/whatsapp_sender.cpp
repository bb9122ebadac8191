/*
 * Sends one approved-template WhatsApp message through Meta or Twilio and returns the provider's
 * message id. The public send checks the configuration and the phone number, then hands over to
 * the provider's own method. Each of these validates the credentials it puts in the URL or header,
 * builds its body (JSON for Meta, a form for Twilio) and posts it through a shared exchange step.
 * That step turns transport failures and non-2xx replies into exceptions, after which the provider
 * method still checks the reply body for an id. Test origins are process-wide and guarded by a
 * mutex.
 */
#include "app/services/messaging/whatsapp_sender.h"

#include "core/platform/http_client.h"
#include "core/platform/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace {

// Guards both origin overrides below; empty means the real endpoint is used.
std::mutex origin_mutex;
QString meta_origin_override;
QString twilio_origin_override;

// The endpoint with its placeholder filled (percent-encoded) and, in tests,
// its origin replaced.
QString endpoint(const char* pattern, const char* placeholder, const QString& value, bool meta)
{
    QString url = QString::fromLatin1(pattern);
    // Percent-encoding keeps a value with a slash or question mark from changing the structure of
    // the URL.
    url.replace(QLatin1String(placeholder), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    // Held until the URL is built, because `origin` is a reference to the shared string and not a
    // copy.
    std::lock_guard lock(origin_mutex);
    const QString& origin = meta ? meta_origin_override : twilio_origin_override;
    if (!origin.isEmpty()) {
        // Only the path of the real endpoint is kept behind the test origin. It is taken fully
        // encoded, so the escapes made above are not undone.
        const QUrl u(url);
        url = origin + u.path(QUrl::FullyEncoded);
    }
    return url;
}

// The first n code points.
QString head(const QString& text, int n = 200)
{
    // Counts UTF-16 units while the loop counts code points, so the cut never falls inside a
    // surrogate pair. For n = 1, a text starting with an emoji outside the BMP returns two units.
    int units = 0;
    for (int count = 0; units < text.size() && count < n; ++count)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

// Treats null, absent, false, 0, "" and empty containers as not set, so a reply with "error_code":
// null or 0 is not taken for an error.
bool is_set(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return false;
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    }
    return false;
}

// Text for a JSON value of any type. Whole numbers print without a fraction or exponent: 1234567
// gives "1234567", where the plain double conversion would give "1.23457e+06".
QString value_text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    // QJsonDocument holds only arrays and objects at its top level, so the value is wrapped in an
    // array and the two brackets are cut off: [true] becomes true.
    QJsonArray wrap{v};
    return QString::fromUtf8(QJsonDocument(wrap).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Shared by both providers so that their JSON is written with the same options.
json_text::Options ascii_json()
{
    json_text::Options o;
    o.ascii = true;
    return o;
}

// Guards credentials that go into the Authorization header, where a line break could start another
// header. The value itself is left out of the message, as it is secret.
void refuse_line_breaks(const QString& value, const QString& what)
{
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw WhatsAppSendError(QStringLiteral("The WhatsApp ") + what + QStringLiteral(" must not contain line breaks."));
}

// The detail of an error reply: the provider's own message when it gives one,
// else the body, else the reason phrase.
QString error_detail(const http_client::Response& reply, bool meta)
{
    // The raw body is the starting point and is replaced only by a non-empty message found in it.
    // A body that is not JSON, such as a proxy's HTML page, is thus shown as it came.
    QString detail = QString::fromUtf8(reply.body);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) {
        if (meta) {
            // Meta nests its message in an "error" object, while the other branch reads it from
            // the top level. A missing or wrongly typed member converts to an empty object or
            // string, so no separate checks are needed.
            const QJsonObject err = doc.object().value(QLatin1String("error")).toObject();
            const QString msg = err.value(QLatin1String("message")).toString();
            const QString user_msg = err.value(QLatin1String("error_user_msg")).toString();
            if (!msg.isEmpty())
                detail = msg;
            else if (!user_msg.isEmpty())
                detail = user_msg;
        } else {
            const QString msg = doc.object().value(QLatin1String("message")).toString();
            if (!msg.isEmpty())
                detail = msg;
        }
    }
    if (detail.isEmpty())
        detail = reply.reason;
    if (detail.isEmpty())
        detail = QStringLiteral("no details given");
    return detail;
}

// Posts to the provider and turns a failed exchange into the sentence for the
// committee.
http_client::Response exchange(const QString& url, const QString& authorization, const QString& content_type,
                               const QByteArray& body, const QString& provider, const QString& unreachable)
{
    http_client::Request req;
    req.method = http_client::Request::Method::Post;
    req.url = url;
    req.headers = {{QStringLiteral("Authorization"), authorization}};
    req.content_type = content_type;
    req.body = body;
    http_client::Response reply;
    try {
        reply = http_client::send(req);
    } catch (const http_client::TransportError& e) {
        // The "couldn't reach" wording is used only when the error says the request was not sent.
        // Otherwise the provider may have received it, and the sentence says just that sending
        // failed.
        if (!e.request_sent())
            throw WhatsAppSendError(unreachable + QString::fromUtf8(e.what()));
        throw WhatsAppSendError(QStringLiteral("WhatsApp send failed: ") + QString::fromUtf8(e.what()));
    } catch (const http_client::AddressRefused& e) {
        throw WhatsAppSendError(unreachable + QString::fromUtf8(e.what()));
    }
    // Anything outside 200 to 299 counts as a rejection, so a redirect that reaches this point is
    // an error too. The provider's name also selects how the error body is read, so it must be
    // spelled exactly "Meta" for that format.
    if (reply.status < 200 || reply.status > 299)
        throw WhatsAppSendError(provider + QStringLiteral(" rejected the message (HTTP ") + QString::number(reply.status)
                                + QStringLiteral("): ") + error_detail(reply, provider == QLatin1String("Meta")));
    return reply;
}

// Throws on anything that does not parse, including an empty body. A valid array still passes, so
// callers test for an object themselves. Only the first 200 code points of the reply are quoted.
QJsonDocument parse_reply(const QString& text, const QString& provider)
{
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &perr);
    if (perr.error != QJsonParseError::NoError)
        throw WhatsAppSendError(provider + QStringLiteral(": unexpected non-JSON response: ") + head(text));
    return doc;
}

} // namespace

WhatsAppSender::WhatsAppSender(const WhatsAppConfig& config) : config_(config) {}

// Both values are checked before the lock is taken, so a check that throws leaves the old pair in
// place, and the two are replaced together.
void WhatsAppSender::set_test_origins(const QString& meta_origin, const QString& twilio_origin)
{
    const QString m = http_client::checked_test_override(meta_origin);
    const QString t = http_client::checked_test_override(twilio_origin);
    std::lock_guard lock(origin_mutex);
    meta_origin_override = m;
    twilio_origin_override = t;
}

// Problems with the settings are reported ahead of a bad number, and as a different exception
// type. Nothing goes over the network until both checks have passed.
QString WhatsAppSender::send(const QString& to_phone, const Params& params) const
{
    if (!config_.is_configured()) {
        QString why = config_.missing_reason();
        throw WhatsAppNotConfigured(why.isEmpty() ? QStringLiteral("WhatsApp is not configured.") : why);
    }
    const QString to = whatsapp::normalise_phone(to_phone);
    if (to.isEmpty())
        throw WhatsAppSendError(QStringLiteral("Invalid phone number: ") + whatsapp::quoted(to_phone));
    // is_configured() is true only for "meta" and "twilio", so whatever is not Meta here must be
    // Twilio.
    if (config_.provider.toLower() == QLatin1String("meta"))
        return send_via_meta(to, params);
    return send_via_twilio(to, params);
}

QString WhatsAppSender::send_via_meta(const QString& to, const Params& params) const
{
    // The ID becomes part of the URL path, so its form is checked before the request is built.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(config_.phone_number_id).hasMatch())
        throw WhatsAppSendError(QStringLiteral("The Meta phone number ID must be digits only."));
    refuse_line_breaks(config_.access_token, QStringLiteral("access token"));

    QString recipient = to;
    // normalise_phone() puts a single plus in front, which this request leaves out:
    // "+919876543210" is sent as "919876543210".
    while (recipient.startsWith(QLatin1Char('+')))
        recipient.remove(0, 1);

    using json_text::Members;
    // Nested Members are wrapped in QVariant so they can be values of an outer one.
    Members tmpl = {{QStringLiteral("name"), config_.template_name},
                    {QStringLiteral("language"),
                     QVariant::fromValue(Members{{QStringLiteral("code"), config_.template_lang.isEmpty()
                                                                             ? QStringLiteral("en")
                                                                             : config_.template_lang}})}};
    // A template without variables gets no "components" entry at all. The values are sent by
    // position, so the order of `params` must follow the template's placeholders; the first half
    // of each pair is not sent.
    if (!params.isEmpty()) {
        QVariantList parameters;
        for (const auto& p : params)
            parameters << QVariant::fromValue(Members{{QStringLiteral("type"), QStringLiteral("text")},
                                                      {QStringLiteral("text"), p.second}});
        const Members component = {{QStringLiteral("type"), QStringLiteral("body")},
                                   {QStringLiteral("parameters"), parameters}};
        tmpl.append({QStringLiteral("components"), QVariantList{QVariant::fromValue(component)}});
    }
    const Members message = {{QStringLiteral("messaging_product"), QStringLiteral("whatsapp")},
                             {QStringLiteral("to"), recipient},
                             {QStringLiteral("type"), QStringLiteral("template")},
                             {QStringLiteral("template"), QVariant::fromValue(tmpl)}};

    const http_client::Response reply =
        exchange(endpoint(META_ENDPOINT, "{phone_number_id}", config_.phone_number_id, true),
                 QStringLiteral("Bearer ") + config_.access_token, QStringLiteral("application/json"),
                 json_text::dumps(message, ascii_json()).toUtf8(), QStringLiteral("Meta"),
                 QStringLiteral("Couldn't reach Meta WhatsApp API: "));

    const QString text = QString::fromUtf8(reply.body);
    const QJsonDocument doc = parse_reply(text, QStringLiteral("Meta"));
    // Conversions of missing members give empty values, so a reply of the wrong shape ends as an
    // empty id and is refused below.
    const QJsonArray messages = doc.object().value(QLatin1String("messages")).toArray();
    const QString id =
        messages.isEmpty() ? QString() : messages.first().toObject().value(QLatin1String("id")).toString();
    // A 2xx status alone does not count as sent: without an id the caller would have nothing to
    // record, so the reply is quoted in an error.
    if (!doc.isObject() || id.isEmpty())
        throw WhatsAppSendError(QStringLiteral("Meta: unexpected response shape: ") + head(text));
    return id;
}

QString WhatsAppSender::send_via_twilio(const QString& to, const Params& params) const
{
    // The SID is used in the URL path and also as the user half of the login. Its fixed form
    // contains no colon, so the first colon in the login always separates it from the token.
    static const QRegularExpression sid(QStringLiteral("^AC[0-9a-fA-F]{32}$"));
    if (!sid.match(config_.account_sid).hasMatch())
        throw WhatsAppSendError(QStringLiteral("The Twilio Account SID must be AC followed by 32 hex digits."));
    refuse_line_breaks(config_.auth_token, QStringLiteral("auth token"));

    // normalise_phone() drops letters and punctuation, so a sender stored as
    // "whatsapp:+14155550100" does not end up with the prefix twice.
    QList<QPair<QString, QString>> form = {
        {QStringLiteral("From"), QStringLiteral("whatsapp:") + whatsapp::normalise_phone(config_.from_number)},
        {QStringLiteral("To"), QStringLiteral("whatsapp:") + to},
        {QStringLiteral("ContentSid"), config_.template_sid}};
    if (!params.isEmpty()) {
        json_text::Members vars;
        // The variables are keyed from "1" by position: values A and B become {"1": "A", "2":
        // "B"}. The names in `params` are not used.
        for (int i = 0; i < params.size(); ++i)
            vars.append({QString::number(i + 1), params.at(i).second});
        form.append({QStringLiteral("ContentVariables"), json_text::dumps(vars, ascii_json())});
    }
    // HTTP Basic login: the base64 form of "SID:token". It can be decoded by anyone, so it is as
    // secret as the token.
    const QByteArray basic = (config_.account_sid + QLatin1Char(':') + config_.auth_token).toUtf8().toBase64();

    const http_client::Response reply =
        exchange(endpoint(TWILIO_ENDPOINT, "{sid}", config_.account_sid, false),
                 QStringLiteral("Basic ") + QString::fromLatin1(basic),
                 QStringLiteral("application/x-www-form-urlencoded"), http_client::form_encode(form),
                 QStringLiteral("Twilio"), QStringLiteral("Couldn't reach Twilio: "));

    const QString text = QString::fromUtf8(reply.body);
    const QJsonDocument doc = parse_reply(text, QStringLiteral("Twilio"));
    const QJsonObject obj = doc.object();
    // A reply with a 2xx status can still report a failure in its body, so this is looked at
    // before the SID. With error_code 123 and a null error_message, the sentence is "Twilio: 123".
    if (is_set(obj.value(QLatin1String("error_code")))) {
        const QJsonValue msg = obj.value(QLatin1String("error_message"));
        throw WhatsAppSendError(QStringLiteral("Twilio: ")
                                + value_text(is_set(msg) ? msg : obj.value(QLatin1String("error_code"))));
    }
    // Read as a plain JSON value so that a SID of another type is still returned as text; null or
    // empty counts as missing.
    const QJsonValue sid_value = obj.value(QLatin1String("sid"));
    if (!doc.isObject() || !is_set(sid_value))
        throw WhatsAppSendError(QStringLiteral("Twilio: no message SID in response: ") + head(text));
    return value_text(sid_value);
}
