/*
 * Works out whether a file may be used as a store, opens it, and hands its single connection to
 * the rest of the program. The schema text does double duty: it creates the missing tables on
 * open, and run in memory it yields the table names a store may hold. Opening checks the file's
 * mark, format and tables first, and a refusal comes before the first write; then the schema runs,
 * the stamp is set if it is lacking, and the stock state is caught up. Reads and writes then share
 * that connection, tied to the thread that opened it, until closing commits it and clears the
 * finished intents.
 */
#include "core/store/models.h"

#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/sql_scan.h"
#include "core/platform/sqlite_rows.h"
#include "core/store/frame.h"
#include "core/store/stock_state.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <stdexcept>

namespace store {

// The text runs again at each open, but IF NOT EXISTS skips a table that is already there, so a
// column added to a CREATE TABLE here does not reach existing files. The table names matter too,
// since store_tables() takes its set from this text: dropping a table from it makes
// store_mark_of() refuse the files that still hold that table.
const char* const STORE_SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS store_categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    parent_id INTEGER,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS store_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku TEXT NOT NULL UNIQUE,
    barcode TEXT,
    name TEXT NOT NULL,
    description TEXT DEFAULT '',
    category_id INTEGER,
    brand TEXT DEFAULT '',
    unit TEXT NOT NULL DEFAULT 'pc',
    purchase_unit TEXT DEFAULT '',
    units_per_purchase REAL NOT NULL DEFAULT 1,
    sale_price REAL NOT NULL DEFAULT 0,
    mrp REAL NOT NULL DEFAULT 0,
    min_price REAL NOT NULL DEFAULT 0,
    taxable INTEGER NOT NULL DEFAULT 1,
    tax_code TEXT DEFAULT '',
    reorder_level REAL NOT NULL DEFAULT 0,
    reorder_qty REAL NOT NULL DEFAULT 0,
    max_level REAL NOT NULL DEFAULT 0,
    preferred_supplier_id INTEGER,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_store_items_cat ON store_items (category_id, active);
CREATE TABLE IF NOT EXISTS store_suppliers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    ledger_id INTEGER,
    contact_person TEXT DEFAULT '',
    phone TEXT DEFAULT '',
    alt_phone TEXT DEFAULT '',
    email TEXT DEFAULT '',
    website TEXT DEFAULT '',
    address TEXT DEFAULT '',
    city TEXT DEFAULT '',
    state TEXT DEFAULT '',
    postal_code TEXT DEFAULT '',
    country TEXT DEFAULT 'US',
    tax_id TEXT DEFAULT '',
    terms TEXT DEFAULT '',
    lead_time_days INTEGER NOT NULL DEFAULT 0,
    bank_name TEXT DEFAULT '',
    bank_account TEXT DEFAULT '',
    bank_routing TEXT DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1,
    notes TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS store_customers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    ledger_id INTEGER,
    contact_person TEXT DEFAULT '',
    phone TEXT DEFAULT '',
    email TEXT DEFAULT '',
    address TEXT DEFAULT '',
    city TEXT DEFAULT '',
    state TEXT DEFAULT '',
    postal_code TEXT DEFAULT '',
    tax_id TEXT DEFAULT '',
    credit_limit REAL NOT NULL DEFAULT 0,
    terms TEXT DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1,
    notes TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS store_stock_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    item_id INTEGER NOT NULL,
    move_date TEXT NOT NULL,
    qty REAL NOT NULL,
    unit_cost REAL NOT NULL DEFAULT 0,
    move_type TEXT NOT NULL,
    ref TEXT DEFAULT '',
    voucher_no TEXT DEFAULT '',
    note TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_store_mov_item ON store_stock_movements (item_id, move_date, id);
CREATE TABLE IF NOT EXISTS store_purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_no TEXT NOT NULL,
    supplier_id INTEGER NOT NULL,
    po_date TEXT NOT NULL,
    expected_date TEXT DEFAULT '',
    status TEXT NOT NULL DEFAULT 'OPEN',
    terms TEXT DEFAULT '',
    subtotal REAL NOT NULL DEFAULT 0,
    notes TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS store_po_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_id INTEGER NOT NULL,
    item_id INTEGER NOT NULL,
    qty REAL NOT NULL,
    rate REAL NOT NULL DEFAULT 0,
    received_qty REAL NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS store_grns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    grn_no TEXT NOT NULL,
    po_id INTEGER,
    supplier_id INTEGER NOT NULL,
    grn_date TEXT NOT NULL,
    supplier_invoice_no TEXT DEFAULT '',
    supplier_invoice_date TEXT DEFAULT '',
    due_date TEXT DEFAULT '',
    subtotal REAL NOT NULL DEFAULT 0,
    total REAL NOT NULL DEFAULT 0,
    voucher_no TEXT DEFAULT '',
    notes TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS store_grn_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    grn_id INTEGER NOT NULL,
    item_id INTEGER NOT NULL,
    qty REAL NOT NULL,
    rate REAL NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS store_sales (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sale_no TEXT NOT NULL,
    sale_type TEXT NOT NULL,
    customer_id INTEGER,
    customer_ledger_id INTEGER,
    sale_date TEXT NOT NULL,
    due_date TEXT DEFAULT '',
    subtotal REAL NOT NULL DEFAULT 0,
    discount REAL NOT NULL DEFAULT 0,
    tax REAL NOT NULL DEFAULT 0,
    total REAL NOT NULL DEFAULT 0,
    voucher_no TEXT DEFAULT '',
    day_closed INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'POSTED',
    notes TEXT DEFAULT '',
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_store_sales_date ON store_sales (sale_date, sale_type, day_closed);
CREATE TABLE IF NOT EXISTS store_sale_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sale_id INTEGER NOT NULL,
    item_id INTEGER NOT NULL,
    qty REAL NOT NULL,
    unit_price REAL NOT NULL DEFAULT 0,
    discount REAL NOT NULL DEFAULT 0,
    line_total REAL NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS store_sale_tenders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sale_id INTEGER NOT NULL,
    tender TEXT NOT NULL,
    amount REAL NOT NULL,
    reference TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS store_day_close (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    close_date TEXT NOT NULL,
    voucher_no TEXT DEFAULT '',
    cash_total REAL DEFAULT 0,
    card_total REAL DEFAULT 0,
    upi_total REAL DEFAULT 0,
    on_account_total REAL DEFAULT 0,
    subtotal REAL DEFAULT 0,
    tax REAL DEFAULT 0,
    total REAL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS store_series (
    name TEXT PRIMARY KEY,
    last_number INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS store_item_stock (
    item_id INTEGER PRIMARY KEY,
    qty REAL NOT NULL DEFAULT 0,
    value REAL NOT NULL DEFAULT 0,
    avg_cost REAL NOT NULL DEFAULT 0,
    last_date TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS store_stock_upto (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    movement_id INTEGER NOT NULL
);
)SQL";

namespace {

// The filter drops SQLite's internal tables, such as the sqlite_sequence that AUTOINCREMENT
// brings, which would otherwise count as foreign. An underscore in LIKE matches any character, so
// it is escaped to stand for itself.
const char* const STORE_TABLES_SQL = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";

// The tables the store's format makes, lower case.
const QSet<QString>& store_tables()
{
    // Built once per process by running the schema in a memory database, so the list cannot drift
    // from STORE_SCHEMA. If that fails the set stays empty, and a file holding any table at all is
    // then refused.
    static const QSet<QString> tables = [] {
        QSet<QString> out;
        sqlite3* mem = nullptr;
        QStringList names;
        if (sqlite3_open(":memory:", &mem) == SQLITE_OK && sqlite3_exec(mem, STORE_SCHEMA, nullptr, nullptr, nullptr) == SQLITE_OK)
            sqlite_first_column(mem, STORE_TABLES_SQL, &names);
        // Closing is right on the failure path as well: SQLite may hand back a handle even when
        // the open fails, and closing a null one does nothing.
        sqlite3_close(mem);
        for (const QString& n : names)
            out.insert(n.toLower());
        return out;
    }();
    return tables;
}

// What a file says it is, and why it is no store of ours ("" when it is one).
struct StoreFileMark {
    // 0 is what SQLite reports for a file that was never stamped, so 0 here means unmarked and
    // leaves the tables to decide.
    qint64 mark = 0;
    qint64 format = 0;
    QString refusal;
};

// The wording completes the sentence "cannot be used: ..." that connect() builds, as do the other
// refusals.
StoreFileMark unreadable_store(const QString& sqlite_message)
{
    return {0, 0, QStringLiteral("it cannot be read (%1)").arg(sqlite_message)};
}

// What the file's mark, format and tables say it is.
StoreFileMark store_mark_of(const QStringList& id, const QStringList& version, const QStringList& tables)
{
    // An empty result gives an empty string, which converts to 0, the same as an unmarked file.
    const qint64 mark = id.value(0).toLongLong();
    const qint64 format = version.value(0).toLongLong();
    const auto refuse = [&](const QString& why) { return StoreFileMark{mark, format, why}; };
    // Two lists with different jobs: books holds the names that belong to a company file, own the
    // names the store schema does not make. A company table can land in both, and the order of the
    // checks below decides which reason is given.
    QStringList books;
    QStringList own;
    bool any_store_table = false;
    for (const QString& t : tables) {
        if (company_core_tables().contains(t, Qt::CaseInsensitive))
            books << t;
        if (store_tables().contains(t.toLower()))
            any_store_table = true;
        else
            own << t;
    }
    // Tables decide this just for an unmarked file. One stamped as a store that also holds a
    // company table passes here and is refused further down, with the table named, unless the
    // store schema makes a table of that name too.
    if (mark == COMPANY_FILE_APPLICATION_ID || (mark == 0 && !books.isEmpty()))
        return refuse(QStringLiteral("it is a company file, not a store file"));
    if (mark != 0 && mark != STORE_FILE_APPLICATION_ID)
        return refuse(QStringLiteral("it was not made by this program"));
    // This has to come before the format check. An unmarked foreign file with user_version 7 would
    // otherwise be reported as a store from a newer version of this program.
    if (mark == 0 && !tables.isEmpty() && !any_store_table)
        return refuse(QStringLiteral("it was not made by this program"));
    // Checked before the unknown tables, because a newer store may well hold tables this version
    // lacks, and its age is the more useful reason to give.
    if (format > STORE_FILE_SCHEMA_VERSION)
        return refuse(QStringLiteral("it was made by a newer version of this program (store format %1, this one reads "
                                     "up to %2)")
                          .arg(format)
                          .arg(STORE_FILE_SCHEMA_VERSION));
    // An unmarked file with store_items and one unknown table gets this far and is refused as
    // foreign; one with store_items alone passes as an older store. Sorting keeps the message the
    // same from run to run, and the cut at 200 characters keeps it readable.
    if (!own.isEmpty()) {
        own.sort();
        return refuse(mark == 0 ? QStringLiteral("it was not made by this program")
                                : QStringLiteral("it holds tables this program does not make (%1)")
                                      .arg(own.join(QStringLiteral(", ")).left(200)));
    }
    // An empty refusal means usable. The mark and format go along so that connect() can tell
    // whether the file still needs its stamp.
    return {mark, format, QString()};
}

// A file checked before the program works in it (a backup's file).
StoreFileMark read_store_mark(sqlite3* h)
{
    QStringList id;
    QStringList version;
    QStringList tables;
    // The || stops at the first query that fails, so sqlite3_errmsg below still describes that one
    // and not a later success.
    if (sqlite_first_column(h, "PRAGMA application_id", &id) != SQLITE_OK
        || sqlite_first_column(h, "PRAGMA user_version", &version) != SQLITE_OK
        || sqlite_first_column(h, STORE_TABLES_SQL, &tables) != SQLITE_OK)
        return unreadable_store(QString::fromUtf8(sqlite3_errmsg(h)));
    return store_mark_of(id, version, tables);
}

// The store's own connection, before anything is written to it.
StoreFileMark read_store_mark(Connection& conn)
{
    // Reads through the store's own Connection, where a failure arrives as an exception and not as
    // a result code.
    const auto first_column = [&](const char* sql) {
        SqlScan rows(conn, sql);
        QStringList out;
        while (rows.next())
            out << QString::fromUtf8(rows.text(0));
        return out;
    };
    // SQLite reads a file lazily, so one that is no database at all may open without complaint and
    // fail at these first queries. Turning the error into a refusal gives the user the same kind
    // of message as for a foreign file.
    try {
        const QStringList id = first_column("PRAGMA application_id");
        const QStringList version = first_column("PRAGMA user_version");
        return store_mark_of(id, version, first_column(STORE_TABLES_SQL));
    } catch (const SqliteError& e) {
        return unreadable_store(e.message());
    }
}

} // namespace

QString store_file_refusal(sqlite3* h) { return read_store_mark(h).refusal; }

StoreDB::StoreDB(QString path) : path_(std::move(path)) {}

StoreDB::~StoreDB()
{
    try {
        close();
    } catch (...) {
        // A destructor must not throw; what was pending is lost as it would be in a crash.
    }
}

// The slug "acme" gives acme_store.db in the companies folder. Nothing is opened or created until
// the first connect().
std::unique_ptr<StoreDB> StoreDB::for_company(const QString& slug)
{
    return std::make_unique<StoreDB>(QDir(paths::companies_dir()).filePath(slug + QStringLiteral("_store.db")));
}

// "acme_store.db" becomes "acme_store.pending"; a path without the .db ending just gets the suffix
// added.
QString StoreDB::pending_path() const
{
    QString p = path_;
    if (p.endsWith(QStringLiteral(".db")))
        p.chop(3);
    return p + QStringLiteral(".pending");
}

// Passes while no connection is open, so whichever thread calls connect() first becomes the owner,
// and after close() another thread may take over.
void StoreDB::require_owner_thread() const
{
    if (conn_ && owner_ != std::this_thread::get_id())
        throw std::logic_error("The store database was used from a thread that did not open it.");
}

// The new connection stays in a local variable until the whole set-up has succeeded. If a step
// throws, conn_ is still null, is_open() says false, and the next call starts again from the
// beginning.
Connection& StoreDB::connect()
{
    if (conn_) {
        require_owner_thread();
        return *conn_;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Connection creates a missing file readable by the user alone.
    auto conn = std::make_unique<Connection>(path_);
    // Nothing is written to a file that is not a store of ours.
    const StoreFileMark found = read_store_mark(*conn);
    if (!found.refusal.isEmpty())
        throw UserError(QStringLiteral("The store file %1 cannot be used: %2. It was neither opened nor changed.")
                            .arg(QDir::toNativeSeparators(path_), found.refusal));
    // Switching to WAL is recorded in the file itself, so it must follow the refusal check, or a
    // foreign file would be changed by being looked at.
    conn->execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    QString script = QString::fromUtf8(STORE_SCHEMA);
    // A new file, or one made before stores carried their mark.
    if (found.mark != STORE_FILE_APPLICATION_ID || found.format < STORE_FILE_SCHEMA_VERSION)
        script += QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2;")
                      .arg(STORE_FILE_APPLICATION_ID)
                      .arg(STORE_FILE_SCHEMA_VERSION);
    conn->executescript(script);
    conn->commit();
    try {
        bring_stock_state_up_to_date(*conn);
    } catch (const SqliteError& e) {
        // Not fatal: reads replay the history and the next write catches up.
        qWarning().noquote() << "store stock state not brought up to date on open:" << e.what();
    }
    conn_ = std::move(conn);
    owner_ = std::this_thread::get_id();
    return *conn_;
}

Cursor StoreDB::execute(const QString& sql, const QVariantList& params) { return connect().execute(sql, params); }

// Without a connection nothing can be pending, so this returns without opening the file.
void StoreDB::commit()
{
    if (!conn_)
        return;
    require_owner_thread();
    conn_->commit();
}

void StoreDB::rollback()
{
    if (!conn_)
        return;
    require_owner_thread();
    conn_->rollback();
}

// The first call for a series inserts it at 0 and returns 1, the next finds the row and returns 2.
// Because the count is part of the caller's transaction, a rollback gives the number back with the
// document it was meant for. The write comes before the read, so the value read is the one this
// caller has just reserved.
qint64 StoreDB::next_number(const QString& series)
{
    execute(QStringLiteral("INSERT OR IGNORE INTO store_series (name, last_number) VALUES (?, 0)"), {series});
    execute(QStringLiteral("UPDATE store_series SET last_number = last_number + 1 WHERE name = ?"), {series});
    return execute(QStringLiteral("SELECT last_number FROM store_series WHERE name = ?"), {series})
        .scalar()
        .toLongLong();
}

// Pending writes are committed here, not dropped, so a caller that wants them gone must roll back
// first. A second call returns at once, which lets the destructor run after an explicit close. If
// the commit throws, the connection is kept.
void StoreDB::close()
{
    if (!conn_)
        return;
    require_owner_thread();
    conn_->commit();
    conn_.reset();
    // The books keep no record of what completed here past the store's close.
    clear_finished_intents(*this);
}

// Five digits are a minimum, not a limit: 42 with "INV" gives INV-00042, and 123456 gives
// INV-123456. From six digits on, text order no longer follows number order.
QString document_number(const QString& series, qint64 n)
{
    return QStringLiteral("%1-%2").arg(series).arg(n, 5, 10, QLatin1Char('0'));
}

} // namespace store
