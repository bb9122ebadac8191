#pragma once
// One call to the portal's sign-up queue off the GUI thread. Made without a
// parent and moved to its own thread, it sends exactly one request and
// reports once through done(reply, error_text): the reply object in a
// QVariant (invalid on failure) and the sentence for the user (empty on
// success; also empty for a reply that was JSON null).

#include "app/services/portal/signup_queue.h"

#include <QObject>
#include <QVariant>

class SignupQueueWorker : public QObject {
    Q_OBJECT
public:
    explicit SignupQueueWorker(signup_queue::QueueRequest request);

    const signup_queue::QueueRequest& request() const { return request_; }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void done(const QVariant& reply, const QString& error_text);

private:
    signup_queue::QueueRequest request_;
};
