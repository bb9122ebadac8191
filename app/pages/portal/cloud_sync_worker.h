#pragma once
// One cloud sync job off the GUI thread: a registration or a sync cycle, run
// by a service of the worker's own (and so on the worker thread's own
// database connection). Reports once through done(report, error_text): the
// report is a SyncReport in a QVariant, null for a registration or a job that
// failed; the error text is empty on success.

#include "app/services/portal/cloud_sync.h"
#include "ui/shell/worker_registry.h"

#include <QObject>
#include <QThread>
#include <QVariant>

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
    // Made without a parent (it is moved to its thread). `actor`: the user the
    // job acts for, or a system actor for the program's own background work.
    CloudSyncWorker(const Database& db, qint64 company_id, std::optional<AccountTree> tree, const Actor& actor,
                    Action action);

    Action action() const { return action_; }
    // Asks the job to stop at its next step; safe from any thread.
    void cancel() { svc_->cancel(); }

    // Moves the worker to a new thread owned by `owner`, not yet started: the
    // thread quits after done, and worker and thread are deleted when it has
    // finished. A window's registry (when there is one) waits for or cancels
    // the job before the window goes away.
    QThread* place_on_thread(QObject* owner, WorkerRegistry* registry, const QString& what);

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void done(const QVariant& report, const QString& error_text);

private:
    std::unique_ptr<CloudSyncService> svc_;
    Action action_;
};
