#pragma once
// One company's SQLite file.
//
// Each thread gets its own connection to the file, opened on first use. The
// schema set-up runs once per file per process, under a lock, before the first
// connection is handed out; when it fails nothing is remembered and the next
// connect() tries again. Writes that must stay whole go through Transaction.

#include "core/platform/errors.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// Our company files carry this number in their header (PRAGMA application_id):
// set when a file is created, and on the first open of an unmarked file that
// already holds the engine's tables with their columns. A file with another
// number, or with other tables (or ours without our columns) and none, is
// never written to; nor is a marked file whose books' tables are gone.
inline constexpr qint32 COMPANY_FILE_APPLICATION_ID = 0x4154534B; // "ATSK"
// The version of the company file's format (PRAGMA user_version), stamped
// beside the mark. A file of a higher version was made by a newer program:
// it is refused unchanged.
inline constexpr int COMPANY_FILE_SCHEMA_VERSION = 1;

// Why a company file cannot be worked in. The sentence names the file and
// says what to do; SQLite's own words follow only as a detail. A company
// open in another running copy of the program is open_elsewhere (see
// company_hold.h); a file whose name came to hold another file since a
// connection opened it (a restore from outside) is replaced, and that
// connection writes nothing more.
class CompanyFileError : public UserError {
public:
    enum class Kind { damaged, read_only, locked, not_ours, unreadable, open_elsewhere, replaced };
    CompanyFileError(Kind kind, const QString& message) : UserError(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// What a company file holds, read without writing to it (no schema work, no
// journal, no mark).
struct CompanyFileProbe {
    enum class State { society, no_society, not_ours, damaged, unreadable };
    State state = State::unreadable;
    QString name;   // the name of its first companies row, for a society
    QString detail; // SQLite's own words, for a damaged or unreadable file
};
CompanyFileProbe probe_company_file(const QString& path);

// The tables that hold a company's books: every company file has them.
QStringList company_core_tables();

// The sentence for a SQLite failure that concerns the file rather than the
// statement (damaged, read-only, locked, cannot be opened, disk full); empty
// for any other failure.
QString company_file_problem(int code, const QString& path, const QString& sqlite_message);

// One result row. Values are in SQLite's storage classes: qlonglong, double,
// QString, QByteArray, or a null QVariant.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QVariantList values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    int size() const { return int(values_.size()); }
    const QVariant& operator[](int index) const { return values_.at(index); }
    // Column by name, ignoring letter case. Throws std::out_of_range for an
    // unknown column: that is a programming error, not a data one.
    const QVariant& operator[](QStringView name) const;
    QVariant value(QStringView name, const QVariant& fallback = {}) const;
    bool has(QStringView name) const { return index_of(name) >= 0; }
    QStringList keys() const { return columns_ ? *columns_ : QStringList(); }
    QVariantMap to_map() const;

    // Typed reads: null reads as empty text, 0 or 0.0.
    QString text(QStringView name) const;
    qint64 integer(QStringView name) const;
    double real(QStringView name) const;
    bool is_null(QStringView name) const;
    // Text where a stored NULL and "" mean different things.
    std::optional<QString> optional_text(QStringView name) const;

private:
    int index_of(QStringView name) const;
    std::shared_ptr<const QStringList> columns_;
    QVariantList values_;
};

// The outcome of one statement: its rows (fetched at once), the id of the last
// inserted row and the number of rows a write changed.
class Cursor {
public:
    std::optional<Row> fetchone();
    QVector<Row> fetchall();
    // On a temporary cursor the rows are moved out, so
    // `for (const Row& r : db.execute(...).rows())` is safe.
    const QVector<Row>& rows() const& { return rows_; }
    QVector<Row> rows() && { return std::move(rows_); }
    // First column of the first row; a null QVariant when there is no row.
    QVariant scalar() const;
    qint64 lastrowid() const { return lastrowid_; }
    int rowcount() const { return rowcount_; }
    QStringList columns() const { return columns_ ? *columns_ : QStringList(); }

private:
    friend class Connection;
    std::shared_ptr<const QStringList> columns_;
    QVector<Row> rows_;
    int next_ = 0;
    qint64 lastrowid_ = 0;
    int rowcount_ = 0;
};

// Where a company file stands as one connection sees it: a different value
// after anything was written to the file since, through this connection or
// any other (another thread's, another program's), and after the connection
// was opened anew. A screen keeps it to skip reading again what it shows.
struct ChangeStamp {
    quint64 connection = 0;          // each opened connection takes a new number
    qint64 committed_elsewhere = 0;  // SQLite's data version: others' commits
    qint64 own_changes = 0;          // rows this connection changed so far
    qint64 schema = 0;               // a table made, altered or dropped moves it
    friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
};

class Connection {
public:
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with bound parameters. A write (INSERT, UPDATE,
    // DELETE, REPLACE) issued outside a transaction first opens a deferred
    // one, which stays open until commit() or rollback().
    Cursor execute(const QString& sql, const QVariantList& params = {});
    Cursor executemany(const QString& sql, const QVector<QVariantList>& params_list);
    // Commits any open transaction, then runs the statements one by one.
    void executescript(const QString& script);
    void commit();
    void rollback();
    bool in_transaction() const;
    // Costs no statement of the thread's count (statements_run_on_this_thread).
    ChangeStamp change_stamp();

    // How long a statement waits for another connection's lock (0: not at all).
    void set_busy_timeout(int milliseconds);

    const QString& path() const { return path_; }
    // The raw handle, for the platform's own steps (sql_scan.h) and tests'
    // hooks; the rest of the program reads through those steps.
    sqlite3* handle() const { return db_; }

private:
    friend class Transaction;
    friend class RowWriter;
    void begin_if_write(const QString& sql);
    sqlite3_stmt* prepare(const QString& sql);
    void release(sqlite3_stmt* stmt);
    void run(sqlite3_stmt* stmt, const QVariantList& params, Cursor* out);
    [[noreturn]] void fail(int rc, const QString& context) const;
    void close_handle();
    // Once a write transaction has begun: rolled back and refused when the
    // path no longer names the file this connection opened.
    void refuse_if_replaced();

    QString path_;
    sqlite3* db_ = nullptr;
    struct StatementCache;
    std::unique_ptr<StatementCache> cache_;
    int savepoint_depth_ = 0;
    quint64 serial_ = 0;
    sqlite3_stmt* data_version_ = nullptr;
    sqlite3_stmt* schema_version_ = nullptr;
    // The file the path named when it was opened (device, inode).
    bool identity_known_ = false;
    quint64 file_device_ = 0;
    quint64 file_inode_ = 0;
};

class Database {
public:
    // Opens nothing. The slug must be a valid company slug (see company_slug.h);
    // anything else is refused with a UserError before any file is touched.
    explicit Database(const QString& company_slug);
    // A handle on a file at an explicit path (store databases, tests).
    static Database at_path(const QString& file_path);
    // SQL statements the calling thread has run so far, on any file: how
    // many reads a piece of work costs (tests check it stays flat as the
    // books grow, where a time would depend on the machine).
    static quint64 statements_run_on_this_thread();

