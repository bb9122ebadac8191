#pragma once
// Reads on a raw SQLite handle that is not a Connection: a file checked
// before the program works in it (a backup's file, a store file's identity).

#include <QStringList>

struct sqlite3;

// Appends the first column of every row of `sql` to `out` as text (null as
// empty text). Returns SQLite's result code: SQLITE_OK when every row was read.
int sqlite_first_column(sqlite3* h, const char* sql, QStringList* out);
