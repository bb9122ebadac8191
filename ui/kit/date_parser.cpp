#include "ui/kit/date_parser.h"

#include "core/platform/date_format.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace widgets {
namespace {

bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

bool is_separator(QChar c) { return c == u'.' || c == u'/' || c == u'-' || c.isSpace(); }

// The value of an all-digit token; none when it holds anything else or is too
// large for any part of a date.
std::optional<int> read_number(QStringView token)
{
    if (token.isEmpty())
        return std::nullopt;
    long long value = 0;
    for (QChar c : token) {
        if (!is_ascii_digit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    return int(value);
}

std::optional<QDate> make_date(int year, int month, int day)
{
    if (month < 1 || month > 12)
        return std::nullopt;
    const QDate first(year, month, 1);
    if (!first.isValid() || day < 1 || day > first.daysInMonth())
        return std::nullopt;
    return QDate(year, month, day);
}

} // namespace

int month_from_word(QStringView word)
{
    for (const auto& [key, month] : MONTH_LOOKUP)
        if (word == QLatin1StringView(key.data(), qsizetype(key.size())))
            return month;
    return 0;
}

int expand_2digit_year(int y)
{
    if (y >= 100)
        return y;
    return y < 70 ? 2000 + y : 1900 + y;
}

std::optional<QDate> parse_smart_date(const QString& text, const QDate& anchor)
{
    return parse_smart_date(text, anchor, date_format::local_today());
}

std::optional<QDate> parse_smart_date(const QString& text, const QDate& anchor, const QDate& today)
{
    const QString s = text.trimmed().toLower();
    if (s.isEmpty())
        return std::nullopt;

    if (s == u"t" || s == u"today" || s == u"." || s == u"now")
        return today;
    if (s == u"y" || s == u"yest" || s == u"yesterday")
        return today.addDays(-1);
    if (s == u"tom" || s == u"tomorrow")
        return today.addDays(1);

    // A bare day number in the anchor's month; never clamped to the month's end.
    if (std::all_of(s.begin(), s.end(), is_ascii_digit)) {
        const std::optional<int> day = read_number(s);
        if (!day || *day < 1 || *day > 31 || !anchor.isValid())
            return std::nullopt;
        return make_date(anchor.year(), anchor.month(), *day);
    }

    // Any run of separators splits tokens; a text of separators alone gives
    // no token and so no date.
    std::vector<QStringView> tokens;
    const QStringView view(s);
    qsizetype i = 0;
    while (i < view.size()) {
        while (i < view.size() && is_separator(view[i]))
            ++i;
        const qsizetype start = i;
        while (i < view.size() && !is_separator(view[i]))
            ++i;
        if (i > start)
            tokens.push_back(view.mid(start, i - start));
    }

    int month_word = 0;
    std::vector<int> numbers;
    for (QStringView token : tokens) {
        if (month_word == 0) {
            if (const int m = month_from_word(token)) {
                month_word = m;
                continue;
            }
        }
        const std::optional<int> n = read_number(token);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }

    const bool anchored_year_needed = (month_word && numbers.size() == 1) || (!month_word && numbers.size() == 2);
    if (anchored_year_needed && !anchor.isValid())
        return std::nullopt;

    if (month_word) {
        if (numbers.size() == 1)
            return make_date(anchor.year(), month_word, numbers[0]);
        if (numbers.size() == 2)
            return make_date(expand_2digit_year(numbers[1]), month_word, numbers[0]);
        return std::nullopt;
    }
    if (numbers.size() == 2)
        return make_date(anchor.year(), numbers[1], numbers[0]);
    if (numbers.size() == 3)
        return make_date(expand_2digit_year(numbers[2]), numbers[1], numbers[0]);
    return std::nullopt;
}

} // namespace widgets
