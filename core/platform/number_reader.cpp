#include "core/platform/number_reader.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <charconv>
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

// After the rupee sign a point is the sign's when the figure after it has
// three digits or more, or a point of its own ("\u20B9.750" as "Rs.750"); with
// one or two digits ("\u20B9.75") it can be rupees or paise.
enum class SignPoint { Decimal, Marks, TwoWays };

SignPoint reader_sign_point(QStringView after_point)
{
    qsizetype digits = 0;
    while (digits < after_point.size() && after_point[digits].isDigit())
        ++digits;
    const QStringView rest = after_point.mid(digits);
    if (digits > 0 && (rest.startsWith(u',') || rest.startsWith(u'.')))
        return SignPoint::Marks;
    if (digits == 0 || !rest.trimmed().isEmpty())
        return SignPoint::Decimal;
    return digits >= 3 ? SignPoint::Marks : SignPoint::TwoWays;
}

QString reader_without_currency(QString s, bool* two_ways = nullptr)
{
    for (bool changed = true; changed;) {
        changed = false;
        s = s.trimmed();
        // One mark at a time, the longest first each time: "Rs.Rs.500" is two
        // marks, never "Rs." and then "Rs" with the second point left over.
        for (const QString& mark : reader_currency_marks()) {
            if (s.startsWith(mark, Qt::CaseInsensitive)) {
                s.remove(0, mark.size());
                // A point after a written mark is the mark's ("INR.500",
                // "Rs..500"), not a decimal point.
                if (mark.front().isLetter()) {
                    while (s.startsWith(u'.'))
                        s.remove(0, 1);
                } else if (mark.front() == QChar(0x20B9) && s.startsWith(u'.')) {
                    const SignPoint point = reader_sign_point(QStringView(s).mid(1));
                    if (point == SignPoint::Marks)
                        s.remove(0, 1);
                    else if (point == SignPoint::TwoWays && two_ways)
                        *two_ways = true;
                }
                changed = true;
                break;
            }
            if (s.endsWith(mark, Qt::CaseInsensitive)) {
                s.chop(mark.size());
                changed = true;
                break;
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

bool reader_is_ascii_blank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool reader_is_ascii_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The integer part of a figure: plain digits, Western groups of three, or
// Indian groups of two before the last three (as the figure pattern below).
bool reader_grouping_holds(QStringView whole)
{
    if (!whole.contains(u','))
        return true; // digits only, checked by the caller
    qsizetype groups = 0, first = 0, last = 0;
    bool middle_twos = true, middle_threes = true;
    for (qsizetype from = 0;;) {
        const qsizetype comma = whole.indexOf(u',', from);
        const qsizetype size = (comma < 0 ? whole.size() : comma) - from;
        if (groups == 0)
            first = size;
        else if (comma >= 0) {
            middle_twos &= size == 2;
            middle_threes &= size == 3;
        }
        last = size;
        ++groups;
        if (comma < 0)
            break;
        from = comma + 1;
    }
    const bool western = first >= 1 && first <= 3 && middle_threes && last == 3;
    const bool indian = groups >= 3 && first >= 1 && first <= 2 && middle_twos && last == 3;
    return western || indian;
}

// The common figure at the speed of its own characters: ASCII blanks around
// an optional leading sign, digits with grouping commas and at most one
// decimal point. Such a text carries no mark, so every reader reads it the
// same way. Anything else (letters, marks, exponents, other scripts, very
// long figures) is left to the full reading below, which gives the same
// answer for these texts, only slower.
enum class QuickFigure { Value, NotANumber, Unsure };

QuickFigure reader_quick_figure(const QString& text, Figure& out)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype begin = 0, end = text.size();
    while (begin < end && reader_is_ascii_blank(p[begin]))
        ++begin;
    while (end > begin && reader_is_ascii_blank(p[end - 1]))
        --end;
    if (begin == end)
        return QuickFigure::Unsure;
    bool negative = false;
    if (p[begin] == u'-' || p[begin] == u'+') {
        negative = p[begin] == u'-';
        ++begin;
    }
    constexpr qsizetype longest = 40;
    if (begin == end || end - begin > longest)
        return QuickFigure::Unsure;
    qsizetype point = -1;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = p[i];
        if (c == u'.') {
            if (point >= 0)
                return QuickFigure::Unsure;
            point = i;
        } else if (c == u',') {
            if (point >= 0)
                return QuickFigure::Unsure;
        } else if (!reader_is_ascii_digit(c)) {
            return QuickFigure::Unsure;
        }
    }
    const QStringView body(p + begin, end - begin);
    const QStringView whole = point < 0 ? body : body.left(point - begin);
    const QStringView fraction = point < 0 ? QStringView() : body.mid(point - begin + 1);
    if (whole.isEmpty() ? fraction.isEmpty() : !reader_grouping_holds(whole))
        return QuickFigure::NotANumber;
    if (whole.startsWith(u',') || whole.endsWith(u','))
        return QuickFigure::NotANumber;
    char digits[longest + 4];
    qsizetype n = 0;
    if (whole.isEmpty())
        digits[n++] = '0';
    for (const QChar c : whole)
        if (c != u',')
            digits[n++] = char(c.unicode());
    if (!fraction.isEmpty()) {
        digits[n++] = '.';
        for (const QChar c : fraction)
            digits[n++] = char(c.unicode());
    }
    double magnitude = 0;
    const auto [at, ec] = std::from_chars(digits, digits + n, magnitude);
    if (ec != std::errc() || at != digits + n || !std::isfinite(magnitude))
        return QuickFigure::Unsure;
    out.value = magnitude == 0.0 ? 0.0 : (negative ? -magnitude : magnitude);
    return QuickFigure::Value;
}

} // namespace

double Figure::signed_value() const
{
    return parenthesised || trailing_minus ? -std::fabs(value) : value;
}

namespace {

std::optional<Figure> reader_figure(const QString& text, const Marks& marks, bool* two_ways)
{
    Figure quick;
    switch (reader_quick_figure(text, quick)) {
    case QuickFigure::Value: return quick;
    case QuickFigure::NotANumber: return std::nullopt;
    case QuickFigure::Unsure: break;
    }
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
    body = reader_without_currency(body, two_ways);
    int signs = 0;
    if (marks.parentheses && body.size() >= 2 && body.startsWith(u'(') && body.endsWith(u')')) {
        out.parenthesised = true;
        ++signs;
        body = reader_without_currency(body.mid(1, body.size() - 2), two_ways);
    }
    if (marks.trailing_minus && !body.isEmpty() && reader_is_minus(body.back())) {
        out.trailing_minus = true;
        ++signs;
        body = reader_without_currency(body.chopped(1), two_ways);
    }
    bool negative = false;
    if (!body.isEmpty() && (reader_is_minus(body.front()) || body.front() == u'+')) {
        negative = reader_is_minus(body.front());
        ++signs;
        body = reader_without_currency(body.mid(1), two_ways);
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

} // namespace

std::optional<Figure> read_figure(const QString& text, const Marks& marks)
{
    bool two_ways = false;
    std::optional<Figure> figure = reader_figure(text, marks, &two_ways);
    if (two_ways)
        return std::nullopt;
    return figure;
}

bool rupees_or_paise(const QString& text)
{
    bool two_ways = false;
    return reader_figure(text, {.side_word = true, .parentheses = true, .trailing_minus = true}, &two_ways)
           && two_ways;
}

std::optional<double> read_number(const QString& text)
{
    const std::optional<Figure> f = read_figure(text);
    return f ? std::optional<double>(f->value) : std::nullopt;
}

bool holds_no_figure(const QString& text)
{
    bool has_n = false;
    for (const QChar c : text) {
        if (c.isDigit() || c == QChar(0x221E)) // a digit of any script, or the infinity sign
            return false;
        has_n |= c == u'n' || c == u'N';
    }
    // Every word below holds an n; most empty cells hold none.
    if (!has_n)
        return true;
    static const QRegularExpression non_finite(QStringLiteral("^[+\\-\u2212]?\\s*(nan|inf|infinity)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return !non_finite.match(reader_without_currency(text)).hasMatch();
}

} // namespace number_reader
