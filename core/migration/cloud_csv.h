#pragma once
// The cloud accounting CSV chart reader: a chart-of-accounts export of Zoho
// Books or QuickBooks Online (or any CSV of that shape: a header row, then one
// row an account) read into one migration payload of ledgers and the groups
// they use. Account types map to a group and its nature; a row whose group
// cannot be told lands under "Indirect Expenses" and is listed in a note.

#include "core/migration/payload.h"

#include <QString>

namespace migration {

// An empty `source_label` names the source from the headers. Throws
// UserError with a sentence for the user: "File not found: <path>", "CSV is
// empty.", a missing name or group column (naming the headers found), or the
// CSV reader's own refusal (over a cap).
MigrationPayload parse_cloud_csv(const QString& file_path, const QString& source_label = {});

} // namespace migration
