#pragma once
// One cloud sync job off the GUI thread: a registration or a sync cycle, run
// by a service of the worker's own (and so on the worker thread's own
// database connection). Reports once through done(report, error_text): the
// report is a SyncReport in a QVariant, null for a registration or a job that
// failed; the error text is empty on success.

#include "app/services/portal/cloud_sync.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(SyncReport)

class CloudSyncWorker : public QObject {
    Q_OBJECT
public:
    enum class Action {
        bootstrap, // register the society
        sync,      // a cycle that never registers again
        reconnect, // a cycle that registers again once when the token is refused
    };
    // Made without a parent (it is moved to its thread). The job acts for the
    // session's user, or a system actor for the program's own background work.
    CloudSyncWorker(const CompanySession& session, Action action);

    Action action() const { return action_; }
    // Asks the job to stop at its next step; safe from any thread, and even
    // after the worker has gone (the service is shared with the hook).
    std::function<void()> canceller() const
    {
        return [svc = svc_] { svc->cancel(); };
    }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void done(const QVariant& report, const QString& error_text);

private:
    std::shared_ptr<CloudSyncService> svc_;
    Action action_;
};
