/*
 * Wraps SQLite's prepared statements and C callbacks so that long reads go through without a
 * result set in memory. SqlScan steps a statement and reads its columns, while SqlCollect and
 * SqlFunction have SQLite call back per row, with SqlValues around the arguments. A callback
 * reaches its read either through a thread-local pointer (SqlCollect) or through the function's
 * user data (SqlFunction). C++ exceptions are caught inside the callbacks, since they must not
 * pass through SQLite's C frames. OneRead and SmallPageCache alter the connection for their own
 * lifetime and undo it in their destructors.
 */
#include "core/platform/sql_scan.h"

#include "core/platform/errors.h"

#include <sqlite3.h>

#include <exception>
#include <mutex>
#include <unordered_set>

namespace {

// The message and extended code are those of the connection's latest call, so this must run before
// anything else uses `h`. The mask leaves the primary code: 2067 (a unique constraint) & 0xff is
// 19, the general constraint error.
void check_on(sqlite3* h, int rc)
{
    if (rc != SQLITE_OK)
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
}

} // namespace

SqlScan::SqlScan(Connection& conn, const char* sql) : h_(conn.handle())
{
    check(sqlite3_prepare_v2(h_, sql, -1, &stmt_, nullptr));
}

SqlScan::~SqlScan() { sqlite3_finalize(stmt_); }

void SqlScan::bind(int i, qint64 v) { check(sqlite3_bind_int64(stmt_, i, v)); }

void SqlScan::bind(int i, const QByteArray& text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's array may go before the
    // first step.
    check(sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

bool SqlScan::next()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // Errors throw here, so false means the end of the rows and not a read cut short.
    if (rc != SQLITE_DONE)
        check(rc);
    return false;
}

// SQLite refuses a bind on a statement that was stepped and not reset, so this comes before
// binding anew. The code it returns only repeats a failure of the last step, which next() has
// thrown already.
void SqlScan::reset() { sqlite3_reset(stmt_); }

qint64 SqlScan::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

bool SqlScan::is_integer(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_INTEGER; }

double SqlScan::real(int col) const { return sqlite3_column_double(stmt_, col); }

QByteArrayView SqlScan::text(int col) const
{
    // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
    // byte count must be that of the converted text. SQL null gives a null view.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, col)) : QByteArrayView();
}

const void* SqlScan::blob(int col, int size) const
{
    return sqlite3_column_bytes(stmt_, col) == size ? sqlite3_column_blob(stmt_, col) : nullptr;
}

void SqlScan::check(int rc) const { check_on(h_, rc); }

qint64 SqlValues::integer(int i) const { return sqlite3_value_int64(values_[i]); }

bool SqlValues::is_integer(int i) const { return sqlite3_value_type(values_[i]) == SQLITE_INTEGER; }

double SqlValues::real(int i) const { return sqlite3_value_double(values_[i]); }

QByteArrayView SqlValues::text(int i) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(values_[i]));
    return p ? QByteArrayView(p, sqlite3_value_bytes(values_[i])) : QByteArrayView();
}

