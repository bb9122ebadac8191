/*
 * Looks up and words the rows of the Schedule C line table, and keeps a company's mileage log in
 * the database. The table functions read a constant array and need no session. The log's methods
 * put the session's company id into every statement, so one company's trips stay apart from
 * another's. The two that write check the permission first, before they open a transaction.
 */
#include "core/reports/schedule_c.h"

#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QDate>
#include <QHash>

#include <cmath>

namespace schedule_c {

const ScheduleCLineDef* find_line(const QString& code)
{
    // Built once, on the first call. The pointers lead into the constant array, so they stay valid
    // for the whole run and callers must not delete them. Matching is case-sensitive: "travel" is
    // found, "Travel" is not.
    static const QHash<QString, const ScheduleCLineDef*> index = [] {
        QHash<QString, const ScheduleCLineDef*> out;
        for (const ScheduleCLineDef& row : SCHEDULE_C_LINES)
            out.insert(QString::fromLatin1(row.code), &row);
        return out;
    }();
    return index.value(code, nullptr);
}

QString line_label(const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("Uncategorised");
    const ScheduleCLineDef* row = find_line(code);
    return row ? QString::fromUtf8(row->label) : code;
}

// The code comes first, for storing, and the text second, for display. There is no entry for an
// untagged ledger.
QVector<std::pair<QString, QString>> line_choices()
{
    QVector<std::pair<QString, QString>> out;
    out.reserve(int(SCHEDULE_C_LINES.size()));
    for (const ScheduleCLineDef& row : SCHEDULE_C_LINES)
        out.append({QString::fromLatin1(row.code), QStringLiteral("line ") + QString::fromLatin1(row.line)
                                                       + QStringLiteral(" \u2014 ") + QString::fromUtf8(row.label)});
    return out;
}

} // namespace schedule_c

qint64 MileageLog::add(const QString& trip_date, double miles, const QString& purpose, const QString& vehicle) const
{
    require_permission(session_.actor, QStringLiteral("edit_accounts"), QStringLiteral("add trips to the mileage log"));
    // The length test is needed because Qt's ISO parser can accept text after the date, such as a
    // time. An impossible day like 2025-02-30 fails isValid. Fixed-width dates also sort by day as
    // text, which the BETWEEN and ORDER BY below rely on.
    if (trip_date.size() != 10 || !QDate::fromString(trip_date, Qt::ISODate).isValid())
        throw UserError(QStringLiteral("'%1' is not a valid trip date (YYYY-MM-DD).").arg(trip_date));
    require_finite(miles, QStringLiteral("Miles"));
    if (!(miles > 0))
        throw UserError(QStringLiteral("Miles must be more than zero."));
    Transaction tx(session_.db);
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO mileage_log (company_id, trip_date, miles, purpose, vehicle) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {session_.company_id, trip_date, miles, purpose, vehicle})
            .lastrowid();
    tx.commit();
    return id;
}

QVector<MileageEntry> MileageLog::entries(const QString& from_date, const QString& to_date) const
{
    QVector<MileageEntry> out;
    // MileageEntry is filled by position, so the SELECT columns must keep the order of its fields.
    for (const Row& r : session_.db
                            .execute(QStringLiteral("SELECT id, trip_date, miles, purpose, vehicle FROM mileage_log "
                                                    "WHERE company_id = ? AND trip_date BETWEEN ? AND ? "
                                                    "ORDER BY trip_date, id"),
                                     {session_.company_id, from_date, to_date})
                            .rows())
        out.append({r[0].toLongLong(), r[1].toString(), r[2].toDouble(), r[3].toString(), r[4].toString()});
    return out;
}

double MileageLog::total_miles(const QString& from_date, const QString& to_date) const
{
    const double sum = session_.db
                           .execute(QStringLiteral("SELECT COALESCE(SUM(miles), 0) FROM mileage_log "
                                                   "WHERE company_id = ? AND trip_date BETWEEN ? AND ?"),
                                    {session_.company_id, from_date, to_date})
                           .scalar()
                           .toDouble();
    // Rounds the sum, not the trips: two of 10.04 miles give 20.08, so 20.1. With no trips
    // COALESCE makes the sum 0.
    return std::round(sum * 10.0) / 10.0;
}

void MileageLog::remove(qint64 entry_id) const
{
    require_permission(session_.actor, QStringLiteral("edit_accounts"),
                       QStringLiteral("delete trips from the mileage log"));
    Transaction tx(session_.db);
    // The number of deleted rows is not looked at, so the caller gets no sign of whether a trip
    // was removed.
    tx.execute(QStringLiteral("DELETE FROM mileage_log WHERE id = ? AND company_id = ?"),
               {entry_id, session_.company_id});
    tx.commit();
}
