#include "core/platform/database.h"

#include "core/platform/company_slug.h"
#include "core/platform/deferred_checkpoint.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/row_reader.h"
#include "core/platform/row_writer.h"
#include "core/platform/schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringConverter>

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

// ---------------------------------------------------------------- Row

int Row::index_of(QStringView name) const
{
    if (!columns_)
        return -1;
    const QStringList& cols = *columns_;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i] == name)
            return i;
    for (int i = 0; i < cols.size(); ++i)
        if (QStringView(cols[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVariant& Row::operator[](QStringView name) const
{
    int i = index_of(name);
    if (i < 0)
        throw std::out_of_range("no column named " + name.toString().toStdString());
    return values_.at(i);
}

QVariant Row::value(QStringView name, const QVariant& fallback) const
{
    int i = index_of(name);
    return i < 0 ? fallback : values_.at(i);
}

QVariantMap Row::to_map() const
{
    QVariantMap m;
    if (columns_)
        for (int i = 0; i < columns_->size(); ++i)
            m.insert(columns_->at(i), values_.at(i));
    return m;
}

QString Row::text(QStringView name) const
{
    const QVariant& v = (*this)[name];
    return v.isNull() ? QString() : v.toString();
}

qint64 Row::integer(QStringView name) const
{
    const QVariant& v = (*this)[name];
    return v.isNull() ? 0 : v.toLongLong();
}

double Row::real(QStringView name) const
{
    const QVariant& v = (*this)[name];
    return v.isNull() ? 0.0 : v.toDouble();
}

bool Row::is_null(QStringView name) const { return (*this)[name].isNull(); }

std::optional<QString> Row::optional_text(QStringView name) const
{
    const QVariant& v = (*this)[name];
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

// ---------------------------------------------------------------- Cursor

std::optional<Row> Cursor::fetchone()
{
    if (next_ >= rows_.size())
        return std::nullopt;
    return rows_.at(next_++);
}

QVector<Row> Cursor::fetchall()
{
    QVector<Row> rest = rows_.mid(next_);
    next_ = int(rows_.size());
    return rest;
}

QVariant Cursor::scalar() const
{
    if (rows_.isEmpty() || rows_.first().size() == 0)
        return {};
    return rows_.first()[0];
}

// ---------------------------------------------------------------- Connection

namespace {

constexpr int kStatementCacheSize = 64;
thread_local quint64 db_statements_run = 0;
constexpr int kBusyTimeoutMs = 5000;
// How long the check before sign-in waits for another program's lock.
constexpr int kVerifyBusyTimeoutMs = 1500;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString sqlite_detail(const QString& sqlite_message)
{
    return sqlite_message.isEmpty() ? QString() : QStringLiteral(" (SQLite reported: %1.)").arg(sqlite_message);
}

std::optional<CompanyFileError::Kind> file_error_kind(int code)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return CompanyFileError::Kind::damaged;
    case SQLITE_READONLY:
        return CompanyFileError::Kind::read_only;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return CompanyFileError::Kind::locked;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return CompanyFileError::Kind::unreadable;
    default:
        return std::nullopt;
    }
}

// The message a SqliteError carries: the file sentence where there is one.
QString failure_message(int code, const QString& path, const QString& sqlite_message)
{
    const QString sentence = company_file_problem(code, path, sqlite_message);
    return sentence.isEmpty() ? sqlite_message : sentence;
}

// A SqliteError about the file becomes a CompanyFileError; others pass.
[[noreturn]] void rethrow_for_file(const SqliteError& e)
{
    if (const auto kind = file_error_kind(e.code()))
        throw CompanyFileError(*kind, e.message());
    throw e;
}

QString not_ours_sentence(const QString& path)
{
    return QStringLiteral("The file %1 was not made by this program, so it is neither opened nor changed. Move it "
                          "out of the companies folder, or open a society file instead.")
        .arg(native(path));
}

// One number a pragma answers. Returns SQLite's result code.
int read_pragma_number(sqlite3* db, const char* pragma, qint64* out)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            *out = sqlite3_column_int64(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

// The application id, the format version and the tables, read straight from
// the handle. Returns SQLite's result code.
int read_identity(sqlite3* db, qint64* application_id, qint64* version, QStringList* tables)
{
    int rc = read_pragma_number(db, "PRAGMA application_id", application_id);
    if (rc == SQLITE_OK)
        rc = read_pragma_number(db, "PRAGMA user_version", version);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                "ESCAPE '\\'",
                            -1, &stmt, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        *tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The lower-case column names of one table of the file.
int read_columns(sqlite3* db, const char* table, QSet<QString>* columns)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        columns->insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))).toLower());
        rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The tables that hold a company's books, in every company file from its
// first day on.
constexpr const char* CORE_TABLES[] = {"companies", "account_groups", "ledgers", "vouchers", "voucher_lines"};

// Their columns as the engine schema makes them, less those added since (an
// unmarked file of ours is an older one and may lack those).
const std::map<QString, QSet<QString>>& core_columns()
{
    static const std::map<QString, QSet<QString>> columns = [] {
        std::map<QString, QSet<QString>> out;
        sqlite3* mem = nullptr;
        if (sqlite3_open(":memory:", &mem) == SQLITE_OK && sqlite3_exec(mem, SCHEMA, nullptr, nullptr, nullptr) == SQLITE_OK)
            for (const char* t : CORE_TABLES)
                read_columns(mem, t, &out[QString::fromLatin1(t)]);
        sqlite3_close(mem);
        for (int i = 0; i < ADDITIVE_COLUMN_COUNT; ++i)
            if (const auto it = out.find(QString::fromLatin1(ADDITIVE_COLUMNS[i].table)); it != out.end())
                it->second.remove(QString::fromLatin1(ADDITIVE_COLUMNS[i].column).toLower());
        return out;
    }();
    return columns;
}

// What a file is to us, read without writing to it.
struct FileIdentity {
    enum class Kind {
        blank,      // nothing in it yet: a new file, or one whose set-up never finished
        ours,       // marked, with its books
        older_ours, // unmarked, with our tables and their columns
        lost_books, // marked, but tables of its books are gone
        newer,      // ours, in a format newer than this program's
        foreign,    // another program's
    };
    Kind kind = Kind::foreign;
    QStringList missing; // the core tables a file of ours lacks
    qint64 version = 0;
};

// Returns SQLite's result code; `out` is set when it is SQLITE_OK.
int identify(sqlite3* db, FileIdentity* out)
{
    qint64 id = 0;
    QStringList tables;
    if (const int rc = read_identity(db, &id, &out->version, &tables); rc != SQLITE_OK)
        return rc;
    out->missing.clear();
    for (const char* t : CORE_TABLES)
        if (!tables.contains(QLatin1String(t), Qt::CaseInsensitive))
            out->missing << QString::fromLatin1(t);
    using Kind = FileIdentity::Kind;
    if (tables.isEmpty() && (id == 0 || id == COMPANY_FILE_APPLICATION_ID))
        out->kind = Kind::blank;
    else if (id == COMPANY_FILE_APPLICATION_ID)
        out->kind = out->missing.isEmpty() ? Kind::ours : Kind::lost_books;
    else if (id != 0 || !out->missing.isEmpty())
        out->kind = Kind::foreign;
    else {
        // Our table names alone are not enough: another program may use them.
        out->kind = Kind::older_ours;
        for (const auto& [table, wanted] : core_columns()) {
            QSet<QString> have;
            if (const int rc = read_columns(db, table.toUtf8().constData(), &have); rc != SQLITE_OK)
                return rc;
            if (!have.contains(wanted)) {
                out->kind = Kind::foreign;
                break;
            }
        }
    }
    if (out->kind != Kind::foreign && out->version > COMPANY_FILE_SCHEMA_VERSION)
        out->kind = Kind::newer;
    return SQLITE_OK;
}

QString lost_books_sentence(const QString& path, const QStringList& missing)
{
    return QStringLiteral("The company file %1 is damaged and cannot be used: the tables that hold its books (%2) are "
                          "gone. Restore it from a backup.")
        .arg(native(path), missing.join(QStringLiteral(", ")));
}

// A CompanyFileError for a file that is not to be worked in as it stands;
// nothing for a blank file or one of ours.
void refuse_unless_ours(const FileIdentity& identity, const QString& path)
{
    switch (identity.kind) {
    case FileIdentity::Kind::foreign:
        throw CompanyFileError(CompanyFileError::Kind::not_ours, not_ours_sentence(path));
    case FileIdentity::Kind::lost_books:
        throw CompanyFileError(CompanyFileError::Kind::damaged, lost_books_sentence(path, identity.missing));
    case FileIdentity::Kind::newer:
        throw CompanyFileError(CompanyFileError::Kind::not_ours,
                               QStringLiteral("The company file %1 was made by a newer version of this program (its "
                                              "format %2, this one reads up to %3), so it is neither opened nor "
                                              "changed. Open it with the newer version.")
                                   .arg(native(path))
                                   .arg(identity.version)
                                   .arg(COMPANY_FILE_SCHEMA_VERSION));
    case FileIdentity::Kind::blank:
    case FileIdentity::Kind::ours:
    case FileIdentity::Kind::older_ours:
        return;
    }
}

// The file and its journal files readable by the user alone: they hold
// password hashes and residents' personal data.
void keep_private(const QString& path)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& f : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QFileInfo fi(f);
        if (fi.exists() && (fi.permissions() & others))
            QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Makes sure the connection's file is ours before anything is written to it,
// marking a new file, or an older one of ours without the mark.
void claim_file(Connection& conn)
{
    sqlite3* h = conn.handle();
    if (sqlite3_db_readonly(h, "main") == 1)
        throw CompanyFileError(CompanyFileError::Kind::read_only,
                               company_file_problem(SQLITE_READONLY, conn.path(), QString()));
    FileIdentity identity;
    if (const int rc = identify(h, &identity); rc != SQLITE_OK)
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(h),
                          failure_message(rc, conn.path(), QString::fromUtf8(sqlite3_errmsg(h))));
    // A file of ours that lost its books is never set up afresh: that would
    // show it as a society without vouchers.
    refuse_unless_ours(identity, conn.path());
    if (identity.kind != FileIdentity::Kind::ours)
        conn.execute(QStringLiteral("PRAGMA application_id=%1").arg(COMPANY_FILE_APPLICATION_ID));
    if (identity.version < COMPANY_FILE_SCHEMA_VERSION)
        conn.execute(QStringLiteral("PRAGMA user_version=%1").arg(COMPANY_FILE_SCHEMA_VERSION));
    keep_private(conn.path());
}

