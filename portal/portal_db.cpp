/*
 * Wraps one SQLite connection so that callers pass SQL with QVariants and get QVariants back, with
 * failures thrown as PortalDbError. The constructor opens the file and applies the schema; after
 * that statements run through query(), on which value(), exec() and transaction() build.
 * Parameters go in through bind_all and cells come out through column_value. The mutex is
 * recursive because these methods call each other while holding it, and because a transaction's
 * callback calls back into the same object.
 */
#include "portal/portal_db.h"

#include <sqlite3.h>

namespace {

const char* const SCHEMA = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
BEGIN;
CREATE TABLE IF NOT EXISTS societies (
    id INTEGER PRIMARY KEY,
    slug TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '',
    state_code TEXT NOT NULL DEFAULT '',
    app_version TEXT NOT NULL DEFAULT '',
    account_key_hash TEXT NOT NULL DEFAULT '',
    device_id TEXT NOT NULL DEFAULT '',
    registered_at TEXT NOT NULL,
    join_code TEXT,
    join_token TEXT,
    content_hash TEXT NOT NULL DEFAULT '',
    meta TEXT NOT NULL DEFAULT '{}',
    last_push_at TEXT
);
CREATE TABLE IF NOT EXISTS tokens (
    token_hash TEXT PRIMARY KEY,
    society_id INTEGER NOT NULL REFERENCES societies(id),
    issued_at TEXT NOT NULL,
    revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS pushed_rows (
    society_id INTEGER NOT NULL REFERENCES societies(id),
    collection TEXT NOT NULL,
    row_key INTEGER NOT NULL,
    body TEXT NOT NULL,
    PRIMARY KEY (society_id, collection, row_key)
);
CREATE TABLE IF NOT EXISTS feed (
    id INTEGER PRIMARY KEY,
    society_id INTEGER NOT NULL REFERENCES societies(id),
    kind TEXT NOT NULL,
    cloud_id INTEGER,
    body TEXT NOT NULL,
    changed_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS feed_by_cloud_id ON feed(society_id, kind, cloud_id)
    WHERE cloud_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS feed_by_change ON feed(society_id, kind, changed_at);
CREATE TABLE IF NOT EXISTS claims (
    id INTEGER PRIMARY KEY,
    society_id INTEGER NOT NULL REFERENCES societies(id),
    status TEXT NOT NULL DEFAULT '',
    body TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS images (
    society_id INTEGER NOT NULL REFERENCES societies(id),
    kind TEXT NOT NULL,
    filename TEXT NOT NULL,
    sha256 TEXT NOT NULL,
    size INTEGER NOT NULL,
    data BLOB NOT NULL,
    uploaded_at TEXT NOT NULL,
    PRIMARY KEY (society_id, kind)
);
CREATE TABLE IF NOT EXISTS diagnostics (
    ref TEXT PRIMARY KEY,
    society_id INTEGER REFERENCES societies(id),
    body TEXT NOT NULL,
    received_at TEXT NOT NULL
);
COMMIT;
)sql";

void bind_all(sqlite3_stmt* st, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int at = i + 1;
        // Tested before the type, since an empty QVariant would otherwise reach the default case
        // and be stored as empty text instead of NULL. A null QString held in a QVariant does not
        // count as null in Qt 6 and is stored as empty text.
        if (v.isNull()) {
            sqlite3_bind_null(st, at);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, at, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, at, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy; b is gone before the statement is
            // stepped.
            sqlite3_bind_blob64(st, at, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text64(st, at, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
}

QVariant column_value(sqlite3_stmt* st, int c)
{
    // The type is that of the stored value, not the declared column type, so one column can give
    // different QVariant types from row to row. NULL comes back as an invalid QVariant.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                   sqlite3_column_bytes(st, c)));
    default:
        return {};
    }
}

} // namespace

PortalDb::PortalDb(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. Its message must be copied
        // before the close, which frees it.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw PortalDbError("cannot open " + path + ": " + why);
    }
    // Set before the schema runs, so that preparing the file also waits up to five seconds for
    // another connection's lock.
    sqlite3_busy_timeout(db_, 5000);
    char* err = nullptr;
    // sqlite3_exec runs the whole script, while query() would compile only its first statement.
    // The destructor does not run when a constructor throws, so the failure branch closes the
    // handle itself.
    if (sqlite3_exec(db_, SCHEMA, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string why = err ? err : "unknown error";
        sqlite3_free(err);
        sqlite3_close(db_);
        db_ = nullptr;
        throw PortalDbError("cannot prepare " + path + ": " + why);
    }
}

PortalDb::~PortalDb()
{
    sqlite3_close(db_);
}

QList<QVariantList> PortalDb::query(const char* sql, const QVariantList& params)
{
    std::lock_guard lock(mutex_);
    sqlite3_stmt* st = nullptr;
    // A failed prepare leaves st null, so there is nothing to finalize before throwing.
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
        throw PortalDbError(sqlite3_errmsg(db_));
    bind_all(st, params);
    QList<QVariantList> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        const int n = sqlite3_column_count(st);
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(column_value(st, c));
        rows.append(std::move(row));
    }
    // Finalized before the check so that a failed step does not leak the statement; the connection
    // still holds that step's error message afterwards.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw PortalDbError(sqlite3_errmsg(db_));
    return rows;
}

QVariant PortalDb::value(const char* sql, const QVariantList& params)
{
    const auto rows = query(sql, params);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

qint64 PortalDb::exec(const char* sql, const QVariantList& params)
{
    // Held over both calls, or another thread's insert could slip in and change the row id. After
    // a statement that inserts nothing, the result is the id of an earlier insert.
    std::lock_guard lock(mutex_);
    query(sql, params);
    return sqlite3_last_insert_rowid(db_);
}

void PortalDb::transaction(const std::function<void()>& fn)
{
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes SQLite's write lock at once, so waiting for another writer happens here and
    // not halfway through fn. Transactions do not nest: an inner BEGIN throws, and unless fn
    // catches that, the outer one rolls back.
    exec("BEGIN IMMEDIATE");
    try {
        fn();
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
    exec("COMMIT");
}
