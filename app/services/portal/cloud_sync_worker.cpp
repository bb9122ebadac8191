/*
 * Runs the chosen job on the thread that calls run() and turns what it returns or throws into the
 * report and error text of a single done signal. The service is closed before the signal goes out.
 */
#include "app/services/portal/cloud_sync_worker.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSyncWorker, "app.pages.cloud_sync_worker")

CloudSyncWorker::CloudSyncWorker(const CompanySession& session, Action action)
    : QObject(nullptr), svc_(std::make_shared<CloudSyncService>(session)), action_(action)
{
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
            // A cycle that finishes can still carry errors: two of them arrive as "a; b" beside a
            // valid report, so test both values.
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