// Files a WriteHold holds, with the sentence a write to them is refused with.
struct WriteHolds {
    std::mutex mutex;
    std::map<QString, QString> sentences;
    std::atomic<int> count{0};
};

WriteHolds& write_holds()
{
    static WriteHolds holds;
    return holds;
}

QString hold_key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Called once a write transaction holds the file's write lock: rolled back
// and refused when the file is held. Checked after the lock is taken, so a
// hold made meanwhile either waits for this write to end or refuses it.
void refuse_if_held(sqlite3* db, const QString& path)
{
    WriteHolds& holds = write_holds();
    if (holds.count.load() == 0)
        return;
    QString sentence;
    {
        std::lock_guard lock(holds.mutex);
        const auto it = holds.sentences.find(hold_key(path));
        if (it == holds.sentences.end())
            return;
        sentence = it->second;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw UserError(sentence);
}

bool is_dml(const QString& sql)
{
    int i = 0;
    const int n = int(sql.size());
    // Skip blanks and leading comments.
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    const QStringView word = QStringView(sql).mid(i, j - i);
    for (const char* kw : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
        if (word.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void bind_value(sqlite3_stmt* stmt, int index, const QVariant& v, sqlite3* db)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, index, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(stmt, index, v.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        default: {
            if (!v.canConvert<QString>())
                throw std::invalid_argument(std::string("cannot bind a value of type ") + v.typeName());
            const QByteArray b = v.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw SqliteError(rc, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

void bind_params(sqlite3_stmt* stmt, const QVariantList& params, sqlite3* db)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw std::invalid_argument(QStringLiteral("statement expects %1 parameters, %2 given: %3")
                                        .arg(expected)
                                        .arg(params.size())
                                        .arg(QString::fromUtf8(sqlite3_sql(stmt)).simplified().left(200))
                                        .toStdString());
    for (int i = 0; i < params.size(); ++i)
        bind_value(stmt, i + 1, params.at(i), db);
}

// A failed statement as a SqliteError: the file sentence where the failure
// concerns the file, else SQLite's words with the context after them.
[[noreturn]] void throw_statement_failure(sqlite3* db, int rc, const QString& path, const QString& context)
{
    const QString raw = QString::fromUtf8(sqlite3_errmsg(db));
    const QString sentence = company_file_problem(rc, path, raw);
    if (!sentence.isEmpty())
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(db), sentence);
    QString msg = raw;
    if (!context.isEmpty())
        msg = msg + QStringLiteral(" (") + context + QStringLiteral(")");
    throw SqliteError(rc & 0xff, sqlite3_extended_errcode(db), msg);
}

QVariant column_value(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

} // namespace

// Idle statements by their text, least recently released first; a statement
// in use keeps its text here, so it goes back without being read out again.
struct Connection::StatementCache {
    using Idle = std::list<std::pair<QString, sqlite3_stmt*>>;
    Idle idle;
    QHash<QString, Idle::iterator> by_sql;
    QHash<sqlite3_stmt*, QString> in_use;
};

namespace {
std::atomic<quint64> db_connections_opened{0};

// SQLite's count of the memory it holds takes a lock around every allocation
// it makes, and a write through the kept sums' triggers makes thousands;
// nothing here reads the count. Set before main, while one thread runs and
// before SQLite starts up (a later call would change nothing).
const int sqlite_memory_count_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// The file a path names now (device, inode); false when it names none.
bool file_identity_of(const QString& path, quint64* device, quint64* inode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}
} // namespace

Connection::Connection(const QString& path)
    : path_(path), cache_(std::make_unique<StatementCache>()), serial_(++db_connections_opened)
{
    // Made here rather than by SQLite, so that it (and the journal files,
    // which SQLite gives the file's own mode) is the user's alone.
    if (!QFileInfo::exists(path)) {
        QFile fresh(path);
        if (fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            fresh.close();
    }
    const QByteArray encoded = QFile::encodeName(path);
    // A connection serves only the thread that opened it, so SQLite need not
    // lock it around every call (one lock per column read adds up on long
    // lists).
    int rc = sqlite3_open_v2(encoded.constData(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        const QString sentence = company_file_problem(rc, path, msg);
        throw SqliteError(rc, ext, sentence.isEmpty() ? QStringLiteral("Cannot open %1: %2").arg(path, msg) : sentence);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    identity_known_ = file_identity_of(path, &file_device_, &file_inode_);
    try {
        execute(QStringLiteral("PRAGMA foreign_keys=ON"));
        // Room for the covering indexes the reports scan whole (about 16 MB for
        // 100,000 vouchers) and for the vouchers and lines a reconciliation
        // review reads beside them; with less, every report or review rereads
        // them from the file. A ceiling: a small file takes what it has.
        execute(QStringLiteral("PRAGMA cache_size=-65536"));
        // A nested transaction (a savepoint) keeps the pages it changes in a
        // journal of its own; on a temporary file, created and deleted for
        // each one, that made a write in a service's transaction several
        // times slower than the same write alone.
        execute(QStringLiteral("PRAGMA temp_store=MEMORY"));
    } catch (...) {
        // A damaged file fails here; no destructor runs for a half-made object.
        close_handle();
        throw;
    }
}

Connection::~Connection() { close_handle(); }

void Connection::close_handle()
{
    for (const auto& [sql, s] : cache_->idle)
        sqlite3_finalize(s);
    cache_->idle.clear();
    cache_->by_sql.clear();
    cache_->in_use.clear();
    for (sqlite3_stmt** stmt : {&data_version_, &schema_version_})
        if (*stmt) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
        }
    if (db_) {
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Connection::fail(int rc, const QString& context) const { throw_statement_failure(db_, rc, path_, context); }

void Connection::refuse_if_replaced()
{
    if (!identity_known_)
        return;
    quint64 device = 0;
    quint64 inode = 0;
    if (file_identity_of(path_, &device, &inode) && device == file_device_ && inode == file_inode_)
        return;
    // What this connection would write lands in a file nobody opens again.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw CompanyFileError(CompanyFileError::Kind::replaced,
                           QStringLiteral("The file %1 was replaced since it was opened here (a backup was restored "
                                          "into it from elsewhere, or it was moved), so nothing was saved. Open the "
                                          "company again to work on the file as it is now.")
                               .arg(native(path_)));
}

sqlite3_stmt* Connection::prepare(const QString& sql)
{
    ++db_statements_run;
    auto it = cache_->by_sql.find(sql);
    if (it != cache_->by_sql.end()) {
        sqlite3_stmt* s = it.value()->second;
        cache_->in_use.insert(s, std::move(it.value()->first));
        cache_->idle.erase(it.value());
        cache_->by_sql.erase(it);
        return s;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        fail(rc, sql.simplified().left(200));
    if (!stmt)
        throw SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"));
    cache_->in_use.insert(stmt, sql);
    return stmt;
}

void Connection::release(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    QString sql = cache_->in_use.take(stmt);
    if (sql.isNull())
        sql = QString::fromUtf8(sqlite3_sql(stmt));
    if (cache_->by_sql.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_->idle.emplace_back(sql, stmt);
    cache_->by_sql.insert(sql, std::prev(cache_->idle.end()));
    while (cache_->idle.size() > size_t(kStatementCacheSize)) {
        cache_->by_sql.remove(cache_->idle.front().first);
        sqlite3_finalize(cache_->idle.front().second);
        cache_->idle.pop_front();
    }
}

void Connection::run(sqlite3_stmt* stmt, const QVariantList& params, Cursor* out)
{
    bind_params(stmt, params, db_);
    const int ncols = sqlite3_column_count(stmt);
    if (out && ncols > 0 && !out->columns_) {
        QStringList names;
        names.reserve(ncols);
        for (int i = 0; i < ncols; ++i)
            names << QString::fromUtf8(sqlite3_column_name(stmt, i));
        out->columns_ = std::make_shared<const QStringList>(std::move(names));
    }
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            if (out) {
                QVariantList values;
                values.reserve(ncols);
                for (int i = 0; i < ncols; ++i)
                    values << column_value(stmt, i);
                out->rows_.append(Row(out->columns_, std::move(values)));
            }
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        sqlite3_reset(stmt);
        fail(rc, QString());
    }
    if (out) {
        out->lastrowid_ = sqlite3_last_insert_rowid(db_);
        out->rowcount_ += sqlite3_changes(db_);
    }
}

void Connection::begin_if_write(const QString& sql)
{
    if (!is_dml(sql) || !sqlite3_get_autocommit(db_))
        return;
    // The write lock at once, as the statement would take it: a held file is
    // refused before anything is written.
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("BEGIN IMMEDIATE"));
    refuse_if_held(db_, path_);
    refuse_if_replaced();
}

Cursor Connection::execute(const QString& sql, const QVariantList& params)
{
    begin_if_write(sql);
    sqlite3_stmt* stmt = prepare(sql);
    Cursor cur;
    try {
        run(stmt, params, &cur);
    } catch (...) {
        release(stmt);
        throw;
    }
    release(stmt);
    return cur;
}

Cursor Connection::executemany(const QString& sql, const QVector<QVariantList>& params_list)
{
    if (params_list.isEmpty())
        return Cursor();
    begin_if_write(sql);
    sqlite3_stmt* stmt = prepare(sql);
    Cursor cur;
    try {
        for (const QVariantList& params : params_list) {
            run(stmt, params, &cur);
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } catch (...) {
        release(stmt);
        throw;
    }
    release(stmt);
    return cur;
}

void Connection::executescript(const QString& script)
{
    commit();
    char* err = nullptr;
    int rc = sqlite3_exec(db_, script.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString msg = err ? QString::fromUtf8(err) : QString();
        sqlite3_free(err);
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(db_), failure_message(rc, path_, msg));
    }
}

bool Connection::in_transaction() const { return !sqlite3_get_autocommit(db_); }

ChangeStamp Connection::change_stamp()
{
    // Asked on every visit of a screen: prepared once, outside the statement
    // cache and the thread's count.
    const auto pragma = [this](sqlite3_stmt*& stmt, const char* sql) {
        if (!stmt) {
            if (const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr); rc != SQLITE_OK)
                fail(rc, QString::fromLatin1(sql));
        }
        const int rc = sqlite3_step(stmt);
        const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW)
            fail(rc, QString::fromLatin1(sql));
        return value;
    };
    const qint64 version = pragma(data_version_, "PRAGMA data_version");
    const qint64 schema = pragma(schema_version_, "PRAGMA schema_version");
    return {serial_, version, qint64(sqlite3_total_changes64(db_)), schema};
}

void Connection::set_busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

void Connection::commit()
{
    if (!in_transaction())
        return;
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("COMMIT"));
    savepoint_depth_ = 0;
}

void Connection::rollback()
{
    if (!in_transaction())
        return;
    int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("ROLLBACK"));
    savepoint_depth_ = 0;
}

// ---------------------------------------------------------------- RowReader

// Prepared afresh rather than taken from the connection's cache: once per
// long read, it costs nothing beside the rows.
RowReader::RowReader(Connection& conn, const QString& sql, const QVariantList& params) : conn_(conn)
{
    ++db_statements_run;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3* h = conn_.handle();
    const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throw_statement_failure(h, rc, conn_.path(), sql.simplified().left(200));
    if (!stmt_)
        throw SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"));
    try {
        bind_params(stmt_, params, h);
    } catch (...) {
        sqlite3_finalize(stmt_);
        throw;
    }
}

RowReader::RowReader(const Database& db, const QString& sql, const QVariantList& params)
    : RowReader(db.connect(), sql, params)
{
}

RowReader::~RowReader() { sqlite3_finalize(stmt_); }

bool RowReader::next()
{
    if (done_)
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    done_ = true;
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt_);
        throw_statement_failure(conn_.handle(), rc, conn_.path(), QString());
    }
    return false;
}

QStringList RowReader::columns() const
{
    QStringList names;
    const int n = sqlite3_column_count(stmt_);
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names << QString::fromUtf8(sqlite3_column_name(stmt_, i));
    return names;
}

RowReader::Cell RowReader::cell(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return Cell::integer;
    case SQLITE_FLOAT:
        return Cell::real;
    case SQLITE_TEXT:
        return Cell::text;
    case SQLITE_BLOB:
        return Cell::blob;
    default:
        return Cell::null;
    }
}

bool RowReader::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

qint64 RowReader::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double RowReader::real(int column) const { return sqlite3_column_double(stmt_, column); }

QString RowReader::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return bytes.data() ? QString::fromUtf8(bytes) : QString();
}

