#pragma once
// When the main window's two start-up prompts are due: the first-run setup
// wizard and the backup reminder. Decisions and texts only; the window arms
// the timers and the dialogs come from the setup wizard and backup screens.

#include "core/backup/backup_reminder.h"
#include "core/platform/date_format.h"

#include <QDate>
#include <QJsonValue>
#include <QString>

namespace startup_prompts {

inline constexpr int SETUP_WIZARD_DELAY_MS = 900;
inline constexpr int BACKUP_REMINDER_DELAY_MS = 2000;
inline constexpr int UPDATE_CHECK_DELAY_MS = 4000;
// The main window's single-shot timers for them, by object name.
inline constexpr const char* SETUP_WIZARD_TIMER = "startup_setup_wizard";
inline constexpr const char* BACKUP_REMINDER_TIMER = "startup_backup_reminder";
inline constexpr const char* UPDATE_CHECK_TIMER = "startup_update_check";

inline constexpr const char* SETUP_WIZARD_DONE_KEY = "setup_wizard_done";
// True while the user keeps the rail shown beside the tile launcher (the
// rail's toggle writes it in launcher mode; picking the launcher in Settings
// clears it). Absent: the launcher hides the rail.
inline constexpr const char* LAUNCHER_SIDEBAR_SHOWN_KEY = "launcher_sidebar_shown";
inline constexpr const char* BACKUP_REMINDER_DAYS_KEY = backup_reminder::REMINDER_DAYS_KEY;
inline constexpr int DEFAULT_REMINDER_DAYS = backup_reminder::DEFAULT_REMINDER_DAYS;

// The truth of a stored preference: absent, null, false, 0, empty text and
// empty lists count as false.
bool truthy(const QJsonValue& value);

// The wizard is offered until it has been finished once.
bool setup_wizard_due(const QJsonValue& setup_wizard_done);

// The companies created here whose wizard has not been finished yet: a list
// of company slugs. Each gets the wizard on its first open, whether or not
// another company's wizard was finished before.
inline constexpr const char* SETUP_WIZARD_PENDING_KEY = "setup_wizard_pending";
// Due for the company `slug`: not finished once anywhere yet, or pending.
bool setup_wizard_due(const QJsonValue& setup_wizard_done, const QJsonValue& pending, const QString& slug);
// The pending list with `slug` put in (`pending_now`) or taken out; a stored
// value that is no list of texts counts as empty.
QJsonValue with_pending(const QJsonValue& pending, const QString& slug, bool pending_now);

// The backup reminder's rule (core/backup/backup_reminder.h), with today's
// local date by default.
int reminder_threshold_days(const QJsonValue& stored);

int days_since_backup(const QString& last_backup_timestamp, const QDate& today = date_format::local_today());

bool backup_reminder_due(const QString& last_backup_timestamp, int threshold_days,
                         const QDate& today = date_format::local_today(),
                         const std::optional<QDate>& company_made = std::nullopt);

// The question of the reminder box for a day count from days_since_backup.
QString backup_reminder_text(int days_since);

inline constexpr const char* BACKUP_REMINDER_TITLE = "Backup Reminder";

} // namespace startup_prompts
