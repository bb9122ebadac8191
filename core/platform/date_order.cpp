/*
 * Reads date text under a day-first and a month-first reading, and settles which of the two holds
 * for a whole column. Format strings are compiled once into steps; match runs a text through one
 * such format, and read_in tries the formats on ever shorter pieces of the text until one fits. A
 * caller reads every cell first and passes the results to decide, which weighs the one-way cells,
 * then the row order, then the country given. The row direction it accepts can come from
 * oldest_first, which works on balances alone. The decision then feeds order_note, which words it
 * for the user.
 */
#include "core/platform/date_order.h"

#include <QDate>
#include <QLocale>

#include <array>
#include <cmath>
#include <cstdlib>

namespace date_order {

namespace {

// Blanks and Literal only check the text, while the other parts also give match a number.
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

// "%d-%b-%y" becomes Day, '-', MonthAbbr, '-', Year2. A code missing from the table adds no step,
// and a % that ends the format stays a literal. Two blanks side by side would make a format that
// cannot match, since the first Blanks step takes the whole run.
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

// The formats of each order, tried in turn. Both lists hold the formats that
// name the month or put the year first; the numeric day-and-month formats
// stand in the order's own way round.
const QVector<DateFormat>& date_formats(Order order)
{
    // Built on the first call and only read afterwards; the language makes this initialisation
    // happen once even with several threads.
    static const std::array<QVector<DateFormat>, 2> lists = [] {
        // A month name with a two-digit year ("23-Jan-15", as banks write
        // it) takes the century by the usual window: 00-68 this one.
        const char* day_first[] = {"%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y", "%d-%b-%Y", "%d/%m/%y", "%d-%m-%y", "%Y/%m/%d",
                                   "%d %b %Y", "%d-%B-%Y", "%d %B %Y", "%d.%m.%Y", "%d %m %Y", "%d %b %y", "%d/%b/%Y",
                                   "%d/%B/%Y", "%d/%b/%y", "%Y-%b-%d", "%Y/%b/%d", "%d-%b-%y", "%d-%B-%y", "%d %B %y",
                                   "%d/%B/%y"};
        QVector<DateFormat> out[2];
        for (const char* t : day_first) {
            const QString text = QLatin1String(t);
            out[0].append(compile(text));
            // The same format month first where it spells both as numbers.
            QString swapped = text;
            // Both positions are found before either replacement, and stay right because each
            // directive is two characters long. "%d/%m/%Y" becomes "%m/%d/%Y"; "%Y-%m-%d" has its
            // month first already and "%d-%b-%Y" has no %m, so both go into the second list as
            // they are.
            const qsizetype d = swapped.indexOf(QLatin1String("%d")), mo = swapped.indexOf(QLatin1String("%m"));
            if (d >= 0 && mo > d) {
                swapped.replace(d, 2, QLatin1String("%m"));
                swapped.replace(mo, 2, QLatin1String("%d"));
            }
            out[1].append(compile(swapped));
        }
        return std::array<QVector<DateFormat>, 2>{out[0], out[1]};
    }();
    return lists[order == Order::DayFirst ? 0 : 1];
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

// Returns 0 for an unknown name, which match then refuses as an invalid date. The name must fit
// exactly apart from case: "Sep" passes as an abbreviation and "September" as a full name, but
// "Sept" as neither.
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

// Expects digits only; match passes four at most, so the value cannot overflow.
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
    // Takes the longest run of one kind, up to `most` characters. With fewer than `least` it
    // returns an empty view and leaves `at` where it was.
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
        // Each step must take at least one character, so an empty view can stand for failure.
        if (g.isEmpty())
            return std::nullopt;
        switch (step.part) {
        case Part::Year4: y = date_number(g); break;
        // 68 gives 2068 and 69 gives 1969.
        case Part::Year2: y = date_number(g) + (date_number(g) <= 68 ? 2000 : 1900); break;
        case Part::Month: mo = date_number(g); break;
        case Part::Day: d = date_number(g); break;
        case Part::MonthAbbr: mo = month_of(g, false); break;
        case Part::MonthName: mo = month_of(g, true); break;
        case Part::Blanks:
        case Part::Literal: break;
        }
    }
    // Text left over refuses the format. "%d/%m/%y" would otherwise read "13/04/2024" as the year
    // 20 and drop the last "24".
    if (at != n)
        return std::nullopt;
    const QDate date(y, mo, d);
    // The calendar check is what separates the orders: "13/04/2024" read month first gives month
    // 13 and fails here, as does 31 April.
    if (!date.isValid() || y < 1)
        return std::nullopt;
    return date;
}

// Four-digit years give a fixed width with the largest unit first, so in_date_order can compare
// the results as plain strings.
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
        // Filled from the last digit back, which also writes the leading zero: 4 in width 2 gives
        // '4', then '0'.
        for (int k = width - 1, v = parts[i]; k >= 0; --k, v /= 10)
            out[at + k] = char16_t(u'0' + v % 10);
        at += width;
    }
    return QString(reinterpret_cast<const QChar*>(out), 10);
}