QByteArrayView RowReader::utf8(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

QVariant RowReader::value(int column) const { return column_value(stmt_, column); }

// ---------------------------------------------------------------- RowWriter

RowWriter::RowWriter(Connection& conn, const QString& sql) : conn_(conn), sql_(sql), writes_(is_dml(sql))
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(conn_.handle(), utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throw_statement_failure(conn_.handle(), rc, conn_.path(), sql.simplified().left(200));
    if (!stmt_)
        throw SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"));
    parameters_ = sqlite3_bind_parameter_count(stmt_);
}

RowWriter::~RowWriter() { sqlite3_finalize(stmt_); }

int RowWriter::run(const QVariantList& params)
{
    forget_bound();
    open_transaction_if_needed();
    try {
        bind_params(stmt_, params, conn_.handle());
    } catch (...) {
        sqlite3_clear_bindings(stmt_);
        throw;
    }
    return step();
}

RowWriter& RowWriter::bind(qint64 value)
{
    sqlite3_bind_int64(stmt_, ++bound_, value);
    return *this;
}

RowWriter& RowWriter::bind(double value)
{
    sqlite3_bind_double(stmt_, ++bound_, value);
    return *this;
}

RowWriter& RowWriter::bind(QStringView text)
{
    const qsizetype offset = qsizetype(text_bytes_.size());
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    text_bytes_.resize(std::size_t(offset + utf8.requiredSpace(text.size())));
    char* const start = text_bytes_.data() + offset;
    const qsizetype size = utf8.appendToBuffer(start, text) - start;
    text_bytes_.resize(std::size_t(offset + size));
    texts_.push_back({++bound_, offset, size});
    return *this;
}

RowWriter& RowWriter::bind_null()
{
    sqlite3_bind_null(stmt_, ++bound_);
    return *this;
}

int RowWriter::run()
{
    if (bound_ != parameters_) {
        const int given = bound_;
        forget_bound();
        throw std::invalid_argument(QStringLiteral("statement expects %1 parameters, %2 given: %3")
                                        .arg(parameters_)
                                        .arg(given)
                                        .arg(sql_.simplified().left(200))
                                        .toStdString());
    }
    // A non-null pointer for empty text: a null one would bind NULL.
    static const char empty_text = 0;
    for (const PendingText& t : texts_)
        sqlite3_bind_text64(stmt_, t.index, t.size ? text_bytes_.data() + t.offset : &empty_text,
                            sqlite3_uint64(t.size), SQLITE_STATIC, SQLITE_UTF8);
    forget_bound();
    open_transaction_if_needed();
    return step();
}

// The statement's kind was read once; execute's rule applies from there.
void RowWriter::open_transaction_if_needed()
{
    if (writes_ && sqlite3_get_autocommit(conn_.handle()))
        conn_.begin_if_write(sql_);
}

int RowWriter::step()
{
    ++db_statements_run;
    sqlite3* h = conn_.handle();
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt_);
    const int changed = rc == SQLITE_DONE ? sqlite3_changes(h) : 0;
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE)
        throw_statement_failure(h, rc, conn_.path(), QString());
    return changed;
}

