#pragma once
// The one rule for when a company's backup is due, shared by the backup
// manager and the main window's start-up reminder.

#include <QDate>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace backup_reminder {

inline constexpr const char* REMINDER_DAYS_KEY = "backup_reminder_days";
inline constexpr int DEFAULT_REMINDER_DAYS = 7;

// The stored threshold as a whole number of days; 7 when absent or when the
// value cannot be taken as a whole number.
int reminder_threshold_days(const QJsonValue& stored);

// Whole calendar days from the date of the newest logged backup to today;
// -1 when there is none (empty text) or its time stamp cannot be read.
int days_since_backup(const QString& last_backup_timestamp, const QDate& today);

// Due when the last backup is at least threshold_days old, or when there is
// no readable backup and the company (made on `company_made`, when known) is
// at least threshold_days old: a company made today, whose first sign-in
// follows its set-up, has nothing to lose yet. Never with a threshold of 0
// (reminders off).
bool backup_reminder_due(const QString& last_backup_timestamp, int threshold_days, const QDate& today,
                         const std::optional<QDate>& company_made = std::nullopt);

} // namespace backup_reminder
