#include "app/shell/opening_work.h"

#include "core/platform/worker_hook.h"
#include "ui/kit/job_runner.h"

#include <QEventLoop>
#include <QProgressDialog>

#include <exception>
#include <stdexcept>

namespace {

WorkerHook& opening_hook()
{
    static WorkerHook hook;
    return hook;
}

} // namespace

void opening_work::set_before(std::function<void(const CancelToken& stop)> hook)
{
    opening_hook().set(std::move(hook));
}

void set_up_opening_box(QProgressDialog& box)
{
    box.setWindowTitle(QStringLiteral("Opening the society"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(300);
    box.setAutoClose(false);
    box.setAutoReset(false);
    // Starts the minimum duration afresh: until a value is set the box keeps
    // Qt's own four seconds.
    box.setValue(0);
}

void run_opening_work(QWidget* parent, const QString& text, const Database& db, const std::function<void()>& work)
{
    QProgressDialog box(text, QString(), 0, 0, parent);
    set_up_opening_box(box);
    JobRunner runner;
    QEventLoop loop;
    std::exception_ptr failure;
    // The caller waits in the loop below until the job has ended, so the
    // work may use what it holds by reference.
    runner.run(
        &box, QStringLiteral("opening the society"),
        [db, &work, shown = &box](const CancelToken& stop) {
            // The connection this thread opened goes with the job; the file's
            // set-up is remembered for the process, so the GUI thread's own
            // connection does not repeat it.
            const struct CloseOwnConnection {
                const Database& db;
                ~CloseOwnConnection() { db.close(); }
            } close_own{db};
            try {
                opening_hook()(stop);
                work();
            } catch (...) {
                return std::current_exception();
            }
            // The GUI thread's connection is opened before this one closes:
            // the last connection to close would fold the journal into the
            // file, which opening never did.
            QMetaObject::invokeMethod(
                shown,
                [db] {
                    try {
                        db.connect();
                    } catch (const std::exception&) {
                        // Refused again, with its sentence, where it is used.
                    }
                },
                Qt::BlockingQueuedConnection);
            return std::exception_ptr();
        },
        [&](JobOutcome<std::exception_ptr> outcome) {
            if (outcome.ok())
                failure = *outcome.value;
            else
                failure = std::make_exception_ptr(std::runtime_error(outcome.error.toStdString()));
            loop.quit();
        });
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}