// The buffer keeps its room for the next run; what SQLite still points at
// is bound again before the statement next steps.
void RowWriter::forget_bound()
{
    bound_ = 0;
    texts_.clear();
    text_bytes_.clear();
}

qint64 RowWriter::last_insert_id() const { return sqlite3_last_insert_rowid(conn_.handle()); }

// ---------------------------------------------------------------- Database

struct Database::State {
    QString path;
    std::mutex mutex;
    std::unordered_map<std::thread::id, std::unique_ptr<Connection>> connections;
};

namespace {

struct SetupRegistry {
    std::mutex mutex;
    std::vector<std::pair<QString, Database::SchemaStep>> steps;
    std::map<QString, size_t> done; // file path -> steps completed
};

SetupRegistry& setup_registry()
{
    static SetupRegistry r;
    return r;
}

QString setup_key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Connections a thread opened, closed when the thread ends.
struct ThreadConnections {
    std::vector<std::weak_ptr<Database::State>> states;
    ~ThreadConnections()
    {
        const auto me = std::this_thread::get_id();
        for (auto& w : states) {
            if (auto s = w.lock()) {
                std::unique_ptr<Connection> c;
                {
                    std::lock_guard lock(s->mutex);
                    auto it = s->connections.find(me);
                    if (it != s->connections.end()) {
                        c = std::move(it->second);
                        s->connections.erase(it);
                    }
                }
            }
        }
    }
};

thread_local ThreadConnections t_connections;

void run_setup(Connection& conn)
{
    SetupRegistry& reg = setup_registry();
    std::lock_guard lock(reg.mutex);
    const QString key = setup_key(conn.path());
    size_t done = reg.done.count(key) ? reg.done[key] : 0;
    const size_t total = reg.steps.size() + 1;
    if (done >= total)
        return;
    if (done == 0)
        apply_engine_schema(conn);
    for (size_t i = std::max<size_t>(done, 1); i < total; ++i) {
        reg.steps[i - 1].second(conn);
        conn.commit();
    }
    reg.done[key] = total;
}

} // namespace

