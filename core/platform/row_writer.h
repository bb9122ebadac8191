#pragma once
// A write run many times from one prepared statement, for the rows of a bulk
// import: no parsing, statement-cache look-up or result rows per run.

#include "core/platform/database.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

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

    // The same, with the values given one by one beforehand, in the order of
    // the statement's parameters, then run(): no QVariant for each value, and
    // each text turned into UTF-8 once, in the writer's own buffer, which
    // SQLite reads in place. A null text is stored as empty text, as run()
    // with a QVariantList stores it. A count that does not match the
    // statement's is refused with std::invalid_argument and forgotten.
    RowWriter& bind(qint64 value);
    RowWriter& bind(int value) { return bind(qint64(value)); }
    RowWriter& bind(double value);
    RowWriter& bind(QStringView text);
    RowWriter& bind_null();
    int run();

    // The id of the row the last insert on the connection made.
    qint64 last_insert_id() const;

private:
    void open_transaction_if_needed();
    int step();
    void forget_bound();

    Connection& conn_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
    bool writes_ = false;
    int parameters_ = 0;
    int bound_ = 0;
    // Texts of the values given so far: UTF-8 in one buffer, bound by offset
    // at run() since the buffer may move as it grows.
    struct PendingText {
        int index;
        qsizetype offset;
        qsizetype size;
    };
    std::vector<char> text_bytes_;
    std::vector<PendingText> texts_;
};
