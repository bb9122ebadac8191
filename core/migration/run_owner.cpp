#include "core/migration/run_owner.h"

#include <QDir>
#include <QLockFile>
#include <QUuid>

#include <memory>

namespace migration::run_owner {

namespace {

struct ProcessRunLock {
    QString token;
    std::unique_ptr<QLockFile> lock;
};

const ProcessRunLock& process_run_lock()
{
    static const ProcessRunLock held = [] {
        ProcessRunLock p;
        p.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        p.lock = std::make_unique<QLockFile>(lock_path(p.token));
        // Held as long as the process runs; only its owner's death frees it.
        p.lock->setStaleLockTime(0);
        p.lock->tryLock(0);
        return p;
    }();
    return held;
}

} // namespace

QString this_process() { return process_run_lock().token; }

QString lock_path(const QString& token)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("acctarsk-migration-") + token + QStringLiteral(".lock"));
}

bool alive(const QString& token)
{
    if (token.isEmpty())
        return false;
    if (token == this_process())
        return true;
    // A token is a UUID; anything else names no file of ours.
    if (QUuid::fromString(token).isNull())
        return false;
    QLockFile probe(lock_path(token));
    // Only a holder that has ended frees the lock, however old it is.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Held, or not to be told: the run is left as it is.
    return true;
}

} // namespace migration::run_owner
