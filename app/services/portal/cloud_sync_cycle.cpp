// One sync cycle: the push (with at most one new registration when the user
// asked for it), then the pull. One cycle per society at a time in this
// process: a second caller finds the society busy and does nothing.

#include "app/services/portal/cloud_sync.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)

namespace {

QMutex& running_mutex()
{
    static QMutex m;
    return m;
}

QSet<QString>& running_cycles()
{
    static QSet<QString> s;
    return s;
}

QString cycle_key(const Database& db, qint64 company_id) { return db.path() + QLatin1Char('#') + QString::number(company_id); }

// Holds the society's cycle slot while it lives; `held` is false when another
// cycle has it.
class CycleSlot {
public:
    explicit CycleSlot(QString key) : key_(std::move(key))
    {
        QMutexLocker lock(&running_mutex());
        held_ = !running_cycles().contains(key_);
        if (held_)
            running_cycles().insert(key_);
    }
    ~CycleSlot()
    {
        if (!held_)
            return;
        QMutexLocker lock(&running_mutex());
        running_cycles().remove(key_);
    }
    CycleSlot(const CycleSlot&) = delete;
    CycleSlot& operator=(const CycleSlot&) = delete;
    bool held() const { return held_; }

private:
    QString key_;
    bool held_ = false;
};

const char* const PUSH_COUNTS[] = {"flats_upserted",    "residents_upserted", "notices_upserted",
                                   "polls_upserted",    "complaints_updated", "profile_requests_resolved"};

QJsonObject push_with_reauth(CloudSyncService& sync, CloudSyncService::Reauth reauth)
{
    try {
        return sync.push();
    } catch (const NotBootstrapped&) {
        if (reauth != CloudSyncService::Reauth::once)
            throw;
        qCWarning(lcCloudSync) << "sync token rejected by server \u2014 re-registering this society and retrying the "
                                  "push once.";
    }
    sync.bootstrap();
    sync.stop_if_cancelled();
    return sync.push();
}

} // namespace

bool CloudSyncService::cycle_running(const CompanySession& session)
{
    QMutexLocker lock(&running_mutex());
    return running_cycles().contains(cycle_key(session.db, session.company_id));
}

SyncReport CloudSyncService::sync_all(Reauth reauth)
{
    SyncReport report;
    const CycleSlot slot(cycle_key(db_, company_id_));
    if (!slot.held()) {
        report.skipped = true;
        return report;
    }
    try {
        stop_if_cancelled();
        const QJsonObject reply = push_with_reauth(*this, reauth);
        for (const char* name : PUSH_COUNTS)
            report.pushed.append({QString::fromLatin1(name), reply.value(QLatin1String(name)).toInteger(0)});
    } catch (const std::exception& e) {
        report.errors << QStringLiteral("push: ") + error_text(e);
        return report;
    }
    try {
        stop_if_cancelled();
        report.pulled = pull();
    } catch (const std::exception& e) {
        report.errors << QStringLiteral("pull: ") + error_text(e);
    }
    return report;
}
