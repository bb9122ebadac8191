/*
 * Records a file swap as compact JSON, reads it back with its paths checked, and uses it to roll
 * the swap back or clear up after it. What is on the disk decides how far a step got, since the
 * journal holds one state for the whole swap and no progress for single steps. Undoing therefore
 * goes in a fixed order: renames, folder syncs, the new record, and only then the removal of the
 * prepared copies. Renames and journal writes report failure by throwing, while removals and
 * folder syncs are best effort and report nothing.
 */
#include "core/backup/restore_journal.h"

#include "core/backup/sqlite_copy.h"
#include "core/platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace backup {
namespace {

std::filesystem::path journal_fs_path(const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); }

// Makes the path absolute and folds "." and ".." by text alone, so "/d/x/../a.db" equals
// "/d/a.db". Symbolic links are not resolved.
QString journal_clean(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

// The suffix goes on the whole target path, so "/d/a.db" gives "/d/a.db.restore-new" in the same
// folder. The swap's renames thus stay within one folder, and syncing the target's parent covers
// them.
QString fresh_of(const SwapStep& s) { return s.target + QLatin1String(RESTORE_NEW_SUFFIX); }
QString old_of(const SwapStep& s) { return s.target + QLatin1String(RESTORE_OLD_SUFFIX); }

[[noreturn]] void journal_unreadable(const QString& path, const QString& why)
{
    throw UnreadableSwapJournal(QStringLiteral("The record %1 of a restore that did not finish cannot be used (%2), so "
                                               "the company's files were left as they are.")
                                    .arg(QDir::toNativeSeparators(path), why));
}

} // namespace

FolderLock::FolderLock(const QString& folder, Mode mode)
{
    // The lock belongs to this open descriptor, so two objects in one process exclude each other
    // as two programs would. Close-on-exec keeps a program started meanwhile from holding the lock
    // on.
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        // A folder that is not there holds nothing to guard.
        held_ = mode == Mode::shared;
        return;
    }
    int rc = 0;
    // A signal can interrupt the wait for a shared lock, which is no refusal, so it is tried
    // again. An exclusive attempt on a folder in use fails at once and ends the loop.
    do {
        rc = ::flock(fd_, mode == Mode::shared ? LOCK_SH : (LOCK_EX | LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void move_path(const QString& from, const QString& to)
{
    // A rename replaces an existing file at the destination without asking, so callers that must
    // not lose one check first, as undo_swap does.
    std::error_code ec;
    std::filesystem::rename(journal_fs_path(from), journal_fs_path(to), ec);
    if (ec)
        throw UserError(QStringLiteral("%1 could not be moved to %2: %3")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), QString::fromLocal8Bit(ec.message().c_str())));
}

bool path_exists(const QString& p)
{
    // The link itself is looked at, not what it points to, so a dangling link still counts as
    // present.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(journal_fs_path(p), ec));
}

void remove_path(const QString& p)
{
    // Errors are dropped, and a path already gone is no error, so cleanups can be repeated.
    std::error_code ec;
    std::filesystem::remove_all(journal_fs_path(p), ec);
}

void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void write_swap_journal(const QString& path, const SwapJournal& journal)
{
    QJsonArray steps;
    for (const SwapStep& s : journal.steps)
        steps.append(QJsonObject{{QStringLiteral("target"), s.target}, {QStringLiteral("fresh"), s.fresh}});
    const QString state = journal.state == SwapState::swapped ? QStringLiteral("swapped")
                        : journal.state == SwapState::undone  ? QStringLiteral("undone")
                                                              : QStringLiteral("swapping");
    const QJsonObject top{{QStringLiteral("state"), state},
                          {QStringLiteral("steps"), steps},
                          {QStringLiteral("safety"), QJsonArray::fromStringList(journal.safety)}};
    // QSaveFile writes a temporary file, syncs it and renames it over the name.
    QSaveFile f(path);
    // Until the commit succeeds, a journal already under this name keeps its old content; a failed
    // open or write never reaches the commit.
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(top).toJson(QJsonDocument::Compact)) < 0 || !f.commit())
        throw UserError(QStringLiteral("The restore could not record its progress in %1: %2. Nothing was changed.")
                            .arg(QDir::toNativeSeparators(path), f.errorString()));
    keep_private_file(path);
    sync_folder(QFileInfo(path).absolutePath());
}

