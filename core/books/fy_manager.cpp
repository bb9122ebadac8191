/*
 * Applies the fy arithmetic to a stored company: each function reads the company's year start
 * through company_fy_start and compares dates with the `today` it is given. Only
 * ensure_current_and_next writes, adding year rows.
 */
#include "core/books/fy_manager.h"

#include "core/platform/database.h"
#include "core/books/fy.h"

namespace fy_manager {

QString company_fy_start(const Database& db, qint64 company_id)
{
    const QVariant stored =
        db.execute(QStringLiteral("SELECT fy_start FROM companies WHERE id=?"), {company_id}).scalar();
    // A null or an empty start falls back to the default, so callers always get a non-empty text.
    const QString text = stored.isNull() ? QString() : stored.toString();
    return text.isEmpty() ? fy::DEFAULT : text;
}

QDate current_fy_start(const Database& db, qint64 company_id, const QDate& today)
{
    const QString fy_start = company_fy_start(db, company_id);
    return QDate::fromString(fy::fy_bounds(fy_start, fy::fy_start_year(fy_start, today)).first, Qt::ISODate);
}

QString earlier_year_note(const Database& db, qint64 company_id, const QDate& date, const QDate& today)
{
    if (!date.isValid())
        return {};
    const QString fy_start = company_fy_start(db, company_id);
    const int year = fy::fy_start_year(fy_start, date);
    const int current = fy::fy_start_year(fy_start, today);
    // Years are compared, not dates: an earlier day in the current year needs no note, nor does a
    // future year.
    if (year >= current)
        return {};
    return QStringLiteral("Dated %1: this posts into FY %2, an earlier financial year than the current one (%3).")
        .arg(date_format::format_iso(date.toString(Qt::ISODate)), fy::fy_label(fy_start, year),
             fy::fy_label(fy_start, current));
}

void ensure_current_and_next(const Database& db, qint64 company_id, const QDate& today)
{
    // OR IGNORE skips a row that would break a uniqueness constraint instead of failing the call.
    static const QString insert = QStringLiteral(
        "INSERT OR IGNORE INTO financial_years (company_id, fy, start_date, end_date) VALUES (?,?,?,?)");

    const QString fy_start = company_fy_start(db, company_id);
    const int year = fy::fy_start_year(fy_start, today);
    const auto [start, end] = fy::fy_bounds(fy_start, year);

    Transaction tx(db);
    tx.execute(insert, {company_id, fy::fy_label(fy_start, year), start, end});
    // Open next year's books once the current year is in its last 60 days.
    if (today.daysTo(QDate::fromString(end, Qt::ISODate)) <= 60) {
        // For a year ending 31 March 2026 this first runs on 30 January, exactly 60 days before.
        const auto [next_start, next_end] = fy::fy_bounds(fy_start, year + 1);
        tx.execute(insert, {company_id, fy::fy_label(fy_start, year + 1), next_start, next_end});
    }
    tx.commit();
}

} // namespace fy_manager
