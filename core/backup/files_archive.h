#pragma once
// The company's document folders in a backup set: one zip archive (libzip)
// whose entries sit under one top folder per company folder ("documents/",
// "inbox/"), written from the folders and unpacked back into them after every
// entry was checked.

#include "core/platform/cancel_token.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace backup {

// One company folder and the top folder its files take in the archive.
struct ArchiveFolder {
    QString prefix; // "documents", "inbox"
    QString dir;
};

// Caps for an archive a restore takes in.
inline constexpr qint64 MAX_ARCHIVE_ENTRIES = 200000;
inline constexpr qint64 MAX_ARCHIVE_ENTRY_BYTES = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 MAX_ARCHIVE_TOTAL_BYTES = qint64(32) * 1024 * 1024 * 1024;
// An archive that does not say what it holds (made before archives did)
// unpacks to at most this many times its own size, or this floor.
inline constexpr qint64 MAX_UNSTATED_ARCHIVE_RATIO = 20;
inline constexpr qint64 UNSTATED_ARCHIVE_FLOOR_BYTES = qint64(64) * 1024 * 1024;

// What an archive holds as its entries declare it, checked against what it
// says it holds.
struct ArchiveContents {
    qint64 files = 0;
    qint64 total = 0; // bytes unpacked
};

// True when any of the folders holds a file (links are not followed).
bool folders_hold_files(const QVector<ArchiveFolder>& folders);

// Writes the folders' files into a new archive at `zip_path` (readable by the
// user alone), which says in its comment how many files and bytes it holds;
// links and anything but plain files are left out, and a file is taken at
// the size it had when the folders were listed. Throws UserError (nothing
// left at zip_path), CopyCancelled when cancelled.
void write_files_archive(const QString& zip_path, const QVector<ArchiveFolder>& folders,
                         const CancelToken& token = {});

// Refuses (UserError naming `shown_name`) an archive with an entry outside
// the top folders given (absolute path, "..", a backslash, another top
// folder), a link, or over the caps; and one whose entries come to more than
// it says it holds, or, saying nothing, to more than MAX_UNSTATED_ARCHIVE_RATIO
// times its size. Reads no entry's content.
ArchiveContents check_files_archive(const QString& zip_path, const QStringList& prefixes, const QString& shown_name);

// Unpacks a checked archive: each top folder's files go into its target
// folder (made, readable by the user alone), which must not exist yet.
// Decompressed sizes are held to what the entries declare. Throws UserError.
void extract_files_archive(const QString& zip_path, const QVector<ArchiveFolder>& targets);

} // namespace backup
