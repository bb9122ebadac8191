#include "core/statements/statement_values.h"

#include "core/platform/number_reader.h"

#include <QDate>
#include <QVector>

#include <cmath>

namespace statements {

namespace {

enum class Part { Year4, Year2, Month, Day, MonthAbbr, MonthName, Blanks, Literal };

struct DateStep {
    Part part;
    char16_t literal = 0; // Literal: the character itself
};

// A format as steps: each directive one step, a blank any run of white
// space, every other character itself. Every directive is followed by a
// character of another kind (a separator, a blank or the end), so each step
// takes the longest run it can and a match never needs to step back.
using DateFormat = QVector<DateStep>;

DateFormat compile(const QString& format)
{
    DateFormat f;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar d = format.at(++i);
            struct Directive {
                char16_t code;
                Part part;
            };
            static const Directive directives[] = {
                {u'Y', Part::Year4}, {u'y', Part::Year2},     {u'm', Part::Month},
                {u'd', Part::Day},   {u'b', Part::MonthAbbr}, {u'B', Part::MonthName},
            };
            for (const Directive& x : directives) {
                if (d == QChar(x.code))
                    f.append({x.part});
            }
        } else if (c == u' ') {
            f.append({Part::Blanks});
        } else {
            f.append({Part::Literal, c.unicode()});
        }
    }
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

bool date_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool date_letter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// White space as the statement formats mean it: ASCII blanks only.
bool date_blank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int month_of(QStringView name, bool full)
{
    static const char* names[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
    for (int i = 0; i < 12; ++i) {
        const QLatin1String n(names[i]);
        if (full ? name.compare(n, Qt::CaseInsensitive) == 0 : name.compare(n.left(3), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

int date_number(QStringView digits)
{
    int v = 0;
    for (const QChar c : digits)
        v = v * 10 + (c.unicode() - u'0');
    return v;
}

std::optional<QDate> match(const DateFormat& f, QStringView text)
{
    int y = 0, mo = 0, d = 0;
    qsizetype at = 0;
    const qsizetype n = text.size();
    const auto run = [&](bool (*kind)(QChar), qsizetype least, qsizetype most) -> QStringView {
        qsizetype end = at;
        while (end < n && end - at < most && kind(text[end]))
            ++end;
        if (end - at < least)
            return {};
        const QStringView taken = text.mid(at, end - at);
        at = end;
        return taken;
    };
    for (const DateStep& step : f) {
        QStringView g;
        switch (step.part) {
        case Part::Year4: g = run(date_digit, 4, 4); break;
        case Part::Year2: g = run(date_digit, 2, 2); break;
        case Part::Month:
        case Part::Day: g = run(date_digit, 1, 2); break;
        case Part::MonthAbbr: g = run(date_letter, 3, 3); break;
        case Part::MonthName: g = run(date_letter, 1, n); break;
        case Part::Blanks: g = run(date_blank, 1, n); break;
        case Part::Literal:
            if (at < n && text[at] == QChar(step.literal))
                g = text.mid(at++, 1);
            break;
        }
        if (g.isEmpty())
            return std::nullopt;
        switch (step.part) {
        case Part::Year4: y = date_number(g); break;
        case Part::Year2: y = date_number(g) + (date_number(g) <= 68 ? 2000 : 1900); break;
        case Part::Month: mo = date_number(g); break;
        case Part::Day: d = date_number(g); break;
        case Part::MonthAbbr: mo = month_of(g, false); break;
        case Part::MonthName: mo = month_of(g, true); break;
        case Part::Blanks:
        case Part::Literal: break;
        }
    }
    if (at != n)
        return std::nullopt;
    const QDate date(y, mo, d);
    if (!date.isValid() || y < 1)
        return std::nullopt;
    return date;
}

QString iso_text(const QDate& d)
{
    if (d.year() < 1000 || d.year() > 9999)
        return d.toString(Qt::ISODate);
    const int parts[3] = {d.year(), d.month(), d.day()};
    char16_t out[10];
    int at = 0;
    for (int i = 0; i < 3; ++i) {
        const int width = i == 0 ? 4 : 2;
        if (i > 0)
            out[at++] = u'-';
        for (int k = width - 1, v = parts[i]; k >= 0; --k, v /= 10)
            out[at + k] = char16_t(u'0' + v % 10);
        at += width;
    }
    return QString(reinterpret_cast<const QChar*>(out), 10);
}

} // namespace

std::optional<QString> parse_date(const QString& raw)
{
    const QStringView whole = QStringView(raw).trimmed();
    if (whole.isEmpty())
        return std::nullopt;
    QStringView candidates[3] = {whole};
    int count = 1;
    const qsizetype feed = whole.indexOf(u'\n');
    const QStringView first_line = (feed < 0 ? whole : whole.left(feed)).trimmed();
    if (first_line != whole)
        candidates[count++] = first_line;
    // The first line is trimmed, so its first word starts it.
    qsizetype blank = 0;
    while (blank < first_line.size() && !date_blank(first_line[blank]))
        ++blank;
    const QStringView token = first_line.left(blank);
    if (token != first_line)
        candidates[count++] = token;
    for (int i = 0; i < count; ++i) {
        for (const DateFormat& f : date_formats()) {
            if (const auto d = match(f, candidates[i]))
                return iso_text(*d);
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
