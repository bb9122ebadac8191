#include "ui/shell/startup_prompts.h"

#include "core/backup/backup_reminder.h"

namespace startup_prompts {

int days_since_backup(const QString& last_backup_timestamp, const QDate& today)
{
    return backup_reminder::days_since_backup(last_backup_timestamp, today);
}

bool backup_reminder_due(const QString& last_backup_timestamp, int threshold_days, const QDate& today,
                         const std::optional<QDate>& company_made)
{
    return backup_reminder::backup_reminder_due(last_backup_timestamp, threshold_days, today, company_made);
}

QString backup_reminder_text(int days_since)
{
    const QString first = days_since < 0
        ? QStringLiteral("You have never backed up this company.")
        : QStringLiteral("Your last backup was %1 day(s) ago.").arg(days_since);
    return first + QStringLiteral("\n\nWould you like to back up now?");
}

} // namespace startup_prompts
