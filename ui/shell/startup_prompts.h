#pragma once
// When the main window's two start-up prompts are due: the first-run setup
// wizard and the backup reminder. Decisions and texts only; the window arms
// the timers and the dialogs come from the setup wizard and backup screens.
// The preferences they read are the kit's (ui/kit/startup_prefs.h).

#include "core/backup/backup_reminder.h"
#include "core/platform/date_format.h"
#include "ui/kit/startup_prefs.h"

#include <QDate>
#include <QString>

#include <optional>

namespace startup_prompts {

inline constexpr int SETUP_WIZARD_DELAY_MS = 900;
inline constexpr int BACKUP_REMINDER_DELAY_MS = 2000;
inline constexpr int UPDATE_CHECK_DELAY_MS = 4000;
// The main window's single-shot timers for them, by object name.
inline constexpr const char* SETUP_WIZARD_TIMER = "startup_setup_wizard";
inline constexpr const char* BACKUP_REMINDER_TIMER = "startup_backup_reminder";
inline constexpr const char* UPDATE_CHECK_TIMER = "startup_update_check";

// The backup reminder's rule (core/backup/backup_reminder.h), with today's
// local date by default.
int days_since_backup(const QString& last_backup_timestamp, const QDate& today = date_format::local_today());

bool backup_reminder_due(const QString& last_backup_timestamp, int threshold_days,
                         const QDate& today = date_format::local_today(),
                         const std::optional<QDate>& company_made = std::nullopt);

// The question of the reminder box for a day count from days_since_backup.
QString backup_reminder_text(int days_since);

inline constexpr const char* BACKUP_REMINDER_TITLE = "Backup Reminder";

} // namespace startup_prompts
