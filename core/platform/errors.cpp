/*
 * Sorts SQLite failures by result code so that services can choose a sentence for the user, and
 * turns an exception into display text.
 */
#include "core/platform/errors.h"

#include <sqlite3.h>

bool SqliteError::is_unique_violation() const
{
    // SQLite gives a primary key clash its own extended code, so testing the UNIQUE one alone
    // would miss duplicate keys.
    return extended_code_ == SQLITE_CONSTRAINT_UNIQUE || extended_code_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool SqliteError::is_foreign_key_violation() const { return extended_code_ == SQLITE_CONSTRAINT_FOREIGNKEY; }
bool SqliteError::is_not_null_violation() const { return extended_code_ == SQLITE_CONSTRAINT_NOTNULL; }
bool SqliteError::is_constraint_violation() const { return code_ == SQLITE_CONSTRAINT; }
bool SqliteError::is_busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }

bool SqliteError::is_file_problem() const
{
    // Busy and locked count here too, so a caller that treats them differently must ask is_busy()
    // first.
    switch (code_) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return true;
    default:
        return false;
    }
}

QString error_text(const std::exception& e)
{
    if (auto* u = dynamic_cast<const UserError*>(&e))
        return u->message();
    if (auto* s = dynamic_cast<const SqliteError*>(&e))
        return s->message();
    return QString::fromUtf8(e.what());
}
