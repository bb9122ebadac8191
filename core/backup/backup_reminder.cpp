/*
 * Decides whether a backup reminder is due: backup_reminder_due asks days_since_backup for the
 * last backup's age, and a negative answer sends it to the company's own age instead.
 */
#include "core/backup/backup_reminder.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace backup_reminder {

int reminder_threshold_days(const QJsonValue& stored)
{
    if (stored.isDouble()) {
        const double d = stored.toDouble();
        // The range is tested before the cast, because converting a double that int cannot hold is
        // undefined. 14.0 gives 14, while 7.5 gives the default.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e9)
            return int(d);
        return DEFAULT_REMINDER_DAYS;
    }
    if (stored.isString()) {
        bool ok = false;
        const int n = stored.toString().trimmed().toInt(&ok);
        return ok ? n : DEFAULT_REMINDER_DAYS;
    }
    return DEFAULT_REMINDER_DAYS;
}

int days_since_backup(const QString& last_backup_timestamp, const QDate& today)
{
    const QString text = last_backup_timestamp.trimmed();
    if (text.isEmpty())
        return -1;
    QDate date;
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A stamp with a zone is moved to local time before its date is taken: 23:30 UTC is already
    // the next day two hours further east.
    if (dt.isValid())
        date = dt.toLocalTime().date();
    else
        date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return -1;
    // A stamp dated after today (a clock set back) counts as today.
    return std::max(0, int(date.daysTo(today)));
}

bool backup_reminder_due(const QString& last_backup_timestamp, int threshold_days, const QDate& today,
                         const std::optional<QDate>& company_made)
{
    // Tested first, since a backup of any age would meet a threshold of 0.
    if (threshold_days == 0)
        return false;
    const int days = days_since_backup(last_backup_timestamp, today);
    if (days >= 0)
        return days >= threshold_days;
    // Never backed up: counted from the day the company was made.
    return !company_made || !company_made->isValid() || company_made->daysTo(today) >= threshold_days;
}

} // namespace backup_reminder
