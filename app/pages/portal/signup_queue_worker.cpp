/*
 * Performs one sign-up queue request on a thread of its own: starting the thread calls run(),
 * whose done signal ends the thread, and the finished thread releases the worker and itself.
 */
#include "app/pages/portal/signup_queue_worker.h"

#include "ui/shell/worker_registry.h"

#include <QThread>

// Has no parent, because Qt does not move an object with a parent to another thread.
SignupQueueWorker::SignupQueueWorker(signup_queue::QueueRequest request) : QObject(nullptr), request_(std::move(request))
{
}

void SignupQueueWorker::run()
{
    const signup_queue::QueueReply reply = signup_queue::perform(request_);
    Q_EMIT done(reply.result ? QVariant(reply.result->toObject()) : QVariant(), reply.error);
}

// The thread comes back unstarted, so the caller can connect to done before starting it.
QThread* SignupQueueWorker::place_on_thread(QObject* owner, WorkerRegistry* registry)
{
    auto* thread = new QThread(owner);
    moveToThread(thread);
    connect(this, &SignupQueueWorker::done, thread, &QThread::quit);
    connect(thread, &QThread::started, this, &SignupQueueWorker::run);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (registry)
        registry->add(thread, QStringLiteral("the sign-up queue request"));
    return thread;
}
