/*
 * Runs one portal registration or sync cycle on a thread of its own and reports the outcome in a
 * single signal. The constructor builds the service and gives it its actor; place_on_thread() then
 * wires the thread's start to run(), done to quit, and the thread's end to the deletion of both
 * objects, so it has to be called before the thread is started. A UserError or standard exception
 * inside the job reaches the receiver as text.
 */
#include "app/pages/portal/cloud_sync_worker.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSyncWorker, "app.pages.cloud_sync_worker")

CloudSyncWorker::CloudSyncWorker(const Database& db, qint64 company_id, std::optional<AccountTree> tree,
                                 const Actor& actor, Action action)
    : QObject(nullptr), svc_(std::make_unique<CloudSyncService>(db, company_id, std::move(tree))), action_(action)
{
    svc_->act_for(actor);
}

void CloudSyncWorker::run()
{
    QVariant report;
    QString err;
    try {
        if (action_ == Action::bootstrap) {
            svc_->bootstrap();
        } else {
            const SyncReport r = svc_->sync_all(action_ == Action::reconnect ? CloudSyncService::Reauth::once
                                                                              : CloudSyncService::Reauth::never);
            // A cycle can finish with errors: the report still goes out, beside its errors joined
            // as "first; second".
            err = r.errors.join(QStringLiteral("; "));
            report = QVariant::fromValue(r);
        }
    } catch (const UserError& e) {
        // CloudSyncError, or a refusal such as a missing permission.
        err = e.message();
    } catch (const std::exception& e) {
        qCCritical(lcSyncWorker).noquote() << "sync worker crashed:" << error_text(e);
        err = QStringLiteral("unexpected: ") + error_text(e);
    }
    // The connection this thread opened goes with the thread.
    try {
        svc_->db().close();
    } catch (...) {
    }
    Q_EMIT done(report, err);
}

QThread* CloudSyncWorker::place_on_thread(QObject* owner, WorkerRegistry* registry, const QString& what)
{
    auto* thread = new QThread(owner);
    moveToThread(thread);
    connect(thread, &QThread::started, this, &CloudSyncWorker::run);
    connect(this, &CloudSyncWorker::done, thread, &QThread::quit);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (registry) {
        // The registry may hold this callback longer than the worker lives, as the worker deletes
        // itself, hence the guarded pointer.
        QPointer<CloudSyncWorker> self = this;
        registry->add(thread, what, [self] {
            if (self)
                self->cancel();
        });
    }
    return thread;
}
