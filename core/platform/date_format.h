#pragma once
// The one rule by which dates are shown on screen: the stored display format,
// used directly by date editors (qt_format) and for stored ISO dates in table
// cells (format_iso).

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <utility>

namespace date_format {

inline constexpr const char* PREF_KEY = "date_display_format";
inline constexpr const char* DEFAULT = "dd-MMM-yyyy";

// (stored format, label on the settings page), in the order shown there.
inline constexpr std::array<std::pair<const char*, const char*>, 3> OPTIONS = {{
    {"dd-MMM-yyyy", "13-Jun-2026   (day-month-year)"},
    {"dd/MM/yyyy", "13/06/2026   (day/month/year)"},
    {"yyyy-MM-dd", "2026-06-13   (ISO, year-month-day)"},
}};

// The stored format when it is one of OPTIONS, else DEFAULT. Never throws.
QString qt_format();
// Stores fmt when it is one of OPTIONS (exactly); anything else is ignored.
// Never throws.
void set_format(const QString& fmt);
// Display text of a stored ISO date or date-time ("2026-06-13",
// "2026-06-13T10:30:00", "2026-06-13 10:30:00"); anything that is not such a
// date comes back trimmed, unchanged otherwise. Null or empty gives "".
QString format_iso(const QString& value);

// Time stamps are stored in UTC and shown in local time; every screen shows
// them through these.
// A stored UTC stamp ("2026-06-13 04:30:00", also with "T", fractional
// seconds, a trailing "Z" or another offset) as local time in the form
// "2026-06-13 10:00:00"; anything else comes back unchanged.
QString local_time_text(const QString& utc_stamp);
// A moment as local time, "2026-06-13 10:00:00"; "" for an invalid one.
QString local_time_text(const QDateTime& moment);
// The local calendar date of a stored UTC stamp, ISO ("2026-06-14" for
// "2026-06-13 20:00:00" in India). A plain date comes back as it is, since it
// is a calendar date already; anything else comes back unchanged.
QString local_date_text(const QString& utc_stamp);
// Today's local calendar date: the "today" of business rules and screens.
QDate local_today();
// Puts another day in place of today's for the whole process, on every
// thread (tests only); an invalid date puts the calendar back.
void set_today_for_tests(const QDate& day);
// The stored (UTC) stamp of this moment, as the database's datetime('now')
// writes it; on a day set for tests, the start of that day.
QString utc_now_stamp();
// The stored (UTC) stamp at which a local calendar day starts, for comparing
// with stored stamps.
QString utc_stamp_of_local_day(const QDate& day);

} // namespace date_format