Database::Database(const QString& company_slug)
{
    require_valid_slug(company_slug);
    const QString dir = paths::companies_dir();
    const QString path = path_inside(dir, company_slug + QStringLiteral(".db"));
    state_ = std::make_shared<State>();
    state_->path = path;
}

Database Database::at_path(const QString& file_path)
{
    auto s = std::make_shared<State>();
    s->path = QDir::cleanPath(QFileInfo(file_path).absoluteFilePath());
    return Database(std::move(s));
}

const QString& Database::path() const { return state_->path; }

QString Database::slug() const { return QFileInfo(state_->path).completeBaseName(); }

Connection& Database::connect() const
{
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->connections.find(me);
        if (it != state_->connections.end())
            return *it->second;
    }
    std::unique_ptr<Connection> conn;
    try {
        conn = std::make_unique<Connection>(state_->path);
        claim_file(*conn);
        run_setup(*conn); // on failure the connection is dropped and the next call retries
    } catch (const SqliteError& e) {
        rethrow_for_file(e);
    }
    std::lock_guard lock(state_->mutex);
    auto& slot = state_->connections[me];
    slot = std::move(conn);
    auto& mine = t_connections.states;
    mine.erase(std::remove_if(mine.begin(), mine.end(), [](const auto& w) { return w.expired(); }), mine.end());
    mine.push_back(state_);
    return *slot;
}

