#include "core/platform/company_hold.h"

#include "core/platform/branding.h"
#include "core/platform/database.h"
#include "core/platform/date_format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The holds of this process by company file. An entry outlives its hold
// only while the hold's release runs (under the mutex), so a take() that
// finds one expired waits for that release instead of calling its own
// process another copy.
struct HoldRegistry {
    std::mutex mutex;
    std::map<QString, std::weak_ptr<const CompanyHold>> by_path;
};

HoldRegistry& hold_registry()
{
    static HoldRegistry r;
    return r;
}

QString hold_key_of(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString user_name()
{
    for (const char* var : {"USER", "USERNAME", "LOGNAME"})
        if (const QString name = qEnvironmentVariable(var); !name.isEmpty())
            return name;
    return {};
}

// Who holds the file, for the sentence another copy is refused with.
QByteArray holder_record()
{
    const QJsonObject o{{QStringLiteral("pid"), qint64(::getpid())},
                        {QStringLiteral("host"), QSysInfo::machineHostName()},
                        {QStringLiteral("user"), user_name()},
                        {QStringLiteral("since"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray read_record(int fd)
{
    QByteArray out(4096, '\0');
    const ssize_t n = ::pread(fd, out.data(), size_t(out.size()), 0);
    out.truncate(n > 0 ? qsizetype(n) : 0);
    return out;
}

// " on this computer (process 4242, user asha, since ...)", or nothing when
// the holder has not said (yet) who it is.
QString where_open(const QByteArray& record)
{
    const QJsonObject o = QJsonDocument::fromJson(record).object();
    const qint64 pid = o.value(QStringLiteral("pid")).toInteger();
    if (pid <= 0)
        return {};
    const QString host = o.value(QStringLiteral("host")).toString();
    const QString user = o.value(QStringLiteral("user")).toString();
    const QString since = o.value(QStringLiteral("since")).toString();
    QStringList details{QStringLiteral("process %1").arg(pid)};
    if (!user.isEmpty())
        details << QStringLiteral("user %1").arg(user);
    if (!since.isEmpty())
        details << QStringLiteral("since %1").arg(date_format::local_time_text(since));
    const QString computer = host.isEmpty() || host == QSysInfo::machineHostName()
                                 ? QStringLiteral("on this computer")
                                 : QStringLiteral("on the computer %1").arg(host);
    return QStringLiteral(" %1 (%2)").arg(computer, details.join(QStringLiteral(", ")));
}

QString open_elsewhere_sentence(const QString& db_path, const QByteArray& record)
{
    return QStringLiteral("The company file %1 is open in another copy of %2%3. A company is worked on in one copy of "
                          "the program at a time: use that copy, or close the company there, then try again.")
        .arg(QDir::toNativeSeparators(db_path), branding::product_name(), where_open(record));
}

[[noreturn]] void lock_file_failed(const QString& db_path, const QString& lock_path, int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        throw CompanyFileError(CompanyFileError::Kind::read_only, company_file_problem(SQLITE_READONLY, db_path, {}));
    throw CompanyFileError(CompanyFileError::Kind::unreadable,
                           QStringLiteral("The company file %1 cannot be opened: its lock file %2 cannot be used (%3).")
                               .arg(QDir::toNativeSeparators(db_path), QDir::toNativeSeparators(lock_path),
                                    QString::fromLocal8Bit(std::strerror(error))));
}

// The lock file opened and locked: a file whose name was removed (by a
// holder letting go) or replaced meanwhile is not the one others lock, so the
// open starts again.
int lock_exclusively(const QString& db_path, const QString& lock_path)
{
    const QByteArray name = QFile::encodeName(lock_path);
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            lock_file_failed(db_path, lock_path, errno);
        int rc = 0;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            const QByteArray record = read_record(fd);
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw CompanyFileError(CompanyFileError::Kind::open_elsewhere, open_elsewhere_sentence(db_path, record));
            lock_file_failed(db_path, lock_path, error);
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
}

} // namespace

QString CompanyHold::lock_file_of(const QString& db_path) { return hold_key_of(db_path) + QStringLiteral(".lock"); }

CompanyHold::CompanyHold(QString db_path, int fd, long long owner) : db_path_(std::move(db_path)), fd_(fd), owner_(owner) {}

CompanyHold::~CompanyHold()
{
    // The name goes while the lock still stands, so nobody locks a file
    // that is about to lose its name.
    if (owner_ == ::getpid())
        ::unlink(QFile::encodeName(lock_file_of(db_path_)).constData());
    if (fd_ >= 0)
        ::close(fd_);
}

std::shared_ptr<const CompanyHold> CompanyHold::take(const QString& db_path)
{
    const QString key = hold_key_of(db_path);
    HoldRegistry& reg = hold_registry();
    for (;;) {
        std::unique_lock lock(reg.mutex);
        const auto it = reg.by_path.find(key);
        if (it != reg.by_path.end()) {
            if (std::shared_ptr<const CompanyHold> held = it->second.lock())
                return held;
            // Being let go right now: its release ends in a moment.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const QString lock_path = lock_file_of(key);
        const int fd = lock_exclusively(key, lock_path);
        const QByteArray record = holder_record();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), size_t(record.size()), 0) != record.size()) {
            // Only the sentence of a refused copy depends on it.
        }
        std::shared_ptr<const CompanyHold> hold(new CompanyHold(key, fd, ::getpid()), [](const CompanyHold* h) {
            HoldRegistry& r = hold_registry();
            std::lock_guard guard(r.mutex);
            r.by_path.erase(h->db_path());
            delete h;
        });
        reg.by_path[key] = hold;
        return hold;
    }
}

bool CompanyHold::held_here(const QString& db_path)
{
    HoldRegistry& reg = hold_registry();
    std::lock_guard lock(reg.mutex);
    const auto it = reg.by_path.find(hold_key_of(db_path));
    return it != reg.by_path.end() && !it->second.expired();
}
