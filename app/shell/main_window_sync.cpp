// The society window's automatic cloud sync: 5 seconds after the window is
// built and then every 30 minutes, one sync cycle on a worker thread, shown
// only by a label in the status bar. It never registers the society again
// and never switches sync on: a society that is off or not activated is
// left alone.

#include "app/shell/main_window.h"

#include "app/pages/common/society_page_labels.h"
#include "app/services/portal/cloud_sync_worker.h"
#include "core/platform/errors.h"
#include "ui/kit/page.h"

#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAutoSync, "app.main_window")

RWAMainWindow::~RWAMainWindow()
{
    // The sync must have stopped before the window's parts go.
    sync_job_.stop();
}

QString RWAMainWindow::sync_age_phrase(const QDateTime& last, const QDateTime& now)
{
    const qint64 age = last.secsTo(now);
    if (age < 60)
        return QStringLiteral("just now");
    if (age < 3600)
        return QStringLiteral("%1 min ago").arg(age / 60);
    if (age < 86400)
        return QStringLiteral("%1h ago").arg(age / 3600);
    return QLocale::c().toString(last, QStringLiteral("dd MMM HH:mm"));
}

void RWAMainWindow::auto_sync_now()
{
    if (sync_job_.running())
        return;
    // A cycle of this society started elsewhere (the Cloud Sync page): skip the tick.
    if (CloudSyncService::cycle_running(company()))
        return;
    const CloudSyncService svc(company());
    if (!svc.is_enabled()) {
        sync_status_label_->setText(QStringLiteral("Cloud sync: off"));
        return;
    }
    if (svc.sync_token().isEmpty()) {
        sync_status_label_->setText(QStringLiteral("Cloud sync: not activated"));
        return;
    }
    sync_status_label_->setText(QStringLiteral("Cloud sync: syncing\u2026"));

    auto* worker = new CloudSyncWorker(company().acting_for(Actor::for_system(QStringLiteral("automatic sync"))),
                                       CloudSyncWorker::Action::sync);
    sync_job_ = jobs().place(worker, QStringLiteral("the automatic cloud sync"), &CloudSyncWorker::run,
                             &CloudSyncWorker::done, worker->canceller());
    JobRunner::deliver(sync_job_, worker, &CloudSyncWorker::done, this,
                       [this](const QVariant& report, const QString& err) { on_auto_sync_done(report, err); });
    JobRunner::when_over(sync_job_, this, [this] { clear_sync_refs(); });
    sync_job_.start();
}

void RWAMainWindow::on_auto_sync_done(const QVariant& report, const QString& err)
{
    const bool skipped = report.isValid() && report.value<SyncReport>().skipped;
    if (!err.isEmpty()) {
        qCWarning(lcAutoSync).noquote() << "auto-sync error:" << err;
        if (!last_sync_at_)
            sync_status_label_->setText(QStringLiteral("Sync: offline"));
        else
            refresh_sync_label();
    } else if (skipped) {
        // Another cycle of the society ran: nothing new to say.
        if (!last_sync_at_)
            sync_status_label_->setText(QStringLiteral("Cloud sync: \u2026"));
        refresh_sync_label();
    } else {
        last_sync_at_ = sync_clock_ ? sync_clock_() : QDateTime::currentDateTime();
        refresh_sync_label();
    }
    // The Cloud Sync page, once built, shows what the cycle wrote (the first
    // push after a restore, say) without waiting for its next visit.
    if (auto* page = qobject_cast<ScreenPage*>(built_page(QString::fromLatin1(society_pages::CLOUD_SYNC)))) {
        try {
            page->refresh();
        } catch (const std::exception& e) {
            qCWarning(lcAutoSync).noquote() << "Cloud Sync page not refreshed:" << error_text(e);
        }
    }
    Q_EMIT auto_sync_finished();
}

void RWAMainWindow::refresh_sync_label()
{
    if (!last_sync_at_ || !sync_status_label_)
        return;
    const QDateTime now = sync_clock_ ? sync_clock_() : QDateTime::currentDateTime();
    sync_status_label_->setText(QStringLiteral("Last sync: ") + sync_age_phrase(*last_sync_at_, now));
}

void RWAMainWindow::clear_sync_refs()
{
    sync_job_ = Job();
}
