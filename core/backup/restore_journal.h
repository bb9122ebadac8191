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
// then do the old copies go.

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

struct SwapJournal {
    bool done = false;   // every rename is done: the swap is finished on open
    std::vector<SwapStep> steps;
    QStringList safety;  // the safety copy's files, which a swap undone leaves no use for
};

// Writes the journal through a temporary file and a rename, and syncs it and
// its folder to disk. Throws UserError.
void write_swap_journal(const QString& path, const SwapJournal& journal);

// Reads a journal; every target must be one of `allowed` (else UserError);
// safety files outside `safety_dir` are left out.
SwapJournal read_swap_journal(const QString& path, const QStringList& allowed, const QString& safety_dir);

// Puts every step back as it was, the latest first, whatever point the swap
// reached: the new one out, the old one back, the prepared one removed.
// Throws UserError naming what could not be put back (what was done stays
// done: a second run goes on from there).
void undo_swap(const std::vector<SwapStep>& steps);

// A finished swap: the old copies, and any prepared one left, go.
void clear_swap(const std::vector<SwapStep>& steps);

// Renames a file or folder; throws UserError.
void move_path(const QString& from, const QString& to);
bool path_exists(const QString& path);
// Removes a file or folder with everything below it.
void remove_path(const QString& path);
// Removes a prepared file or folder, with the journal files SQLite may have
// left beside it.
void remove_prepared(const QString& path);
// Flushes a folder's entries (renames, new files) to disk.
void sync_folder(const QString& folder);

} // namespace backup