void Database::verify() const
{
    // A handle of its own, which neither creates, marks nor sets up the file:
    // checking a file never writes to it.
    sqlite3* h = nullptr;
    const QByteArray name = QFile::encodeName(path());
    const int opened = sqlite3_open_v2(name.constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(h, &sqlite3_close_v2);
    const auto refuse = [&](int rc) {
        rethrow_for_file(SqliteError(rc & 0xff, h ? sqlite3_extended_errcode(h) : rc,
                                     failure_message(rc, path(), h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString())));
    };
    if (opened != SQLITE_OK)
        refuse(opened);
    if (sqlite3_db_readonly(h, "main") == 1)
        throw CompanyFileError(CompanyFileError::Kind::read_only, company_file_problem(SQLITE_READONLY, path(), QString()));
    sqlite3_busy_timeout(h, kVerifyBusyTimeoutMs);

    FileIdentity identity;
    if (const int rc = identify(h, &identity); rc != SQLITE_OK)
        refuse(rc);
    refuse_unless_ours(identity, path());
    if (identity.kind == FileIdentity::Kind::blank)
        throw CompanyFileError(CompanyFileError::Kind::not_ours,
                               QStringLiteral("The file %1 is empty and holds no society, so it is neither opened nor "
                                              "changed. Restore the society from a backup, or move the file out of "
                                              "the companies folder.")
                                   .arg(native(path())));

    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const QString check = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                                           : QString();
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        refuse(rc);
    if (check != QLatin1String("ok"))
        throw CompanyFileError(CompanyFileError::Kind::damaged, company_file_problem(SQLITE_CORRUPT, path(), check.left(200)));

    // A write can start (no other program holds the file locked), unless this
    // thread is in the middle of one itself.
    {
        std::lock_guard lock(state_->mutex);
        const auto it = state_->connections.find(std::this_thread::get_id());
        if (it != state_->connections.end() && it->second->in_transaction())
            return;
    }
    rc = sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        refuse(rc);
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
}

quint64 Database::statements_run_on_this_thread() { return db_statements_run; }

Cursor Database::execute(const QString& sql, const QVariantList& params) const
{
    return connect().execute(sql, params);
}

Cursor Database::executemany(const QString& sql, const QVector<QVariantList>& params_list) const
{
    return connect().executemany(sql, params_list);
}

void Database::commit() const { connect().commit(); }
void Database::rollback() const { connect().rollback(); }

void Database::close() const
{
    std::unique_ptr<Connection> c;
    std::lock_guard lock(state_->mutex);
    auto it = state_->connections.find(std::this_thread::get_id());
    if (it != state_->connections.end()) {
        c = std::move(it->second);
        state_->connections.erase(it);
    }
}

void Database::close_all() const
{
    DeferredCheckpoint::wait_for(path());
    std::unordered_map<std::thread::id, std::unique_ptr<Connection>> all;
    std::lock_guard lock(state_->mutex);
    all.swap(state_->connections);
}

void Database::register_schema_step(const QString& name, SchemaStep step)
{
    SetupRegistry& reg = setup_registry();
    std::lock_guard lock(reg.mutex);
    for (const auto& s : reg.steps)
        if (s.first == name)
            return;
    reg.steps.emplace_back(name, std::move(step));
}

void Database::forget_setup(const QString& path)
{
    SetupRegistry& reg = setup_registry();
    std::lock_guard lock(reg.mutex);
    reg.done.erase(setup_key(path));
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(const Database& db) : conn_(db.connect()) { begin(); }
Transaction::Transaction(Connection& conn) : conn_(conn) { begin(); }

void Transaction::begin()
{
    if (conn_.in_transaction()) {
        savepoint_ = QStringLiteral("sp_%1").arg(++conn_.savepoint_depth_);
        conn_.execute(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        int rc = sqlite3_exec(conn_.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            conn_.fail(rc, QStringLiteral("BEGIN IMMEDIATE"));
        refuse_if_held(conn_.handle(), conn_.path());
        conn_.refuse_if_replaced();
        conn_.savepoint_depth_ = 0;
    }
}

void Transaction::commit()
{
    if (done_)
        return;
    if (savepoint_.isEmpty()) {
        conn_.commit();
    } else {
        conn_.execute(QStringLiteral("RELEASE ") + savepoint_);
        --conn_.savepoint_depth_;
    }
    done_ = true;
}

Transaction::~Transaction()
{
    if (done_)
        return;
    try {
        if (savepoint_.isEmpty()) {
            conn_.rollback();
        } else if (conn_.in_transaction()) {
            conn_.execute(QStringLiteral("ROLLBACK TO ") + savepoint_);
            conn_.execute(QStringLiteral("RELEASE ") + savepoint_);
            --conn_.savepoint_depth_;
        }
    } catch (...) {
        // A destructor must not throw; a failed rollback leaves SQLite to end
        // the transaction when the connection closes.
    }
}

// ---------------------------------------------------------------- write holds

WriteHold::WriteHold(const QStringList& paths, const QString& sentence)
{
    WriteHolds& holds = write_holds();
    {
        std::lock_guard lock(holds.mutex);
        QStringList keys;
        for (const QString& p : paths) {
            const QString key = hold_key(p);
            if (const auto it = holds.sentences.find(key); it != holds.sentences.end())
                throw UserError(it->second);
            if (!keys.contains(key))
                keys << key;
        }
        for (const QString& key : keys)
            holds.sentences.emplace(key, sentence);
        holds.count += int(keys.size());
        keys_ = keys;
    }
    // A write that began before the hold ends before it stands; any later one
    // is refused once it has the lock. So does a checkpoint under way.
    for (const QString& key : std::as_const(keys_)) {
        DeferredCheckpoint::wait_for(key);
        if (!QFileInfo(key).isFile())
            continue;
        sqlite3* h = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(key).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(h, kBusyTimeoutMs);
            rc = sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(h);
        // Any other failure is for the checks of whoever holds the file.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            release();
            throw UserError(QStringLiteral("%1 is busy saving other work, so it cannot be held for now. Try again in "
                                           "a moment. Nothing was changed.")
                                .arg(native(key)));
        }
    }
}

WriteHold::~WriteHold() { release(); }

void WriteHold::release()
{
    WriteHolds& holds = write_holds();
    std::lock_guard lock(holds.mutex);
    for (const QString& key : std::as_const(keys_))
        holds.sentences.erase(key);
    holds.count -= int(keys_.size());
    keys_.clear();
}

// ---------------------------------------------------------------- deferred checkpoints

namespace {

// One background thread copies logs into their files, a file at a time, in
// the order they were handed over. It is started on first use and never
// stopped: a copy cut short by the end of the process is as safe as one cut
// short by a crash. Its state is never destroyed, so it outlives statics.
struct Checkpointer {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<QString> waiting; // hold keys, each once
    QString running;
    bool started = false;
};

Checkpointer& checkpointer();

void checkpoint_file(const QString& key)
{
    // A file held for a restore is not to be written, not even by this.
    {
        WriteHolds& holds = write_holds();
        std::lock_guard lock(holds.mutex);
        if (holds.sentences.count(key))
            return;
    }
    sqlite3* h = nullptr;
    // Never created: a file removed since is left removed. A connection
    // knows the file keeps a log only once it has read it.
    if (sqlite3_open_v2(QFile::encodeName(key).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        == SQLITE_OK)
        sqlite3_exec(h, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h);
}

void run_checkpoints()
{
    Checkpointer& c = checkpointer();
    std::unique_lock lock(c.mutex);
    for (;;) {
        c.changed.wait(lock, [&] { return !c.waiting.empty(); });
        c.running = c.waiting.front();
        c.waiting.pop_front();
        lock.unlock();
        checkpoint_file(c.running);
        lock.lock();
        c.running.clear();
        c.changed.notify_all();
    }
}

// A process forked (the tests' kills do) gets no copy of the thread: the
// fork waits until the thread is between files, and the child starts afresh
// with nothing handed over.
void before_fork()
{
    Checkpointer& c = checkpointer();
    std::unique_lock lock(c.mutex);
    c.changed.wait(lock, [&] { return c.running.isEmpty(); });
    lock.release(); // held across the fork, let go on both sides
}

void after_fork_parent() { checkpointer().mutex.unlock(); }

// The one the process works with. A forked child starts from a new one: the
// old one's lock and waiters belong to the parent's threads.
Checkpointer*& checkpointer_in_use()
{
    static Checkpointer* c = nullptr;
    return c;
}

void after_fork_child() { checkpointer_in_use() = new Checkpointer; }

Checkpointer& checkpointer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        checkpointer_in_use() = new Checkpointer;
        pthread_atfork(before_fork, after_fork_parent, after_fork_child);
    });
    return *checkpointer_in_use();
}

void checkpoint_later(const QString& path)
{
    Checkpointer& c = checkpointer();
    const QString key = hold_key(path);
    std::lock_guard lock(c.mutex);
    if (std::find(c.waiting.cbegin(), c.waiting.cend(), key) == c.waiting.cend())
        c.waiting.push_back(key);
    if (!c.started) {
        try {
            std::thread(run_checkpoints).detach();
            c.started = true;
        } catch (const std::system_error&) {
            // No thread to be had: the next commit past the mark copies it.
            c.waiting.clear();
            return;
        }
    }
    c.changed.notify_all();
}

// The connection's own mark, as SQLite's pragma reports it.
int autocheckpoint_pages(sqlite3* h)
{
    int pages = 1000;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA wal_autocheckpoint", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        pages = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return pages;
}

} // namespace

DeferredCheckpoint::DeferredCheckpoint(const Database& db)
    : conn_(db.connect()), pages_(autocheckpoint_pages(conn_.handle()))
{
    sqlite3_wal_autocheckpoint(conn_.handle(), 0);
}

DeferredCheckpoint::~DeferredCheckpoint()
{
    sqlite3_wal_autocheckpoint(conn_.handle(), pages_);
    // Inside a longer transaction the commit that ends it copies as usual.
    if (!conn_.in_transaction())
        checkpoint_later(conn_.path());
}

void DeferredCheckpoint::wait_for(const QString& path)
{
    Checkpointer& c = checkpointer();
    const QString key = hold_key(path);
    std::unique_lock lock(c.mutex);
    c.changed.wait(lock, [&] {
        return !c.started
               || (c.running != key && std::find(c.waiting.cbegin(), c.waiting.cend(), key) == c.waiting.cend());
    });
}

// ---------------------------------------------------------------- company files

QString company_file_problem(int code, const QString& path, const QString& sqlite_message)
{
    const QString file = native(path);
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("The company file %1 is damaged and cannot be used. Restore it from a backup.%2")
            .arg(file, sqlite_detail(sqlite_message));
    case SQLITE_READONLY:
        return QStringLiteral("The company file %1 is read-only, so nothing can be saved in it. Allow your user "
                              "account to change the file and its folder, then open it again.")
            .arg(file);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The company file %1 is locked by another program (or by a long task of this one). "
                              "Wait a moment, or close the other program, then try again.")
            .arg(file);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("The company file %1 cannot be opened. Check that it exists and that your user account "
                              "may read and change it and its folder.%2")
            .arg(file, sqlite_detail(sqlite_message));
    case SQLITE_IOERR:
        return QStringLiteral("The company file %1 could not be read or written: the disk reported an error.%2")
            .arg(file, sqlite_detail(sqlite_message));
    case SQLITE_FULL:
        return QStringLiteral("The disk that holds the company file %1 is full. Free some space, then try again.")
            .arg(file);
    default:
        return {};
    }
}