    // Copies are the same handle: they share the per-thread connections.
    Database(const Database&) = default;
    Database& operator=(const Database&) = default;

    const QString& path() const;
    // The file name without ".db": the company slug.
    QString slug() const;

    // The calling thread's connection, opened (and the file set up) on first use.
    // A missing file is created readable by the user alone, and so are its
    // journal files. A file that is not ours, read-only, damaged or locked is
    // refused with a CompanyFileError and nothing is written to it.
    Connection& connect() const;
    // Makes sure the file can be worked in before anyone signs in to it,
    // without writing to it (nor creating it): it is a file of ours with its
    // books, SQLite's quick check finds no damage, and a write can start (no
    // other program holds it locked). Throws CompanyFileError.
    void verify() const;
    Cursor execute(const QString& sql, const QVariantList& params = {}) const;
    Cursor executemany(const QString& sql, const QVector<QVariantList>& params_list) const;
    void commit() const;
    void rollback() const;
    // The calling thread's connection's ChangeStamp.
    ChangeStamp change_stamp() const { return connect().change_stamp(); }
    // Closes the calling thread's connection.
    void close() const;
    // Closes every thread's connection. Call only when no other thread uses it
    // (the owner of the handle stops its workers first).
    void close_all() const;

    bool operator==(const Database& other) const { return state_ == other.state_; }

    // Extra set-up that runs once per file per process after the engine schema
    // (the society schema registers itself here). Steps must be idempotent.
    using SchemaStep = std::function<void(Connection&)>;
    static void register_schema_step(const QString& name, SchemaStep step);
    // Forget that a file was set up (after it was replaced by a restore), so the
    // next connection runs the set-up again.
    static void forget_setup(const QString& path);

    struct State;

private:
    explicit Database(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// While one lives, no write transaction can begin on the files it names: the
// attempt is refused with its sentence (a UserError) and nothing is written.
// Made, it waits for writes already under way on them to end, so nothing
// commits to them after it stands. A restore holds the files it is about to
// replace, so no work lands after its safety copy.
class WriteHold {
public:
    // Throws UserError (nothing held) when a file is held already or a write
    // under way does not end within the busy timeout.
    WriteHold(const QStringList& paths, const QString& sentence);
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

private:
    void release();
    QStringList keys_;
};

// A write that stays whole: BEGIN IMMEDIATE (or a savepoint when the thread's
// connection already has a transaction open); commit() makes it stick, and the
// destructor rolls back whatever was not committed.
class Transaction {
public:
    explicit Transaction(const Database& db);
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    Connection& conn() { return conn_; }
    Cursor execute(const QString& sql, const QVariantList& params = {}) { return conn_.execute(sql, params); }

private:
    void begin();
    Connection& conn_;
    QString savepoint_;
    bool done_ = false;
};
