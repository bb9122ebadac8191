#pragma once
// A write run many times from one prepared statement, for the rows of a bulk
// import: no parsing, statement-cache look-up or result rows per run.

#include "core/platform/database.h"

#include <QString>
#include <QVariant>

class RowWriter {
public:
    // Prepares on `conn`. Destroy the writer before that connection closes.
    RowWriter(Connection& conn, const QString& sql);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Runs the statement once with these values (outside a transaction it
    // opens one, as Connection::execute does) and returns the rows it
    // changed. Throws SqliteError as execute would.
    int run(const QVariantList& params);
    // The id of the row the last insert on the connection made.
    qint64 last_insert_id() const;

private:
    Connection& conn_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
};
