#include "core/platform/json_text.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QTime>
#include <QVariantHash>
#include <QVariantMap>

#include <charconv>
#include <cmath>
#include <string>

namespace json_text {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

class Writer {
public:
    explicit Writer(const Options& options) : o_(options) {}

    QString take() { return std::move(out_); }

    void value(const QVariant& v, int depth)
    {
        check_depth(depth);
        if (!v.isValid() || v.isNull()) {
            out_ += QLatin1String("null");
            return;
        }
        if (v.metaType() == QMetaType::fromType<Members>()) {
            members(v.value<Members>(), depth);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool: boolean(v.toBool()); return;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar: out_ += QString::number(v.toLongLong()); return;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: out_ += QString::number(v.toULongLong()); return;
        case QMetaType::Double:
        case QMetaType::Float: floating(v.toDouble()); return;
        case QMetaType::QString: string(v.toString()); return;
        case QMetaType::QVariantMap: map(v.toMap(), depth); return;
        case QMetaType::QVariantHash: {
            // A hash has no order of its own; sorted keys keep the text stable.
            const QVariantHash h = v.toHash();
            QVariantMap sorted;
            for (auto it = h.cbegin(); it != h.cend(); ++it)
                sorted.insert(it.key(), it.value());
            map(sorted, depth);
            return;
        }
        case QMetaType::QJsonValue: json(v.toJsonValue(), depth); return;
        case QMetaType::QJsonObject: json(v.toJsonObject(), depth); return;
        case QMetaType::QJsonArray: json(v.toJsonArray(), depth); return;
        case QMetaType::QJsonDocument: {
            const QJsonDocument doc = v.toJsonDocument();
            json(doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(),
                 depth);
            return;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = v.toList();
            container('[', ']', list.size(), depth, [&](qsizetype i) { value(list.at(i), depth + 1); });
            return;
        }
        default: string(plain_text(v)); return;
        }
    }

    void members(const Members& m, int depth)
    {
        container('{', '}', m.size(), depth, [&](qsizetype i) {
            member_key(m.at(i).first);
            value(m.at(i).second, depth + 1);
        });
    }

private:
    void check_depth(int depth) const
    {
        if (depth > o_.max_depth)
            throw Unserialisable("nested too deeply");
    }

    void boolean(bool b) { out_ += b ? QLatin1String("true") : QLatin1String("false"); }

    void floating(double d)
    {
        if (!std::isfinite(d)) {
            switch (o_.non_finite) {
            case NonFinite::Null: out_ += QLatin1String("null"); return;
            case NonFinite::Literal: out_ += float_text(d); return;
            case NonFinite::Fail: throw Unserialisable("JSON has no form for NaN or infinity");
            }
        }
        if (o_.whole_floats_as_integers && d == std::trunc(d))
            out_ += std::fabs(d) < 9.0e18 ? QString::number(qint64(d)) : QString::number(d, 'f', 0);
        else
            out_ += float_text(d);
    }

    void unicode_escape(char16_t unit)
    {
        out_ += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out_ += QLatin1Char(kHexDigits[(unit >> shift) & 0xF]);
    }