QStringList company_core_tables()
{
    QStringList out;
    for (const char* t : CORE_TABLES)
        out << QString::fromLatin1(t);
    return out;
}

CompanyFileProbe probe_company_file(const QString& path)
{
    CompanyFileProbe out;
    sqlite3* db = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int rc = sqlite3_open_v2(encoded.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto failed = [&](int code) {
        out.state = file_error_kind(code) == CompanyFileError::Kind::damaged ? CompanyFileProbe::State::damaged
                                                                              : CompanyFileProbe::State::unreadable;
        out.detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    };
    if (rc != SQLITE_OK) {
        failed(rc);
        sqlite3_close_v2(db);
        return out;
    }
    sqlite3_busy_timeout(db, 1000);
    FileIdentity identity;
    rc = identify(db, &identity);
    if (rc != SQLITE_OK) {
        failed(rc);
    } else if (identity.kind == FileIdentity::Kind::lost_books) {
        out.state = CompanyFileProbe::State::damaged;
        out.detail = lost_books_sentence(path, identity.missing);
    } else if (identity.kind == FileIdentity::Kind::foreign || identity.kind == FileIdentity::Kind::blank
               || identity.kind == FileIdentity::Kind::newer) {
        out.state = CompanyFileProbe::State::not_ours;
    } else {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM companies ORDER BY id LIMIT 1", -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            out.state = CompanyFileProbe::State::society;
            out.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        } else if (rc == SQLITE_DONE) {
            out.state = CompanyFileProbe::State::no_society;
        } else {
            failed(rc);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return out;
}
