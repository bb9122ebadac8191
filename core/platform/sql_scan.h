#pragma once
// Reads stepped straight off a connection's prepared statement, for the long
// reads (a quarter of a million lines, a township's flats) that must never
// become rows of variants in memory: a row at a time (SqlScan), every row
// handed to us inside one step (SqlCollect), or a function of ours SQLite
// calls per row (SqlFunction). None of them counts in the thread's statements
// (Database::statements_run_on_this_thread). Errors throw SqliteError.

#include "core/platform/database.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

class SqlScan {
public:
    SqlScan(Connection& conn, const char* sql);
    // On the calling thread's connection.
    SqlScan(const Database& db, const char* sql) : SqlScan(db.connect(), sql) {}
    ~SqlScan();
    SqlScan(const SqlScan&) = delete;
    SqlScan& operator=(const SqlScan&) = delete;

    void bind(int i, qint64 v);
    void bind(int i, const QByteArray& text);
    // The next row; false at the end.
    bool next();
    // Back to before the first row, the bound values kept.
    void reset();
    qint64 integer(int col) const;
    bool is_integer(int col) const;
    double real(int col) const;
    // The column's text, valid until the next step.
    QByteArrayView text(int col) const;
    // A blob of exactly `size` bytes, or null.
    const void* blob(int col, int size) const;

private:
    void check(int rc) const;
    sqlite3* h_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The values of one row SQLite hands to a function of ours, valid during the
// call.
class SqlValues {
public:
    explicit SqlValues(sqlite3_value** values) : values_(values) {}
    qint64 integer(int i) const;
    bool is_integer(int i) const;
    double real(int i) const;
    QByteArrayView text(int i) const;

private:
    sqlite3_value** values_;
};

// A read whose rows SQLite hands to a function of ours itself, inside one
// step: the statement's one result is the aggregate acct_collect() of the
// values wanted (`SELECT acct_collect(a, b, c) FROM ... WHERE ...`), so no
// row comes back through a step and a call per column (for tens of
// thousands of rows, half the time of stepping them). The rows come in the
// order the plan reads them, as a scan's. An exception thrown by `row`
// stops the read and is thrown again by run(); run() may be called again,
// bound anew.
class SqlCollect {
public:
    using Row = std::function<void(const SqlValues& values)>;
    SqlCollect(Connection& conn, const char* sql, Row row);
    SqlCollect(const Database& db, const char* sql, Row row) : SqlCollect(db.connect(), sql, std::move(row)) {}
    ~SqlCollect();
    SqlCollect(const SqlCollect&) = delete;
    SqlCollect& operator=(const SqlCollect&) = delete;

    void bind(int i, qint64 v);
    void bind(int i, const QByteArray& text);
    // Every row of the statement as bound, to `row`.
    void run();

private:
    sqlite3* h_;
    sqlite3_stmt* stmt_ = nullptr;
    Row row_;
};

// An aggregate function of ours, `name` taking `args` values, registered on
// the connection for the life of the object (register it before preparing
// the statements that call it, and drop those first). `step` is called for
// each row with `data` and the row's group's state: `state_size` bytes,
// zeroed at the group's first row. The group's result is what `result`
// makes of its state (a blob; null when it returns a null array, or when no
// `result` is given); `state` is null for a group without rows. A function
// pointer, not a std::function: it is called once per line of the books.
// An exception thrown by `step` fails the statement as out of memory.
class SqlFunction {
public:
    using Step = void (*)(void* data, void* state, const SqlValues& args);
    using Result = QByteArray (*)(const void* state);
    SqlFunction(Connection& conn, const char* name, int args, void* data, Step step, Result result = nullptr,
                int state_size = 0);
    ~SqlFunction();
    SqlFunction(const SqlFunction&) = delete;
    SqlFunction& operator=(const SqlFunction&) = delete;

    struct Call {
        void* data;
        Step step;
        Result result;
        int state_size;
    };

private:
    sqlite3* h_;
    const char* name_;
    int args_;
    Call call_;
};

// One read transaction around several statements, unless the caller's own
// transaction is open already: each statement outside one would take and
// release the file's shared lock again.
class OneRead {
public:
    explicit OneRead(Connection& conn);
    explicit OneRead(const Database& db) : OneRead(db.connect()) {}
    ~OneRead();
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;

private:
    sqlite3* h_;
};

// Keeps the connection's page cache small while a long read passes through
// it once (every line of the books), so that it does not leave the cache
// full of pages nothing reads again; put back as it was after.
class SmallPageCache {
public:
    explicit SmallPageCache(Connection& conn);
    ~SmallPageCache();
    SmallPageCache(const SmallPageCache&) = delete;
    SmallPageCache& operator=(const SmallPageCache&) = delete;

private:
    static constexpr qint64 SMALL_KIB = 2048;
    void set(qint64 size) const;
    Connection& conn_;
    qint64 size_;
    bool lowered_ = false;
};

// The first (integer) column of the first row of `sql`, as for a PRAGMA; 0
// without a row.
qint64 sql_integer(Connection& conn, const char* sql);
