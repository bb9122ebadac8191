#pragma once
// The Excel chart-of-accounts reader: a workbook the user prepared, read into
// one migration payload of groups and ledgers with their opening balances.
// Three shapes: sheets named Groups and Ledgers; one sheet with a row-type
// column (header "Type", "Row Type" or "Kind") telling group rows from ledger
// rows; or one sheet of ledgers. Columns are found by their headers.

#include "core/migration/payload.h"

#include <QString>

namespace migration {

// Throws UserError with a sentence for the user: "File not found: <path>",
// "Workbook is empty.", or the workbook reader's own refusal (not a
// workbook, over a cap).
MigrationPayload parse_excel_coa(const QString& file_path);

} // namespace migration
