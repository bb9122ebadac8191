/*
 * Runs one queue call and signals its outcome, passing the reply on as an object because perform
 * returns no other kind.
 */
#include "app/services/portal/signup_queue_worker.h"

SignupQueueWorker::SignupQueueWorker(signup_queue::QueueRequest request) : QObject(nullptr), request_(std::move(request))
{
}

void SignupQueueWorker::run()
{
    const signup_queue::QueueReply reply = signup_queue::perform(request_);
    Q_EMIT done(reply.result ? QVariant(reply.result->toObject()) : QVariant(), reply.error);
}
