#pragma once
// Financial-year arithmetic. Every function takes the company's FY start
// ("MM-DD") explicitly, so no FY is hidden in global state. A start that is not
// a month 1-12 with a day 1-28 stands for 1 April; these functions never fail
// on it.

#include <QDate>
#include <QString>

#include <utility>

namespace fy {

// The start used when a company has none.
inline const QString DEFAULT = QStringLiteral("04-01");

// (month, day) of an FY start. Blanks and leading zeros are accepted ("4-1",
// " 04-01"); anything else (days 29-31 included) gives (4, 1).
std::pair<int, int> fy_start_md(const QString& fy_start);

// The calendar year in which the FY holding `d` begins.
int fy_start_year(const QString& fy_start, const QDate& d);

// "2025-26", or "2025" for a January start.
QString fy_label(const QString& fy_start, int start_year);

// First and last day ("YYYY-MM-DD", both inclusive) of the FY beginning in
// `start_year`.
std::pair<QString, QString> fy_bounds(const QString& fy_start, int start_year);

// The label of the FY holding `d`.
QString fy_for_date(const QString& fy_start, const QDate& d);

// The start year read back from a label ("2025-26" and "2025" give 2025).
// Throws UserError when the part before the first "-" is not an integer.
int start_year_of_label(const QString& label);

} // namespace fy
