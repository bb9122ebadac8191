/*
 * Works out financial years from a "MM-DD" start by pure calculation. Other functions get month
 * and day from fy_start_md, so they agree on how a malformed start is read, and fy_for_date chains
 * fy_start_year into fy_label.
 */
#include "core/books/fy.h"

#include "core/platform/errors.h"

#include <QStringList>

#include <optional>

namespace fy {

namespace {

std::optional<int> read_int(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::pair<int, int> fy_start_md(const QString& fy_start)
{
    const std::pair<int, int> fallback{4, 1};
    const QStringList parts = (fy_start.isEmpty() ? DEFAULT : fy_start).split(QLatin1Char('-'));
    if (parts.size() != 2)
        return fallback;
    const auto month = read_int(parts[0]);
    const auto day = read_int(parts[1]);
    // Days stop at 28 so the same month and day exist in every year.
    if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 28)
        return fallback;
    return {*month, *day};
}

int fy_start_year(const QString& fy_start, const QDate& d)
{
    const auto [m, dd] = fy_start_md(fy_start);
    // With a start of 04-01, 31 March 2025 belongs to the year begun in 2024 and 1 April 2025 to
    // that of 2025.
    const bool on_or_after_start = d.month() > m || (d.month() == m && d.day() >= dd);
    return on_or_after_start ? d.year() : d.year() - 1;
}

QString fy_label(const QString& fy_start, int start_year)
{
    if (fy_start_md(fy_start).first == 1)
        return QString::number(start_year);
    // Two digits are kept, so 2025 gives "2025-26" and 1999 gives "1999-00".
    return QString::number(start_year) + QLatin1Char('-') + QString::number(start_year + 1).right(2);
}

std::pair<QString, QString> fy_bounds(const QString& fy_start, int start_year)
{
    const auto [m, dd] = fy_start_md(fy_start);
    const QDate start(start_year, m, dd);
    // Counting back from the next start handles leap years: a 03-01 start in 2023 ends on
    // 2024-02-29.
    const QDate end = QDate(start_year + 1, m, dd).addDays(-1);
    return {start.toString(Qt::ISODate), end.toString(Qt::ISODate)};
}

QString fy_for_date(const QString& fy_start, const QDate& d)
{
    return fy_label(fy_start, fy_start_year(fy_start, d));
}

int start_year_of_label(const QString& label)
{
    const auto year = read_int(label.section(QLatin1Char('-'), 0, 0));
    if (!year)
        throw UserError(QStringLiteral("'%1' is not a financial year label.").arg(label));
    return *year;
}

} // namespace fy
