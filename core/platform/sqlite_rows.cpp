/*
 * Steps one statement on a bare handle and gathers column 0 until something other than a row comes
 * back.
 */
#include "core/platform/sqlite_rows.h"

#include <sqlite3.h>

int sqlite_first_column(sqlite3* h, const char* sql, QStringList* out)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        *out << (text ? QString::fromUtf8(text) : QString());
        rc = SQLITE_OK;
    }
    // After a failed prepare the statement is null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}
