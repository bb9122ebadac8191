#pragma once
// The worker of one broadcast send: runs BroadcastSendService::send on its
// own thread (and so on its own database connection), passes each progress
// call on as a signal, and reports once at the end.

#include "app/services/messaging/broadcast_send.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

// How a send ended: a result, or an error text (never empty) with the
// account of the recipients handled before it (all zero when none were).
struct SendOutcome {
    std::optional<SendResult> result;
    QString error;
    SendResult partial;
    int roster_size = 0;

    bool reached_anyone() const { return partial.total() > 0; }
};
Q_DECLARE_METATYPE(SendOutcome)

class BroadcastSendWorker : public QObject {
    Q_OBJECT
public:
    BroadcastSendWorker(const BroadcastSendService& service, const Database& db, qint64 broadcast_id,
                        SendScope scope = SendScope::not_reached);

    // Set to ask the run to stop before its next recipient (the window is
    // closing). Shared, so the page can still set it after the worker has
    // gone with its finished thread.
    std::shared_ptr<std::atomic_bool> stop_token() const { return stop_; }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void progress(int done, int total, const QString& name);
    void finished(const SendOutcome& outcome);

private:
    BroadcastSendService service_;
    Database db_;
    qint64 broadcast_id_;
    SendScope scope_;
    std::shared_ptr<std::atomic_bool> stop_ = std::make_shared<std::atomic_bool>(false);
};
