#pragma once
// Copies of SQLite files for backups and restores, and the checks a file
// from a backup passes before it may replace a live one.

#include "core/platform/cancel_token.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace backup {

class WrittenPages;

// The work was cancelled before it finished; nothing it made is left.
class CopyCancelled : public std::runtime_error {
public:
    CopyCancelled() : std::runtime_error("cancelled") {}
};

// Copies the database at `source` into the new file `target` with SQLite's
// online backup, from a connection of its own that holds one read
// transaction for the whole copy: every transaction committed before the copy
// began is in it (write-ahead log included), none after, and writers on other
// connections go on meanwhile. The copy is a rollback-journal file readable
// by the user alone. Before this returns it passes `PRAGMA quick_check`, and
// every page of it, read back from the disk, is the page SQLite wrote (when
// the writes were not whole pages, the whole of `PRAGMA integrity_check`
// stands in for that).
// Throws UserError (the target removed) on any failure, CopyCancelled when
// `token` is cancelled.
void online_copy(const QString& source, const QString& target, const CancelToken& token = {});

// The time spent proving copies sound so far, in the whole program
// (benchmarks print it).
std::chrono::nanoseconds copy_check_time();

// Tests: called with a copy's file once it is on the disk, before it is read
// back.
extern std::function<void(const QString& copy)> copy_written_hook;

// Tells whether any connection but the watch's own has committed to a set of
// database files since it was last asked (SQLite's data version of each).
class CommitWatch {
public:
    CommitWatch();
    ~CommitWatch();
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;
    // Watches through `connection`, which must outlive the watch and be in
    // no transaction while it is asked; watched inside a read transaction,
    // the first asking counts from that transaction's snapshot. A file that
    // cannot be watched counts as committed to at every asking.
    void watch(sqlite3* connection);
    // Watches the file at `path` through a connection of its own.
    void watch(const QString& path);
    bool others_committed();

private:
    struct Watched;
    std::vector<std::unique_ptr<Watched>> watched_;
};

// online_copy in two steps: the source's snapshot is fixed when this is made
// (so copies of two files made in one moment hold one moment) and the copy is
// filled by run(). A copy that did not run to the end removes its target.
// While the books may be written, the copy shares the disk with their
// commits (DiskShare): it takes longer, and posting goes on beside it. With
// every write held, nothing waits on the disk and it goes at full speed.
class SnapshotCopy {
public:
    // Throws UserError.
    SnapshotCopy(const QString& source, const QString& target, bool share_disk = true);
    ~SnapshotCopy();
    SnapshotCopy(const SnapshotCopy&) = delete;
    SnapshotCopy& operator=(const SnapshotCopy&) = delete;
    // Commits to the file at `path` count as well as the source's when the
    // copy shares the disk (the store beside the books).
    void also_watch(const QString& path) { also_watch_ << path; }
    // Shared, the copy is written out and read back by `done_by`, leaving
    // time for `bytes_after` more of the same once it is done (the store's
    // copy after the books'), and leaves the disk to others as far as that
    // allows.
    void done_by(std::chrono::steady_clock::time_point when, qint64 bytes_after = 0)
    {
        done_by_ = when;
        bytes_after_ = bytes_after;
    }
    // Throws UserError, CopyCancelled.
    void run(const CancelToken& token = {});

private:
    QString source_;
    QString target_;
    sqlite3* src_ = nullptr;
    sqlite3* dst_ = nullptr;
    std::unique_ptr<WrittenPages> pages_;
    bool share_disk_ = true;
    QStringList also_watch_;
    std::optional<std::chrono::steady_clock::time_point> done_by_;
    qint64 bytes_after_ = 0;
    bool done_ = false;
};

// Largest database file a restore takes in.
inline constexpr qint64 MAX_RESTORE_DB_BYTES = qint64(8) * 1024 * 1024 * 1024;

// What a file to be restored must be.
enum class RestoreKind {
    company, // our company file: our application id, the books' tables
    store,   // a document store beside a company
};

// Opens `path` read-only and defensively (no schema code trusted) and throws
// UserError with a sentence naming `shown_name` unless it is a sound file of
// the kind: `PRAGMA integrity_check` answers "ok", and it holds no trigger,
// view or virtual table that a new file of ours does not hold. A company file
// also carries our application id, a format no newer than this program's and
// the books' tables; a store file is one StoreDB would open
// (store::store_file_refusal).
void check_restore_file(const QString& path, RestoreKind kind, const QString& shown_name);

// Marks a plain copy of a database file as a rollback-journal file (bytes 18
// and 19 of the header), so a copy of a file in write-ahead mode opens without
// a log of its own. Throws UserError.
void set_rollback_journal_header(const QString& path);

// The file readable and writable by the user alone.
void keep_private_file(const QString& path);
// The folder, created with its parents, open to the user alone.
QString private_folder(const QString& path);

} // namespace backup
