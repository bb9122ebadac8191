#include "core/backup/sqlite_copy.h"

#include "core/backup/page_sums.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/own_temp_folder.h"
#include "core/platform/sqlite_rows.h"
#include "core/store/models.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>
#include <mutex>
#include <optional>

namespace backup {

std::function<void(const QString& copy)> copy_written_hook;

namespace {

using Handle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;


Handle open_handle(const QString& path, int flags, const char* vfs = nullptr)
{
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, vfs);
    Handle out(h, &sqlite3_close_v2);
    if (rc != SQLITE_OK)
        throw UserError(QStringLiteral("%1 could not be opened: %2")
                            .arg(QDir::toNativeSeparators(path), h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory")));
    sqlite3_busy_timeout(h, 5000);
    sqlite3_extended_result_codes(h, 1);
    return out;
}

// A file from outside may carry schema code of its own: none of it is run.
void defend(sqlite3* h)
{
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

QString errmsg(sqlite3* h) { return QString::fromUtf8(sqlite3_errmsg(h)); }

void exec(sqlite3* h, const char* sql, const QString& path)
{
    if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw UserError(QStringLiteral("%1 could not be copied: %2").arg(QDir::toNativeSeparators(path), errmsg(h)));
}

// The whole of `PRAGMA integrity_check`, spread over a few connections so a
// large file is checked in a fraction of the time: `quick_check` for the
// file's page structure (every check but the indexes' content) and
// `integrity_check(table)` for each table with its indexes. "ok" or the
// problems found.
QString parallel_integrity(const QString& path)
{
    QStringList tables;
    {
        const Handle h = open_handle(path, SQLITE_OPEN_READONLY);
        defend(h.get());
        if (sqlite_first_column(h.get(),
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND coalesce(sql, '') NOT LIKE 'CREATE VIRTUAL%'",
                         &tables)
            != SQLITE_OK)
            return errmsg(h.get());
    }
    // The books' big tables first, so no thread is left with one at the end.
    const QStringList big = {QStringLiteral("voucher_lines"), QStringLiteral("vouchers"), QStringLiteral("audit_log")};
    std::stable_sort(tables.begin(), tables.end(), [&](const QString& a, const QString& b) {
        const auto rank = [&](const QString& t) { const int i = int(big.indexOf(t)); return i < 0 ? int(big.size()) : i; };
        return rank(a) < rank(b);
    });
    QStringList tasks = {QString()}; // the quick check
    tasks += tables;
    std::atomic<int> next{0};
    std::mutex mutex;
    QStringList problems;
    const auto work = [&] {
        try {
            const Handle h = open_handle(path, SQLITE_OPEN_READONLY);
            defend(h.get());
            for (int i = next++; i < tasks.size(); i = next++) {
                QStringList lines;
                QByteArray sql = "PRAGMA quick_check";
                if (!tasks[i].isEmpty())
                    sql = "PRAGMA integrity_check(\"" + tasks[i].toUtf8().replace('"', "\"\"") + "\")";
                const int rc = sqlite_first_column(h.get(), sql.constData(), &lines);
                const QString found = rc != SQLITE_OK ? errmsg(h.get()) : lines.join(QStringLiteral("; "));
                if (found != QLatin1String("ok")) {
                    std::lock_guard lock(mutex);
                    problems << found;
                }
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex);
            problems << QString::fromUtf8(e.what());
        }
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return problems.isEmpty() ? QStringLiteral("ok") : problems.join(QStringLiteral("; "));
}

// Triggers, views and virtual tables: "type name sql" for each.
QSet<QString> schema_code(sqlite3* h, int* rc)
{
    QStringList rows;
    *rc = sqlite_first_column(h,
                       "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master "
                       "WHERE type IN ('trigger', 'view') OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL%')",
                       &rows);
    return QSet<QString>(rows.begin(), rows.end());
}

// What a new company file of ours holds of schema code: the one reference
// for files coming back from a backup.
const QSet<QString>& our_schema_code()
{
    static std::mutex mutex;
    static std::optional<QSet<QString>> code;
    std::lock_guard lock(mutex);
    if (!code) {
        // A folder of the program's own: one a kill leaves goes at the next start.
        const OwnTempFolder dir;
        if (!dir.valid())
            throw UserError(QStringLiteral("A temporary folder could not be made to check the backup."));
        const QString path = dir.file_path(QStringLiteral("reference.db"));
        const Database db = Database::at_path(path);
        db.connect();
        db.close_all();
        Database::forget_setup(path);
        const Handle h = open_handle(path, SQLITE_OPEN_READONLY);
        int rc = SQLITE_OK;
        QSet<QString> found = schema_code(h.get(), &rc);
        if (rc != SQLITE_OK)
            throw UserError(QStringLiteral("The backup could not be checked: %1").arg(errmsg(h.get())));
        code = std::move(found);
    }
    return *code;
}

// `PRAGMA quick_check` of the file: every check of its page structure (each
// page used once, b-trees and cells well formed, rows and columns readable,
// NOT NULL held) but whether the indexes agree with their tables. "ok" or
// the problems found.
QString quick_check(const QString& path)
{
    const Handle h = open_handle(path, SQLITE_OPEN_READONLY);
    defend(h.get());
    QStringList lines;
    if (sqlite_first_column(h.get(), "PRAGMA quick_check", &lines) != SQLITE_OK)
        return errmsg(h.get());
    return lines.join(QStringLiteral("; "));
}

// Bytes 18 and 19 of a database header marked for a rollback journal; false
// when they were so already (or it is no header).
bool mark_rollback_journal(QByteArray& head)
{
    if (head.size() < 20 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    if (head.at(18) != 2 && head.at(19) != 2)
        return false;
    head[18] = 1;
    head[19] = 1;
    return true;
}

std::atomic<qint64> copy_check_nanoseconds{0};

// The rest after each piece of a copy's writing out and reading back while
// others write, as a multiple of the piece's time.
constexpr double SHARED_REST = 4.0;

// Writes the file's cached pages out a piece at a time, waiting for each,
// with the disk shared between the pieces; the sync that follows has little
// left to write. Leaving a whole copy for that sync queues it all at once, and
// every commit of the books waits behind it. Done once the copy's snapshot is
// let go: while it is held the books' log cannot start over, and each commit
// grows it, which costs the commit more. Each piece is written by its range
// alone: a sync of the file would write every page still cached at once.
// Once others have committed during the copy (`sharing`), the pieces are
// small, so a commit never waits long behind one; with nobody writing they
// are large, so the disk is kept busy.
void write_out_shared(int fd, const DiskShare& share, bool sharing, const CancelToken& token)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    constexpr off_t shared_piece = 256 << 10;
    constexpr off_t alone_piece = 16 << 20;
    for (off_t at = 0; at < st.st_size;) {
        if (token.cancelled())
            throw CopyCancelled();
        // A commit held up behind a piece commits nothing meanwhile: once
        // seen writing, others are taken to go on writing.
        sharing = sharing || share.others_writing();
        const off_t length = std::min<off_t>(sharing ? shared_piece : alone_piece, st.st_size - at);
        // A piece that fails here is written or reported by the sync.
        share.piece(length, [&] {
            ::sync_file_range(fd, at, length, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        });
        at += length;
    }
}

} // namespace

struct CommitWatch::Watched {
    Handle own{nullptr, &sqlite3_close_v2};
    sqlite3_stmt* version = nullptr;
    qint64 last = 0;
    ~Watched() { sqlite3_finalize(version); }
    // The data version now; when it cannot be read, one never seen, so that
    // a file that cannot be watched counts as written.
    qint64 now()
    {
        const qint64 v = version && sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int64(version, 0) : last + 1;
        if (version)
            sqlite3_reset(version);
        return v;
    }
};

CommitWatch::CommitWatch() = default;
CommitWatch::~CommitWatch() = default;

void CommitWatch::watch(sqlite3* connection)
{
    auto w = std::make_unique<Watched>();
    if (sqlite3_prepare_v2(connection, "PRAGMA data_version", -1, &w->version, nullptr) != SQLITE_OK)
        w->version = nullptr;
    w->last = w->now();
    watched_.push_back(std::move(w));
}

void CommitWatch::watch(const QString& path)
{
    try {
        Handle own = open_handle(path, SQLITE_OPEN_READWRITE);
        watch(own.get());
        watched_.back()->own = std::move(own);
    } catch (const UserError&) {
        watched_.push_back(std::make_unique<Watched>());
    }
}

bool CommitWatch::others_committed()
{
    bool any = false;
    for (const auto& w : watched_) {
        const qint64 v = w->now();
        any = any || v != w->last;
        w->last = v;
    }
    return any;
}

std::chrono::nanoseconds copy_check_time() { return std::chrono::nanoseconds(copy_check_nanoseconds.load()); }

void keep_private_file(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString private_folder(const QString& path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw UserError(QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(path)));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void online_copy(const QString& source, const QString& target, const CancelToken& token)
{
    SnapshotCopy(source, target).run(token);
}

SnapshotCopy::SnapshotCopy(const QString& source, const QString& target, bool share_disk)
    : source_(source), target_(target), share_disk_(share_disk)
{
    if (!QFileInfo(source).isFile())
        throw UserError(QStringLiteral("The company file %1 was not found.").arg(QDir::toNativeSeparators(source)));
    QFile::remove(target);
    try {
        // Read-write without create: a file in write-ahead mode needs its
        // shared memory, and a missing file is never made here.
        Handle src = open_handle(source, SQLITE_OPEN_READWRITE);
        // Every page written into the copy is summed on its way to the file.
        pages_ = std::make_unique<WrittenPages>(target);
        Handle dst = open_handle(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, WrittenPages::VFS_NAME);
        keep_private_file(target);
        // The target is a new file that only counts once it is checked and
        // renamed: no journal and no syncs while it fills, one sync at the end.
        exec(dst.get(), "PRAGMA journal_mode=OFF", target);
        exec(dst.get(), "PRAGMA synchronous=OFF", target);
        // One read transaction for the whole copy: the snapshot cannot move
        // under it, so the copy never restarts while others write.
        exec(src.get(), "BEGIN", source);
        QStringList ignored;
        if (sqlite_first_column(src.get(), "SELECT count(*) FROM sqlite_master", &ignored) != SQLITE_OK)
            throw UserError(QStringLiteral("%1 could not be read: %2").arg(QDir::toNativeSeparators(source), errmsg(src.get())));
        src_ = src.release();
        dst_ = dst.release();
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

SnapshotCopy::~SnapshotCopy()
{
    sqlite3_close_v2(src_);
    sqlite3_close_v2(dst_);
    if (!done_)
        QFile::remove(target_);
}

void SnapshotCopy::run(const CancelToken& token)
{
    if (!src_ || !dst_)
        throw std::logic_error("a snapshot copy runs once");
    const Handle src(std::exchange(src_, nullptr), &sqlite3_close_v2);
    Handle dst(std::exchange(dst_, nullptr), &sqlite3_close_v2);
    // First read inside the snapshot, so that its first answer after the copy
    // says whether others committed while the copy was made.
    CommitWatch others;
    if (share_disk_)
        others.watch(src.get());
    bool others_wrote_meanwhile = false;
    {
        sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
        if (!b)
            throw UserError(QStringLiteral("%1 could not be copied: %2").arg(QDir::toNativeSeparators(source_), errmsg(dst.get())));
        int rc = SQLITE_OK;
        while (true) {
            rc = sqlite3_backup_step(b, 4096);
            if (rc == SQLITE_DONE)
                break;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                QThread::msleep(5);
                continue;
            }
            if (rc != SQLITE_OK)
                break;
            if (token.cancelled()) {
                sqlite3_backup_finish(b);
                throw CopyCancelled();
            }
        }
        const int finish = sqlite3_backup_finish(b);
        sqlite3_exec(src.get(), "COMMIT", nullptr, nullptr, nullptr);
        others_wrote_meanwhile = share_disk_ && others.others_committed();
        if (rc != SQLITE_DONE || finish != SQLITE_OK)
            throw UserError(QStringLiteral("%1 could not be copied: %2").arg(QDir::toNativeSeparators(source_), errmsg(dst.get())));
        if (sqlite3_close(dst.release()) != SQLITE_OK)
            throw UserError(QStringLiteral("The copy %1 could not be closed.").arg(QDir::toNativeSeparators(target_)));
    }
    // The copy stands alone: no write-ahead log of its own.
    set_rollback_journal_header(target_);
    if (QByteArray first = pages_->first_page(); mark_rollback_journal(first))
        pages_->expect_first_page(first);
    const auto checked_from = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration saving{};
    const auto count_check_time = qScopeGuard([&] {
        copy_check_nanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - checked_from - saving)
                .count();
    });
    // The copy is proven sound in two parts, side by side. Its structure: the
    // quick check, from its pages still in memory. Its pages: each read back
    // from the disk itself must be the one SQLite wrote, so the copy holds
    // the snapshot's pages byte for byte, indexes included; whether the
    // books' indexes agree with their tables is then a matter of the books,
    // which the full check settles before any set is restored.
    QString structure;
    std::thread structure_check([&] {
        try {
            structure = quick_check(target_);
        } catch (const std::exception& e) {
            structure = QString::fromUtf8(e.what());
        }
    });
    std::optional<QString> on_disk;
    std::exception_ptr failed;
    try {
        // The disk is left to others only while they write: with nobody
        // committing, the copy goes at full speed.
        if (share_disk_)
            for (const QString& path : also_watch_)
                others.watch(path);
        const auto others_wrote = [&] { return others.others_committed(); };
        // While others write, the copy takes a fifth of the disk's time, or
        // more where it must to be written out and read back in time.
        DiskShare sharing(share_disk_ ? SHARED_REST : 0.0, others_wrote);
        const qint64 bytes = QFileInfo(target_).size();
        if (done_by_)
            sharing.pace(2 * bytes + bytes_after_, *done_by_);
        const auto synced_from = std::chrono::steady_clock::now();
        QFile f(target_);
        if (f.open(QIODevice::ReadWrite) && share_disk_)
            write_out_shared(f.handle(), sharing, others_wrote_meanwhile, token);
        if (!f.isOpen() || ::fsync(f.handle()) != 0)
            throw UserError(QStringLiteral("The copy %1 could not be saved to disk.").arg(QDir::toNativeSeparators(target_)));
        f.close();
        // Saving the copy is no part of its checks.
        saving = std::chrono::steady_clock::now() - synced_from;
        if (copy_written_hook)
            copy_written_hook(target_);
        if (done_by_)
            sharing.pace(bytes + bytes_after_, *done_by_);
        on_disk = pages_->verify_on_disk(sharing);
    } catch (...) {
        failed = std::current_exception();
    }
    structure_check.join();
    drop_cached_pages(target_);
    if (failed)
        std::rethrow_exception(failed);
    if (structure != QLatin1String("ok"))
        throw UserError(QStringLiteral("The copy %1 failed its integrity check: %2").arg(QDir::toNativeSeparators(target_), structure.left(300)));
    if (!on_disk) {
        // Writes that were not whole pages cannot be summed: the whole check.
        if (const QString result = parallel_integrity(target_); result != QLatin1String("ok"))
            throw UserError(QStringLiteral("The copy %1 failed its integrity check: %2").arg(QDir::toNativeSeparators(target_), result.left(300)));
    } else if (!on_disk->isEmpty()) {
        throw UserError(QStringLiteral("The copy %1 does not read back as it was written (%2): the disk or its folder "
                                       "may be failing. Try a backup into another folder.")
                            .arg(QDir::toNativeSeparators(target_), *on_disk));
    }
    keep_private_file(target_);
    done_ = true;
}

void set_rollback_journal_header(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw UserError(QStringLiteral("%1 could not be prepared: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    QByteArray head = f.read(20);
    // Not a database header: the checks that follow refuse it.
    if (!mark_rollback_journal(head))
        return;
    f.seek(18);
    if (f.write(head.constData() + 18, 2) != 2)
        throw UserError(QStringLiteral("%1 could not be prepared: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

void check_restore_file(const QString& path, RestoreKind kind, const QString& shown_name)
{
    const QString what = kind == RestoreKind::company ? QStringLiteral("a company backup of this program")
                                                       : QStringLiteral("a document store of this program");
    const auto refuse = [&](const QString& why) {
        throw UserError(QStringLiteral("%1 is not %2: %3. Nothing was changed.").arg(shown_name, what, why));
    };
    const QFileInfo info(path);
    if (info.size() > MAX_RESTORE_DB_BYTES)
        refuse(QStringLiteral("it is larger than %1 GB").arg(MAX_RESTORE_DB_BYTES >> 30));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.read(16).startsWith(QByteArrayLiteral("SQLite format 3")))
        refuse(QStringLiteral("it is no database file"));
    f.close();

    const QSet<QString>& ours = kind == RestoreKind::company ? our_schema_code() : QSet<QString>();
    const Handle h = [&] {
        try {
            return open_handle(path, SQLITE_OPEN_READONLY);
        } catch (const UserError&) {
            refuse(QStringLiteral("it cannot be opened"));
        }
        throw std::logic_error("unreachable");
    }();
    defend(h.get());
    if (kind == RestoreKind::company) {
        QStringList id;
        QStringList version;
        if (sqlite_first_column(h.get(), "PRAGMA application_id", &id) != SQLITE_OK || id.value(0).toLongLong() != COMPANY_FILE_APPLICATION_ID)
            refuse(QStringLiteral("it was not made by this program"));
        if (sqlite_first_column(h.get(), "PRAGMA user_version", &version) != SQLITE_OK)
            refuse(QStringLiteral("its format cannot be read"));
        if (const qint64 format = version.value(0).toLongLong(); format > COMPANY_FILE_SCHEMA_VERSION)
            refuse(QStringLiteral("it was made by a newer version of this program (format %1, this one reads up to %2)")
                       .arg(format)
                       .arg(COMPANY_FILE_SCHEMA_VERSION));
    } else if (const QString why = store::store_file_refusal(h.get()); !why.isEmpty()) {
        refuse(why);
    }
    const QString check = parallel_integrity(path);
    if (check != QLatin1String("ok"))
        refuse(QStringLiteral("it is damaged (%1)").arg(check.left(200)));
    if (kind == RestoreKind::company) {
        QStringList tables;
        if (sqlite_first_column(h.get(), "SELECT name FROM sqlite_master WHERE type = 'table'", &tables) != SQLITE_OK)
            refuse(QStringLiteral("its tables cannot be read"));
        QStringList missing;
        for (const QString& t : company_core_tables())
            if (!tables.contains(t, Qt::CaseInsensitive))
                missing << t;
        if (!missing.isEmpty())
            refuse(QStringLiteral("the tables of its books (%1) are missing").arg(missing.join(QStringLiteral(", "))));
    }
    int rc = SQLITE_OK;
    const QSet<QString> code = schema_code(h.get(), &rc);
    if (rc != SQLITE_OK)
        refuse(QStringLiteral("its schema cannot be read"));
    for (const QString& item : code)
        if (!ours.contains(item))
            refuse(QStringLiteral("it holds %1 that this program does not make").arg(item.section(QLatin1Char(' '), 0, 1)));
}

} // namespace backup