// The date a text reads as in one order: the whole text, its first line,
// then that line's first word.
std::optional<QString> read_in(QStringView whole, Order order)
{
    // Expects text already trimmed, as both callers pass it; the first line then cannot be empty,
    // and the comparisons below keep the same piece from being tried twice.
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
    // The piece is the outer loop, so a longer piece that fits any format wins over a shorter one.
    // "13/04/2024 10:30" fits none as a whole, and its first word then gives 2024-04-13.
    for (int i = 0; i < count; ++i) {
        for (const DateFormat& f : date_formats(order)) {
            if (const auto d = match(f, candidates[i]))
                return iso_text(*d);
        }
    }
    return std::nullopt;
}

Order other(Order o)
{
    return o == Order::DayFirst ? Order::MonthFirst : Order::DayFirst;
}

// Whether the column's dates in this order run one way: up, down, or either
// when `oldest_first` does not say.
bool in_date_order(const QVector<Readings>& column, Order order, std::optional<bool> oldest_first)
{
    // Equal neighbours keep both flags, so a column with fewer than two dates in this order passes
    // whatever direction is asked for.
    bool up = true, down = true;
    std::optional<QString> last;
    for (const Readings& r : column) {
        const std::optional<QString> d = r.in(order);
        // Skipped cells leave `last` alone, so the next date is compared with the nearest earlier
        // one that reads.
        if (!d)
            continue;
        if (last) {
            up = up && *last <= *d;
            down = down && *last >= *d;
        }
        last = d;
    }
    if (oldest_first)
        return *oldest_first ? up : down;
    return up || down;
}

} // namespace

Readings read(const QString& raw)
{
    Readings r;
    const QStringView whole = QStringView(raw).trimmed();
    r.text = whole.toString();
    r.day_first = read_in(whole, Order::DayFirst);
    r.month_first = read_in(whole, Order::MonthFirst);
    return r;
}

// "04/13/2024" fails day first, as there is no month 13, and falls back to 13 April; "03/04/2016"
// reads both ways, so the preference decides.
std::optional<QString> read_date(const QString& raw, Order preferred)
{
    const QStringView whole = QStringView(raw).trimmed();
    if (auto d = read_in(whole, preferred))
        return d;
    return read_in(whole, other(preferred));
}

