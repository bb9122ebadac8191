#include "core/statements/statement_values.h"

#include "core/platform/number_reader.h"

#include <QDate>
#include <QRegularExpression>
#include <QVector>

#include <cmath>

namespace statements {

namespace {

enum class Part { Year4, Year2, Month, Day, MonthAbbr, MonthName };

struct DateFormat {
    QRegularExpression re;
    QVector<Part> parts;
};

// A format's directives become capture groups; a blank matches any run of
// white space and every other character itself.
DateFormat compile(const QString& format)
{
    DateFormat f;
    QString pattern = QStringLiteral("^");
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar d = format.at(++i);
            struct Directive {
                char16_t code;
                const char* group;
                Part part;
            };
            static const Directive directives[] = {
                {u'Y', "(\\d{4})", Part::Year4},     {u'y', "(\\d{2})", Part::Year2},
                {u'm', "(\\d{1,2})", Part::Month},   {u'd', "(\\d{1,2})", Part::Day},
                {u'b', "([A-Za-z]{3})", Part::MonthAbbr}, {u'B', "([A-Za-z]+)", Part::MonthName},
            };
            for (const Directive& x : directives) {
                if (d == QChar(x.code)) {
                    pattern += QLatin1String(x.group);
                    f.parts.append(x.part);
                }
            }
        } else if (c == u' ') {
            pattern += QStringLiteral("\\s+");
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    pattern += u'$';
    f.re = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    return f;
}

const QVector<DateFormat>& date_formats()
{
    static const QVector<DateFormat> formats = [] {
        const char* texts[] = {"%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y", "%d-%b-%Y", "%d/%m/%y", "%d-%m-%y", "%Y/%m/%d",
                               "%d %b %Y", "%d-%B-%Y", "%d %B %Y", "%m/%d/%Y", "%d.%m.%Y", "%d %m %Y", "%d %b %y",
                               "%d/%b/%Y", "%d/%B/%Y", "%d/%b/%y", "%Y-%b-%d", "%Y/%b/%d"};
        QVector<DateFormat> out;
        for (const char* t : texts)
            out.append(compile(QLatin1String(t)));
        return out;
    }();
    return formats;
}

int month_of(const QString& name, bool full)
{
    static const char* names[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
    const QString lower = name.toLower();
    for (int i = 0; i < 12; ++i) {
        const QString n = QLatin1String(names[i]);
        if (full ? lower == n : lower == n.left(3))
            return i + 1;
    }
    return 0;
}

std::optional<QDate> match(const DateFormat& f, const QString& text)
{
    const QRegularExpressionMatch m = f.re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int y = 0, mo = 0, d = 0;
    for (int i = 0; i < f.parts.size(); ++i) {
        const QString g = m.captured(i + 1);
        switch (f.parts[i]) {
        case Part::Year4: y = g.toInt(); break;
        case Part::Year2: y = g.toInt() + (g.toInt() <= 68 ? 2000 : 1900); break;
        case Part::Month: mo = g.toInt(); break;
        case Part::Day: d = g.toInt(); break;
        case Part::MonthAbbr: mo = month_of(g, false); break;
        case Part::MonthName: mo = month_of(g, true); break;
        }
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || y < 1)
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QString> parse_date(const QString& raw)
{
    const QString whole = raw.trimmed();
    if (whole.isEmpty())
        return std::nullopt;
    QStringList candidates{whole};
    const QString first_line = whole.section(u'\n', 0, 0).trimmed();
    if (first_line != whole)
        candidates.append(first_line);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString token = first_line.split(blanks, Qt::SkipEmptyParts).value(0);
    if (token != first_line)
        candidates.append(token);
    for (const QString& c : candidates) {
        for (const DateFormat& f : date_formats()) {
            if (const auto d = match(f, c))
                return d->toString(Qt::ISODate);
        }
    }
    return std::nullopt;
}

std::optional<double> parse_amount(const QString& raw)
{
    // Markers are read so a marked cell still reads; only parse_marked_amount
    // lets them decide the sign.
    const auto figure = number_reader::read_figure(raw, {.side_word = true, .parentheses = true});
    return figure ? std::optional<double>(figure->value) : std::nullopt;
}

std::optional<double> parse_marked_amount(const QString& raw)
{
    const auto figure = number_reader::read_figure(raw, {.side_word = true, .parentheses = true});
    if (!figure)
        return std::nullopt;
    if (!figure->side.isEmpty())
        return figure->side == u"Dr" ? -std::abs(figure->value) : std::abs(figure->value);
    return figure->signed_value();
}

AmountCell read_amount_cell(const QString& raw, bool marked)
{
    if (number_reader::holds_no_figure(raw))
        return {};
    AmountCell cell;
    cell.value = marked ? parse_marked_amount(raw) : parse_amount(raw);
    cell.unreadable = !cell.value;
    return cell;
}

} // namespace statements