SwapJournal read_swap_journal(const QString& path, const QStringList& allowed, const QString& safety_dir)
{
    constexpr qint64 MAX_JOURNAL_BYTES = 64 * 1024;
    QFile f(path);
    if (f.size() > MAX_JOURNAL_BYTES || !f.open(QIODevice::ReadOnly))
        journal_unreadable(path, QStringLiteral("it cannot be read"));
    // Damaged or empty JSON yields an empty object, hence an empty state, which the last branch
    // below refuses.
    const QJsonObject top = QJsonDocument::fromJson(f.readAll()).object();
    const QString state = top.value(QStringLiteral("state")).toString();
    SwapJournal out;
    if (state == QLatin1String("swapping"))
        out.state = SwapState::swapping;
    else if (state == QLatin1String("swapped"))
        out.state = SwapState::swapped;
    else if (state == QLatin1String("undone"))
        out.state = SwapState::undone;
    else
        journal_unreadable(path, QStringLiteral("it is not in the format this program writes"));
    QSet<QString> targets;
    for (const QString& a : allowed)
        targets.insert(journal_clean(a));
    for (const QJsonValue& v : top.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString target = o.value(QStringLiteral("target")).toString();
        // Only the company's own files are ever renamed.
        if (target.isEmpty() || !targets.contains(journal_clean(target)))
            journal_unreadable(path, QStringLiteral("it names a file that is not the company's"));
        out.steps.push_back({journal_clean(target), o.value(QStringLiteral("fresh")).toBool()});
    }
    // The closing slash makes this a folder test: with "/d/safety", "/d/safety/a" passes and
    // "/d/safety-2/a" does not.
    const QString safety_root = journal_clean(safety_dir) + QLatin1Char('/');
    for (const QJsonValue& v : top.value(QStringLiteral("safety")).toArray()) {
        // Nothing outside the safety copies' folder is ever removed for it.
        const QString file = journal_clean(v.toString());
        if (file.startsWith(safety_root))
            out.safety << file;
    }
    return out;
}

QStringList swap_journal_temporaries(const QString& path)
{
    // QSaveFile's temporary: the name and six letters or digits.
    const QFileInfo fi(path);
    // The wildcard listing below also finds names such as "<journal>.bak"; this pattern keeps only
    // those with exactly six letters or digits after the dot.
    const QRegularExpression pattern(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(fi.fileName())));
    QStringList out;
    const QDir folder(fi.absolutePath());
    for (const QFileInfo& t : folder.entryInfoList({fi.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System))
        if (pattern.match(t.fileName()).hasMatch())
            out << t.absoluteFilePath();
    return out;
}

// The journal's state is not looked at here. One already marked undone needs
// remove_prepared_copies instead: with its prepared copy gone, a restored live file would look
// like a new one moved in and be moved out again.
void undo_swap(const QString& path, const SwapJournal& journal)
{
    const std::vector<SwapStep>& steps = journal.steps;
    QStringList failed;
    // For "a.db" fully swapped, the prepared copy is missing, so "a.db" goes back to
    // "a.db.restore-new" and "a.db.restore-old" becomes "a.db". Cut off between those renames, a
    // second run finds the prepared copy there and does only the latter. A step never begun has no
    // old copy and is left alone. A failure is collected so that the other steps are still tried.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const QString fresh = fresh_of(*it);
        const QString old = old_of(*it);
        try {
            // The prepared one is gone only once it was moved in (until the
            // swap is recorded as undone, nothing removes it).
            if (it->fresh && !path_exists(fresh) && path_exists(it->target))
                move_path(it->target, fresh);
            if (path_exists(old)) {
                if (path_exists(it->target))
                    throw UserError(QStringLiteral("%1 is in the way of its old copy").arg(QDir::toNativeSeparators(it->target)));
                move_path(old, it->target);
            }
        } catch (const UserError& e) {
            failed << e.message();
        }
    }
    // Leaving here keeps the journal and the prepared copies as they are, which a second run
    // needs.
    if (!failed.isEmpty())
        throw UserError(failed.join(QStringLiteral("; ")));
    QSet<QString> folders;
    for (const SwapStep& s : steps)
        folders.insert(QFileInfo(s.target).absolutePath());
    // The renames must be on the disk before the record says undone, or a crash could keep the
    // record and lose the renames.
    for (const QString& folder : std::as_const(folders))
        sync_folder(folder);
    // From here the live files are the ones from before the swap, whatever
    // is removed next.
    write_swap_journal(path, {SwapState::undone, steps, journal.safety});
    remove_prepared_copies(steps);
}

void remove_prepared_copies(const std::vector<SwapStep>& steps)
{
    for (const SwapStep& s : steps) {
        remove_prepared(fresh_of(s));
        sync_folder(QFileInfo(s.target).absolutePath());
    }
}

// Once the old copies go, the swap can no longer be undone, so the journal must already say
// swapped.
void clear_swap(const std::vector<SwapStep>& steps)
{
    for (const SwapStep& s : steps) {
        remove_path(old_of(s));
        remove_prepared(fresh_of(s));
    }
}

QStringList sqlite_side_files(const QString& path)
{
    return {path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

void remove_prepared(const QString& path)
{
    // A prepared company file written to has journal files of its own.
    QStringList files = sqlite_side_files(path);
    // The database itself goes last, after its side files.
    files << path;
    for (const QString& p : std::as_const(files))
        remove_path(p);
}

} // namespace backup
