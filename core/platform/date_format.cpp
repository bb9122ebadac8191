#include "core/platform/date_format.h"

#include "core/platform/user_prefs.h"

#include <QDateTime>
#include <QJsonValue>

#include <atomic>

namespace date_format {
namespace {

// English abbreviations whatever the locale, as the settings samples show.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Index into OPTIONS of the format in effect.
int current_index()
{
    try {
        const QJsonValue v = prefs().get(QString::fromLatin1(PREF_KEY));
        if (v.isString()) {
            const QString s = v.toString();
            for (int i = 0; i < int(OPTIONS.size()); ++i)
                if (s == QLatin1String(OPTIONS[i].first))
                    return i;
        }
    } catch (...) {
        // The store could not be created; dates still need showing.
    }
    return 0;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads 1..max_digits ASCII digits at pos.
bool read_number(QStringView s, qsizetype& pos, int min_digits, int max_digits, int& out)
{
    int value = 0;
    int digits = 0;
    while (pos < s.size() && digits < max_digits && is_digit(s[pos])) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    out = value;
    return digits >= min_digits;
}

// Strictly yyyy-M-d (month and day of one or two digits), nothing after.
bool parse_date(QStringView s, int& y, int& m, int& d)
{
    qsizetype pos = 0;
    if (!read_number(s, pos, 4, 4, y) || pos >= s.size() || s[pos] != u'-')
        return false;
    ++pos;
    if (!read_number(s, pos, 1, 2, m) || pos >= s.size() || s[pos] != u'-')
        return false;
    ++pos;
    if (!read_number(s, pos, 1, 2, d) || pos != s.size())
        return false;
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

void put2(char*& p, int v)
{
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
}

void put4(char*& p, int v)
{
    put2(p, v / 100);
    put2(p, v % 100);
}

} // namespace

QString qt_format() { return QString::fromLatin1(OPTIONS[current_index()].first); }

void set_format(const QString& fmt)
{
    for (const auto& [format, label] : OPTIONS) {
        if (fmt == QLatin1String(format)) {
            try {
                prefs().set(QString::fromLatin1(PREF_KEY), fmt);
            } catch (...) {
                // The choice is cosmetic; a store that cannot be written must not break the caller.
            }
            return;
        }
    }
}

QString format_iso(const QString& value)
{
    if (value.isEmpty())
        return QString();
    const QString trimmed = value.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed[end] != u'T' && trimmed[end] != u' ')
        ++end;
    int y = 0, m = 0, d = 0;
    if (!parse_date(QStringView(trimmed).left(end), y, m, d))
        return trimmed;

    char buf[12];
    char* p = buf;
    switch (current_index()) {
    case 1: // dd/MM/yyyy
        put2(p, d);
        *p++ = '/';
        put2(p, m);
        *p++ = '/';
        put4(p, y);
        break;
    case 2: // yyyy-MM-dd
        put4(p, y);
        *p++ = '-';
        put2(p, m);
        *p++ = '-';
        put2(p, d);
        break;
    default: // dd-MMM-yyyy
        put2(p, d);
        *p++ = '-';
        for (const char* c = kMonths[m - 1]; *c; ++c)
            *p++ = *c;
        *p++ = '-';
        put4(p, y);
        break;
    }
    return QString::fromLatin1(buf, p - buf);
}

namespace {
const QString STAMP_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A stored UTC stamp as a moment; invalid for anything else.
QDateTime utc_moment(const QString& utc_stamp)
{
    const QString trimmed = utc_stamp.trimmed();
    // A stamp that names its zone ("Z", "+05:30") is read as it says.
    const QDateTime zoned = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (zoned.isValid() && zoned.timeSpec() != Qt::LocalTime)
        return zoned;
    QString s = trimmed;
    s.replace(u'T', u' ');
    // Fractional seconds are dropped, as the text shows whole seconds.
    if (const qsizetype dot = s.indexOf(u'.'); dot == 19)
        s.truncate(dot);
    QDateTime t = QDateTime::fromString(s, STAMP_FORMAT);
    if (!t.isValid())
        t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (t.isValid())
        t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

QString local_time_text(const QString& utc_stamp)
{
    const QDateTime t = utc_moment(utc_stamp);
    return t.isValid() ? local_time_text(t) : utc_stamp;
}

QString local_time_text(const QDateTime& moment)
{
    return moment.isValid() ? moment.toLocalTime().toString(STAMP_FORMAT) : QString();
}

QString local_date_text(const QString& utc_stamp)
{
    const QDateTime t = utc_moment(utc_stamp);
    return t.isValid() ? t.toLocalTime().date().toString(Qt::ISODate) : utc_stamp;
}

namespace {

// The Julian day set for tests; 0 while the calendar's own is in use.
std::atomic<qint64> today_for_tests{0};

} // namespace

QDate local_today()
{
    const qint64 set = today_for_tests.load(std::memory_order_acquire);
    return set ? QDate::fromJulianDay(set) : QDate::currentDate();
}

void set_today_for_tests(const QDate& day)
{
    today_for_tests.store(day.isValid() ? day.toJulianDay() : 0, std::memory_order_release);
}

QString utc_now_stamp()
{
    const qint64 set = today_for_tests.load(std::memory_order_acquire);
    return set ? utc_stamp_of_local_day(QDate::fromJulianDay(set))
               : QDateTime::currentDateTimeUtc().toString(STAMP_FORMAT);
}

QString utc_stamp_of_local_day(const QDate& day)
{
    return day.startOfDay().toUTC().toString(STAMP_FORMAT);
}

} // namespace date_format
