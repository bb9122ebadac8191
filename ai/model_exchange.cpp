/*
 * Holds the steps around one text request to the model: building the body, sending it on the
 * direct or routed way, and turning the reply into values. A prompt is filled by `fill_template`,
 * wrapped by `messages_payload` and sent by `call_model`. The reply text then goes through
 * `unwrap_reply` and `parse_json`, after which the small readers turn single JSON values into
 * numbers or text. The functions keep no state between calls, and the readers signal bad input by
 * an empty optional or a fallback instead of throwing.
 */
#include "ai/model_exchange.h"

#include "ai/ai_client.h"
#include "core/platform/ai_routing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ai {

QString instance_key(const QString& given) { return given.isEmpty() ? environment_key() : given; }

bool route_available(const QString& key, const QString& feature)
{
    // This is the same test `call_model` makes, so an instance key skips the routing both when
    // asking and when sending.
    if (!key.isEmpty())
        return true;
    try {
        return routing().resolve(feature) != QLatin1String(ROUTE_LOCKED);
    } catch (...) {
        return false;
    }
}

QJsonObject messages_payload(int max_tokens, const QString& prompt)
{
    return QJsonObject{{QStringLiteral("model"), QString::fromLatin1(MODEL)},
                       {QStringLiteral("max_tokens"), max_tokens},
                       {QStringLiteral("messages"),
                        QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                               {QStringLiteral("content"), prompt}}}}};
}

QJsonObject call_model(const QString& key, const QString& feature, const QJsonObject& payload, double timeout,
                       const CancelToken* cancel)
{
    if (!key.isEmpty())
        return call_direct(key, payload, timeout, cancel);
    return call_messages(feature, payload, timeout, cancel);
}

// Searches only the template, never the output. With name = "{{x}}" and x = "5", "To {{name}}:
// {{x}}" gives "To {{x}}: 5". Names must match exactly, blanks included, and the first pair wins
// if a name occurs twice.
QString fill_template(const QString& templ, const QList<QPair<QString, QString>>& values)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = templ.indexOf(QLatin1String("{{"), from);
        const qsizetype close = open < 0 ? -1 : templ.indexOf(QLatin1String("}}"), open + 2);
        // Without a further complete placeholder, the rest is copied as it stands, an unclosed
        // "{{" included.
        if (close < 0)
            break;
        const QString name = templ.mid(open + 2, close - open - 2);
        const auto found = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        out += templ.mid(from, open - from);
        // An unknown name goes out with its braces, so a misspelled key shows up in the prompt
        // instead of vanishing.
        out += found != values.end() ? found->second : templ.mid(open, close + 2 - open);
        from = close + 2;
    }
    return out + templ.mid(from);
}

QString unwrap_reply(const QString& text, QChar open, QChar close)
{
    QString out = text;
    const QString fence = QStringLiteral("```");
    if (out.contains(fence)) {
        // For a reply of "Here:", a fence tagged json, [1] and a closing fence, the pieces are
        // "Here:", "json [1]" and an empty one; the second loses its tag and is taken. If no piece
        // fits, the whole reply goes on to the cut below.
        for (QString piece : text.split(fence)) {
            piece = piece.trimmed();
            if (piece.startsWith(QLatin1String("json")))
                piece = piece.mid(4).trimmed();
            if (piece.startsWith(open)) {
                out = piece;
                break;
            }
        }
    }
    // Drops talk around the value: "Sure: [1, 2] ok" becomes "[1, 2]". If the closing mark is
    // absent, as in a reply cut short, or stands before the opening one, the text stays whole and
    // is left for the parser to reject.
    const qsizetype start = out.indexOf(open);
    const qsizetype end = out.lastIndexOf(close) + 1;
    if (start >= 0 && end > start)
        out = out.mid(start, end - start);
    return out;
}

std::optional<QJsonValue> parse_json(const QString& text, QString* error)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parse_error);
    if (parse_error.error == QJsonParseError::NoError) {
        if (doc.isArray())
            return QJsonValue(doc.array());
        return QJsonValue(doc.object());
    }
    // Qt reads only objects and arrays at the top; a lone scalar is read
    // inside a one-element array so it is still told apart from no JSON.
    QJsonParseError wrapped_error;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &wrapped_error);
    // The size test rejects empty text, which wraps to an array of none, and "1, 2", which wraps
    // to an array of two.
    if (wrapped_error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    // The first attempt's error is reported, because the offset of the second is shifted by the
    // added bracket.
    if (error)
        *error = QStringLiteral("%1 at character %2").arg(parse_error.errorString()).arg(parse_error.offset);
    return std::nullopt;
}

std::optional<double> read_number(const QJsonValue& value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        // The pattern comes before the conversion so that words such as "nan" or "inf" are
        // refused. " 12.5 " and ".5" pass, while "1,200" and "Rs 5" do not.
        static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
        const QString text = value.toString().trimmed();
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        number = text.toDouble();
    } else {
        return std::nullopt;
    }
    // Text such as "1e999" fits the pattern but overflows to infinity, so the result is checked as
    // well.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

double limited_confidence(const QJsonValue& value, double fallback)
{
    const std::optional<double> number = read_number(value);
    if (!number)
        return fallback;
    // A reply of 95 becomes 1 and -0.2 becomes 0; only an unreadable value takes the fallback.
    return std::max(0.0, std::min(1.0, *number));
}

QString text_form(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

bool is_empty_value(const QJsonValue& value)
{
    // Works by type and does not trim or convert: the text "0" and a text of blanks both count as
    // filled.
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return true;
    case QJsonValue::Bool:
        return !value.toBool();
    case QJsonValue::Double:
        return value.toDouble() == 0.0;
    case QJsonValue::String:
        return value.toString().isEmpty();
    case QJsonValue::Array:
        return value.toArray().isEmpty();
    case QJsonValue::Object:
        return value.toObject().isEmpty();
    }
    return true;
}

} // namespace ai
