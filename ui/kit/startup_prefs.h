#pragma once
// The stored preferences behind the main window's start-up prompts, which
// the setup wizard and the Settings page write too: their names and how a
// stored value reads. When a prompt is due and what it says stay with the
// window.

#include "core/backup/backup_reminder.h"

#include <QJsonValue>
#include <QString>

namespace startup_prompts {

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

// The backup reminder's rule (core/backup/backup_reminder.h).
int reminder_threshold_days(const QJsonValue& stored);

} // namespace startup_prompts
