#pragma once
// The journal of a restore's swap, written beside the company file before
// the first rename, so that an open after a crash can finish the swap or put
// every live file back, and the folder lock that keeps such an open away
// from a restore or a backup still under way in this or another program.
//
// Each step of a swap is one live file or folder (the target): it is moved
// aside to "<target>.restore-old", then the new one, prepared as
// "<target>.restore-new", is moved in (a step without a new one only moves
// the live one aside). Once every step is done the journal says so; only
// then do the old copies go. A swap put back is recorded as undone before
// the prepared copies go: until then they are what tells a step moved in
// from one never begun.

#include "core/platform/errors.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace backup {

inline constexpr const char* RESTORE_NEW_SUFFIX = ".restore-new";
inline constexpr const char* RESTORE_OLD_SUFFIX = ".restore-old";
inline constexpr const char* RESTORE_JOURNAL_SUFFIX = ".restore-journal";

// A lock on a folder (flock on the folder itself, so it leaves no file):
// shared while a restore or a backup works in the folder, exclusive for what
// removes what a crash left there. The lock goes with the object.
class FolderLock {
public:
    enum class Mode { shared, exclusive };
    // Shared waits for an exclusive holder; exclusive does not wait and
    // holds nothing when the folder is in use (held() is false).
    FolderLock(const QString& folder, Mode mode);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

struct SwapStep {
    QString target;
    bool fresh = false; // a new one is moved in
};

enum class SwapState {
    swapping, // renames under way: undone on open
    swapped,  // every rename is done: the swap is finished on open
    undone,   // every live file is back: only prepared copies (and the safety copy) are left to go
};

struct SwapJournal {
    SwapState state = SwapState::swapping;
    std::vector<SwapStep> steps;
    QStringList safety;  // the safety copy's files, which a swap undone leaves no use for
};

// A journal this program cannot follow: damaged, empty, of another program
// or naming files that are not the company's. Nothing was touched.
class UnreadableSwapJournal : public UserError {
public:
    using UserError::UserError;
};

// Writes the journal through a temporary file and a rename, and syncs it and
// its folder to disk. Throws UserError.
void write_swap_journal(const QString& path, const SwapJournal& journal);

// Reads a journal; every target must be one of `allowed`; safety files
// outside `safety_dir` are left out. Throws UnreadableSwapJournal.
SwapJournal read_swap_journal(const QString& path, const QStringList& allowed, const QString& safety_dir);

// The temporary files a rewrite of the journal at `path` cut off left.
QStringList swap_journal_temporaries(const QString& path);

// Puts every step of a swap that was not done back as it was, the latest
// first, whatever point the swap reached (the new one out, the old one
// back), records the swap as undone in the journal at `path` (with the
// safety files of `journal`), then removes the prepared copies. Safe to run
// again from any point it is cut off at: a step is put back only while its
// prepared copy tells where it stands. Throws UserError naming what could
// not be put back (what was done stays done: a second run goes on from
// there).
void undo_swap(const QString& path, const SwapJournal& journal);

// The prepared copies of a swap undone, with the journal files SQLite may
// have left beside them.
void remove_prepared_copies(const std::vector<SwapStep>& steps);

// A finished swap: the old copies, and any prepared one left, go.
void clear_swap(const std::vector<SwapStep>& steps);

// Renames a file or folder; throws UserError.
void move_path(const QString& from, const QString& to);
bool path_exists(const QString& path);
// Removes a file or folder with everything below it.
void remove_path(const QString& path);
// Removes a prepared file or folder, with the journal files SQLite may have
// left beside it (its rollback journal first: it would be read into a new
// copy made under the same name).
void remove_prepared(const QString& path);
// The journal files SQLite may leave beside a database file.
QStringList sqlite_side_files(const QString& path);
// Flushes a folder's entries (renames, new files) to disk.
void sync_folder(const QString& folder);

} // namespace backup
