/*
 * Makes a temporary folder named after the program and its process id, holds a shared lock on it,
 * and clears away folders that earlier runs left. The clean-up reads the process id back out of
 * the name and tries the lock, so the name built in the constructor and the expressions in
 * remove_left_temp_folders() must change together.
 */
#include "core/platform/own_temp_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// As QTemporaryDir names a folder of the program's own.
QString program_name()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("qt_temp") : name;
}

int open_folder(const QString& path)
{
    // With O_CLOEXEC a program started from here does not inherit the descriptor, which would keep
    // the lock alive after this process ended.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool process_runs(qint64 pid)
{
    // kill() takes 0 and negative ids as process groups, and a larger number does not fit pid_t.
    // Signal 0 sends nothing; EPERM means the process exists but may not be signalled.
    if (pid <= 0 || pid > 0x7FFFFFFF)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Whether a process holds the folder: its lock, which only its end lets go.
bool folder_held(const QString& path)
{
    const int fd = open_folder(path);
    if (fd < 0)
        return false;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Any failure to get the lock counts as held, so a doubtful folder stays.
    const bool held = rc != 0;
    ::close(fd);
    return held;
}

} // namespace

OwnTempFolder::OwnTempFolder()
    : dir_(QDir(QDir::tempPath())
               .filePath(QStringLiteral("%1-%2-XXXXXX").arg(program_name()).arg(qint64(QCoreApplication::applicationPid()))))
{
    if (!dir_.isValid())
        return;
    held_ = open_folder(dir_.path());
    if (held_ >= 0)
        ::flock(held_, LOCK_SH);
}

OwnTempFolder::~OwnTempFolder()
{
    if (held_ >= 0)
        ::close(held_);
}

int remove_left_temp_folders()
{
    const QDir temp(QDir::tempPath());
    const QString program = QRegularExpression::escape(program_name());
    const QRegularExpression own(QStringLiteral("^%1-(\\d+)-[A-Za-z0-9]{6}$").arg(program));
    const QRegularExpression unnamed(QStringLiteral("^%1-[A-Za-z0-9]{6}$").arg(program));
    static const QSet<QString> check_files{QStringLiteral("reference.db"), QStringLiteral("reference.db-journal"),
                                           QStringLiteral("reference.db-wal"), QStringLiteral("reference.db-shm")};
    const QDateTime an_hour_ago = QDateTime::currentDateTimeUtc().addSecs(-3600);
    int removed = 0;
    for (const QFileInfo& fi : temp.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.isSymLink())
            continue;
        bool left = false;
        if (const QRegularExpressionMatch m = own.match(fi.fileName()); m.hasMatch()) {
            // Both must say no: a process id since taken over by another program keeps the folder
            // for now.
            left = !process_runs(m.captured(1).toLongLong()) && !folder_held(fi.absoluteFilePath());
        } else if (unnamed.match(fi.fileName()).hasMatch() && fi.lastModified().toUTC() < an_hour_ago) {
            // An empty folder, or one with any other entry in it, stays.
            const QStringList entries = QDir(fi.absoluteFilePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            left = !entries.isEmpty() && std::all_of(entries.begin(), entries.end(), [](const QString& e) { return check_files.contains(e); });
        }
        if (left && QDir(fi.absoluteFilePath()).removeRecursively()) {
            ++removed;
            qInfo().noquote() << "removed the temporary folder a stopped run left:" << QDir::toNativeSeparators(fi.absoluteFilePath());
        }
    }
    return removed;
}
