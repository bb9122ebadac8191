#pragma once
// Reads what a user typed into a date field: "today"-style words, a bare day,
// or day-first dates ("12/5", "12-5-26", "12 may", "15-Aug-2025"). Parts the
// text leaves out come from an anchor date. Pure functions, no widgets.

#include <QDate>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace widgets {

// Lower-case English month words and their numbers; a word must match exactly.
inline constexpr std::array<std::pair<std::string_view, int>, 24> MONTH_LOOKUP = {{
    {"jan", 1},  {"january", 1}, {"feb", 2},  {"february", 2}, {"mar", 3},       {"march", 3},
    {"apr", 4},  {"april", 4},   {"may", 5},  {"jun", 6},      {"june", 6},      {"jul", 7},
    {"july", 7}, {"aug", 8},     {"august", 8}, {"sep", 9},    {"sept", 9},      {"september", 9},
    {"oct", 10}, {"october", 10}, {"nov", 11}, {"november", 11}, {"dec", 12},    {"december", 12},
}};

// The month number of a lower-case month word, or 0.
int month_from_word(QStringView word);

// Two-digit years pivot at 70: 0-69 -> 2000-2069, 70-99 -> 1970-1999;
// 100 and above stay as typed.
int expand_2digit_year(int y);

// The date that text names, or none. The words (t, today, y, tom, ...) count
// from today's local date; the anchor supplies a missing month and year.
std::optional<QDate> parse_smart_date(const QString& text, const QDate& anchor);

// Same, with "today" given by the caller (tests, and callers that already
// read the clock).
std::optional<QDate> parse_smart_date(const QString& text, const QDate& anchor, const QDate& today);

} // namespace widgets