    // Only what JSON requires is escaped (or everything past ASCII when asked),
    // plus unpaired surrogates, which have no UTF-8 form.
    void string(QStringView s)
    {
        out_ += QLatin1Char('"');
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = s[i];
            const char16_t u = c.unicode();
            switch (u) {
            case u'"': out_ += QLatin1String("\\\""); continue;
            case u'\\': out_ += QLatin1String("\\\\"); continue;
            case u'\b': out_ += QLatin1String("\\b"); continue;
            case u'\f': out_ += QLatin1String("\\f"); continue;
            case u'\n': out_ += QLatin1String("\\n"); continue;
            case u'\r': out_ += QLatin1String("\\r"); continue;
            case u'\t': out_ += QLatin1String("\\t"); continue;
            default: break;
            }
            if (u < 0x20 || (o_.ascii && u > 0x7e)) {
                unicode_escape(u);
            } else if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
                out_ += c;
                out_ += s[++i];
            } else if (c.isSurrogate()) {
                unicode_escape(u);
            } else {
                out_ += c;
            }
        }
        out_ += QLatin1Char('"');
    }

    void member_key(const QString& key)
    {
        string(key);
        out_ += o_.key_separator;
    }

    void map(const QVariantMap& m, int depth)
    {
        auto it = m.cbegin();
        container('{', '}', m.size(), depth, [&](qsizetype) {
            member_key(it.key());
            value(it.value(), depth + 1);
            ++it;
        });
    }

    void json(const QJsonValue& v, int depth)
    {
        check_depth(depth);
        switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined: out_ += QLatin1String("null"); return;
        case QJsonValue::Bool: boolean(v.toBool()); return;
        case QJsonValue::Double:
            // Integers read from JSON text stay integers.
            if (const QVariant n = v.toVariant(); n.typeId() == QMetaType::LongLong)
                out_ += QString::number(n.toLongLong());
            else
                floating(v.toDouble());
            return;
        case QJsonValue::String: string(v.toString()); return;
        case QJsonValue::Array: {
            const QJsonArray a = v.toArray();
            container('[', ']', a.size(), depth, [&](qsizetype i) { json(a.at(i), depth + 1); });
            return;
        }
        case QJsonValue::Object: {
            const QJsonObject o = v.toObject();
            auto it = o.begin();
            container('{', '}', o.size(), depth, [&](qsizetype) {
                member_key(it.key());
                json(it.value(), depth + 1);
                ++it;
            });
            return;
        }
        }
    }

    // Writes `count` items with `item(i)` between the brackets, laid out as
    // the options say; empty containers stay "[]" and "{}".
    template <typename Item> void container(char open, char close, qsizetype count, int depth, Item&& item)
    {
        out_ += QLatin1Char(open);
        if (count > 0) {
            QString separator = o_.item_separator;
            QString inner_break, outer_break;
            if (o_.indent >= 0) {
                inner_break = o_.newline + QString(qsizetype(o_.indent) * (depth + 1), QLatin1Char(' '));
                outer_break = o_.newline + QString(qsizetype(o_.indent) * depth, QLatin1Char(' '));
                separator += inner_break;
            }
            out_ += inner_break;
            for (qsizetype i = 0; i < count; ++i) {
                if (i > 0)
                    out_ += separator;
                item(i);
            }
            out_ += outer_break;
        }
        out_ += QLatin1Char(close);
    }

    const Options& o_;
    QString out_;
};

} // namespace

QString dumps(const QVariant& value, const Options& options)
{
    Writer w(options);
    w.value(value, 0);
    return w.take();
}

QString dumps(const Members& members, const Options& options)
{
    Writer w(options);
    w.members(members, 0);
    return w.take();
}

QString float_text(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Shortest round-trip digits, then laid out fixed for exponents -4..15 and
    // scientific otherwise.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci.front() == '-';
    if (negative)
        sci.erase(0, 1);
    const auto e = sci.find('e');
    const int exp = std::stoi(sci.substr(e + 1));
    std::string digits = sci.substr(0, e);
    std::erase(digits, '.');

    std::string out;
    if (exp < -4 || exp >= 16) {
        out = sci; // to_chars already writes "1e+16", "1.5e-07"
    } else if (exp < 0) {
        out = "0." + std::string(size_t(-exp - 1), '0') + digits;
    } else if (digits.size() <= size_t(exp) + 1) {
        out = digits + std::string(size_t(exp) + 1 - digits.size(), '0') + ".0";
    } else {
        out = digits.substr(0, size_t(exp) + 1) + "." + digits.substr(size_t(exp) + 1);
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString plain_text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    default: break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    QString s;
    QDebug(&s).nospace().noquote() << value;
    return s;
}

} // namespace json_text