namespace {

// The collecting read under way on this thread (a connection is used by
// one thread at a time), and what its row function threw.
struct CollectRun {
    const SqlCollect::Row* row = nullptr;
    std::exception_ptr thrown;
};
// acct_collect() is registered once per connection, so its user data cannot name the read under
// way; this pointer does.
thread_local CollectRun* t_collect_run = nullptr;

void collect_row(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    CollectRun* run = t_collect_run;
    if (!run || run->thrown)
        return;
    try {
        (*run->row)(SqlValues(argv));
    } catch (...) {
        // The exception is parked for run() to throw again, and the error set on the context makes
        // the step fail, which ends the read.
        run->thrown = std::current_exception();
        sqlite3_result_error(ctx, "the collecting read stopped", -1);
    }
}

void collect_none(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

// The connections acct_collect() is registered on; one leaves the set as
// SQLite closes it (the function's destructor), so a later connection at
// the same address registers it again.
std::mutex g_collecting_mutex;
std::unordered_set<sqlite3*> g_collecting;

void forget_collecting(void* h)
{
    std::lock_guard lock(g_collecting_mutex);
    g_collecting.erase(static_cast<sqlite3*>(h));
}

// Registered once per connection, never replaced: replacing or dropping a
// function makes SQLite prepare every statement of the connection again.
void register_collecting(sqlite3* h)
{
    {
        std::lock_guard lock(g_collecting_mutex);
        if (g_collecting.count(h))
            return;
    }
    // Called without the lock held: when the registration fails SQLite runs the destructor
    // forget_collecting(), which takes the same mutex.
    check_on(h, sqlite3_create_function_v2(h, "acct_collect", -1, SQLITE_UTF8, h, nullptr, collect_row, collect_none,
                                           forget_collecting));
    std::lock_guard lock(g_collecting_mutex);
    g_collecting.insert(h);
}

} // namespace

SqlCollect::SqlCollect(Connection& conn, const char* sql, Row row) : h_(conn.handle()), row_(std::move(row))
{
    register_collecting(h_);
    check_on(h_, sqlite3_prepare_v2(h_, sql, -1, &stmt_, nullptr));
}

SqlCollect::~SqlCollect() { sqlite3_finalize(stmt_); }

void SqlCollect::bind(int i, qint64 v) { check_on(h_, sqlite3_bind_int64(stmt_, i, v)); }

void SqlCollect::bind(int i, const QByteArray& text)
{
    check_on(h_, sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

// Points the thread at this read, then steps the statement to its end while collect_row() feeds
// `row_`. The reset before lets it run again, and the one after lets new values be bound.
void SqlCollect::run()
{
    CollectRun run;
    run.row = &row_;
    // Kept and put back so that a row function may itself run another SqlCollect on this thread.
    CollectRun* const outer = t_collect_run;
    t_collect_run = &run;
    sqlite3_reset(stmt_);
    int rc = sqlite3_step(stmt_);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt_);
    t_collect_run = outer;
    sqlite3_reset(stmt_);
    // The row function's exception goes first, as the failed step is only its consequence.
    if (run.thrown)
        std::rethrow_exception(run.thrown);
    if (rc != SQLITE_DONE)
        check_on(h_, rc);
}

namespace {

void function_step(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* call = static_cast<const SqlFunction::Call*>(sqlite3_user_data(ctx));
    void* state = nullptr;
    if (call->state_size > 0) {
        // SQLite allocates and zeroes the state at the group's first row and returns the same
        // memory for the group's later rows.
        state = sqlite3_aggregate_context(ctx, call->state_size);
        if (!state) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    try {
        call->step(call->data, state, SqlValues(argv));
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

void function_final(sqlite3_context* ctx)
{
    const auto* call = static_cast<const SqlFunction::Call*>(sqlite3_user_data(ctx));
    if (!call->result) {
        sqlite3_result_null(ctx);
        return;
    }
    // Size 0 asks for the existing state without allocating one, so a group that had no rows gives
    // null.
    const void* state = call->state_size > 0 ? sqlite3_aggregate_context(ctx, 0) : nullptr;
    try {
        const QByteArray out = call->result(state);
        // Null and empty differ here: an empty array that is not null becomes a blob of zero
        // bytes.
        if (out.isNull())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_blob(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

// SQLite keeps the address of `call_`, and `name_` is the caller's pointer, needed again in the
// destructor; the name must outlive this object.
SqlFunction::SqlFunction(Connection& conn, const char* name, int args, void* data, Step step, Result result,
                         int state_size)
    : h_(conn.handle()), name_(name), args_(args), call_{data, step, result, state_size}
{
    check_on(h_, sqlite3_create_function_v2(h_, name_, args_, SQLITE_UTF8, &call_, nullptr, function_step,
                                            function_final, nullptr));
}

SqlFunction::~SqlFunction()
{
    // Null callbacks remove the function, matched by the same name, argument count and encoding as
    // at registration.
    sqlite3_create_function_v2(h_, name_, args_, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A null `h_` marks that the caller's transaction is in charge, so the destructor leaves it open.
OneRead::OneRead(Connection& conn) : h_(conn.in_transaction() ? nullptr : conn.handle())
{
    if (h_)
        check_on(h_, sqlite3_exec(h_, "BEGIN", nullptr, nullptr, nullptr));
}

OneRead::~OneRead()
{
    if (h_)
        sqlite3_exec(h_, "COMMIT", nullptr, nullptr, nullptr);
}

qint64 sql_integer(Connection& conn, const char* sql)
{
    SqlScan v(conn, sql);
    v.next();
    return v.integer(0);
}

// A negative cache_size is in KiB, a positive one in pages. So -2000 is 2,048,000 bytes, under the
// limit of 2,097,152, and stays; 1000 pages of 4096 bytes are 4,096,000 and are lowered to -2048.
// `size_` keeps the original unit for putting it back.
SmallPageCache::SmallPageCache(Connection& conn) : conn_(conn), size_(sql_integer(conn, "PRAGMA cache_size"))
{
    const qint64 bytes = size_ < 0 ? -size_ * 1024 : size_ * sql_integer(conn, "PRAGMA page_size");
    lowered_ = bytes > SMALL_KIB * 1024;
    if (lowered_)
        set(-SMALL_KIB);
}

SmallPageCache::~SmallPageCache()
{
    if (lowered_)
        set(size_);
}

void SmallPageCache::set(qint64 size) const
{
    const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(size);
    sqlite3_exec(conn_.handle(), sql.constData(), nullptr, nullptr, nullptr);
}
