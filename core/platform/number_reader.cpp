#include "core/platform/number_reader.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace number_reader {

namespace {

// Currency marks a figure may carry before or after it; longer ones first so
// "Rs." is not read as "Rs" and a stray point.
const QStringList& reader_currency_marks()
{
    static const QStringList marks{QStringLiteral("Rs."), QStringLiteral("Rs"),  QStringLiteral("INR"),
                                   QStringLiteral("USD"), QStringLiteral("\u20B9"), QStringLiteral("$")};
    return marks;
}

QString reader_without_currency(QString s)
{
    for (bool changed = true; changed;) {
        changed = false;
        s = s.trimmed();
        for (const QString& mark : reader_currency_marks()) {
            if (s.startsWith(mark, Qt::CaseInsensitive)) {
                s.remove(0, mark.size());
                changed = true;
            } else if (s.endsWith(mark, Qt::CaseInsensitive)) {
                s.chop(mark.size());
                changed = true;
            }
        }
    }
    return s;
}

// Digits of any script at their value, the minus sign as a hyphen.
QString reader_plain_digits(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c.isDigit() && c.digitValue() >= 0)
            out += QChar(u'0' + c.digitValue());
        else if (c == QChar(0x2212))
            out += u'-';
        else
            out += c;
    }
    return out;
}

bool reader_is_minus(QChar c) { return c == u'-'; }

} // namespace

double Figure::signed_value() const
{
    return parenthesised || trailing_minus ? -std::fabs(value) : value;
}

std::optional<Figure> read_figure(const QString& text, const Marks& marks)
{
    QString body = reader_plain_digits(text).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    Figure out;
    if (marks.side_word) {
        static const QRegularExpression side(QStringLiteral("^(.*?[^A-Za-z]|)(dr|cr)\\.?$"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch m = side.match(body); m.hasMatch()) {
            body = m.captured(1);
            out.side = m.captured(2).toLower() == u"dr" ? QStringLiteral("Dr") : QStringLiteral("Cr");
        }
    }
    body = reader_without_currency(body);
    int signs = 0;
    if (marks.parentheses && body.size() >= 2 && body.startsWith(u'(') && body.endsWith(u')')) {
        out.parenthesised = true;
        ++signs;
        body = reader_without_currency(body.mid(1, body.size() - 2));
    }
    if (marks.trailing_minus && !body.isEmpty() && reader_is_minus(body.back())) {
        out.trailing_minus = true;
        ++signs;
        body = reader_without_currency(body.chopped(1));
    }
    bool negative = false;
    if (!body.isEmpty() && (reader_is_minus(body.front()) || body.front() == u'+')) {
        negative = reader_is_minus(body.front());
        ++signs;
        body = reader_without_currency(body.mid(1));
    }
    if (signs > 1)
        return std::nullopt;

    // Whole: plain digits, Western groups of three, or Indian groups of two
    // before the last three; then a fraction; then an exponent.
    static const QRegularExpression figure(QStringLiteral(
        "^(?:(?:\\d{1,3}(?:,\\d{3})+|\\d{1,2}(?:,\\d{2})+,\\d{3}|\\d+)(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!figure.match(body).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double magnitude = QLocale::c().toDouble(body.remove(u','), &ok);
    if (!ok || !std::isfinite(magnitude))
        return std::nullopt;
    out.value = magnitude == 0.0 ? 0.0 : (negative ? -magnitude : magnitude);
    return out;
}

std::optional<double> read_number(const QString& text)
{
    const std::optional<Figure> f = read_figure(text);
    return f ? std::optional<double>(f->value) : std::nullopt;
}

bool holds_no_figure(const QString& text)
{
    for (const QChar c : text)
        if (c.isDigit() || c == QChar(0x221E)) // a digit of any script, or the infinity sign
            return false;
    static const QRegularExpression non_finite(QStringLiteral("^[+\\-\u2212]?\\s*(nan|inf|infinity)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return !non_finite.match(reader_without_currency(text)).hasMatch();
}

} // namespace number_reader
