#pragma once
// What a restore of a society's backup keeps from the books it replaces,
// because it belongs to this installation and not to the books' past, and
// what it adds to the society's own audit log.
//
// Kept (copied from the live file into the prepared one before the swap):
// - the link to the residents' portal: every "cloud." setting but the pull
//   cursor (the token the portal issued to this installation, the join link,
//   what the portal holds of the society), whenever the live books are linked
//   and the set does not name another society on the portal;
// - a messaging gateway's settings with their credential (SMTP, SMS,
//   WhatsApp), when the live books hold that credential and the set none.
// Stored credentials are copied as they are stored, protected by this
// installation's key.
//
// Recorded: "restore_backup" in the society's audit log of the restored
// books (who, when, which set, where the books before it went).

#include "core/backup/backup_manager.h"

namespace society_restore {

inline constexpr const char* RESTORE_ACTION = "restore_backup";

// Registers the step with every restore of this program. Idempotent.
void keep_installation_on_restore();

// The step itself.
void keep_installation(const backup::RestoreInto& into);

} // namespace society_restore