ColumnOrder decide(const QVector<Readings>& column, std::optional<bool> oldest_first, Order country)
{
    int only_day = 0, only_month = 0;
    ColumnOrder out;
    for (const Readings& r : column) {
        // A cell that reads in neither order counts for nothing. The example is noted whichever
        // rule later decides.
        if (r.day_first && !r.month_first)
            ++only_day;
        else if (r.month_first && !r.day_first)
            ++only_month;
        else if (!out.example.two_ways() && r.two_ways())
            out.example = r;
    }
    // The majority wins: three day-only cells against one month-only cell give day first, and that
    // one cell then has no reading in the chosen order.
    if (only_day != only_month) {
        out.order = only_day > only_month ? Order::DayFirst : Order::MonthFirst;
        out.basis = Basis::Cells;
        return out;
    }
    // The counts are equal here, so testing one for zero covers both. No cell changes with the
    // order, so the country is taken but the basis stays Cells, which keeps order_note silent.
    if (!out.example.two_ways() && only_day == 0) {
        out.order = country;
        out.basis = Basis::Cells;
        return out;
    }
    // Row order settles it only when exactly one order fits. "03/04/2016", "10/04/2016",
    // "02/05/2016" rise day first, but month first they go March, October, February, so day first
    // wins.
    const bool day = in_date_order(column, Order::DayFirst, oldest_first);
    const bool month = in_date_order(column, Order::MonthFirst, oldest_first);
    if (day != month) {
        out.order = day ? Order::DayFirst : Order::MonthFirst;
        out.basis = Basis::RowOrder;
        return out;
    }
    out.order = country;
    out.basis = Basis::Country;
    return out;
}

std::optional<bool> oldest_first(const QVector<BalanceStep>& rows)
{
    // Whole cents make the equality tests below exact, where sums of doubles would not be.
    const auto cents = [](double v) { return std::llround(v * 100); };
    int older = 0, newer = 0;
    const BalanceStep* last = nullptr;
    for (const BalanceStep& row : rows) {
        if (!row.balance)
            continue;
        if (last) {
            const qint64 moved = std::llabs(cents(*row.balance) - cents(*last->balance));
            // Balances 100 then 70 move by 30: a later row of 30 votes for oldest first, an
            // earlier row of 30 for newest first. When both amounts are 30 the pair tells nothing.
            const bool by_later = moved == cents(row.amount), by_earlier = moved == cents(last->amount);
            if (by_later && !by_earlier)
                ++older;
            else if (by_earlier && !by_later)
                ++newer;
        }
        last = &row;
    }
    // A tie, including no votes at all, gives no answer.
    if (older == newer)
        return std::nullopt;
    return older > newer;
}

Order of_format(const QString& strftime_format)
{
    const qsizetype d = strftime_format.indexOf(QLatin1String("%d")), m = strftime_format.indexOf(QLatin1String("%m"));
    return m >= 0 && d > m ? Order::MonthFirst : Order::DayFirst;
}

QString order_words(Order order)
{
    return order == Order::DayFirst ? QStringLiteral("day first") : QStringLiteral("month first");
}

// The C locale keeps the month name English whatever the user's settings; text that is not an ISO
// date comes back unchanged.
QString long_date(const QString& iso)
{
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    return d.isValid() ? QLocale::c().toString(d, QStringLiteral("d MMMM yyyy")) : iso;
}

QString order_note(const ColumnOrder& order)
{
    // Dates that settle their own order need no word.
    if (!order.example.two_ways() || order.basis == Basis::Cells)
        return {};
    QString why;
    switch (order.basis) {
    case Basis::Cells: break;
    case Basis::RowOrder: why = QStringLiteral("as the order of the rows shows"); break;
    case Basis::Country:
        why = QStringLiteral("as the company's country writes them; the file does not settle it");
        break;
    case Basis::Chosen: why = QStringLiteral("as chosen at the import"); break;
    }
    // The reading can be dereferenced because two_ways held above, so both orders have a date.
    // Passing the four texts in one arg call keeps a % inside the cell text from being taken for a
    // placeholder.
    return QStringLiteral("Dates were read %1 (\"%2\" as %3), %4.")
        .arg(order_words(order.order), order.example.text.left(40), long_date(*order.example.in(order.order)), why);
}

} // namespace date_order
