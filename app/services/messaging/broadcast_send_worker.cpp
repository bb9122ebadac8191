/*
 * Runs one broadcast send and reports it through signals: progress after each recipient, then a
 * single finished carrying the result, a partial account or an error text.
 */
#include "app/services/messaging/broadcast_send_worker.h"

namespace {

QString never_empty(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("The send failed without giving a reason.") : t;
}

} // namespace

BroadcastSendWorker::BroadcastSendWorker(const BroadcastSendService& service, const Database& db, qint64 broadcast_id,
                                         SendScope scope)
    : service_(service), db_(db), broadcast_id_(broadcast_id), scope_(scope)
{
    // A queued signal, as used between threads, can carry only registered types.
    qRegisterMetaType<SendOutcome>();
}

void BroadcastSendWorker::run()
{
    SendOutcome outcome;
    try {
        outcome.result = service_.send(
            broadcast_id_, [this](int done, int total, const QString& name) { emit progress(done, total, name); },
            stop_.get(), scope_);
    } catch (const BroadcastSendError& e) {
        // Caught first because only this error brings the account of recipients already handled.
        outcome.error = never_empty(e.message());
        outcome.partial = e.result();
        outcome.roster_size = e.roster_size();
    } catch (const std::exception& e) {
        outcome.error = never_empty(error_text(e));
    } catch (...) {
        outcome.error = never_empty(QString());
    }
    // This thread's connection goes with the thread.
    try {
        // Closed before finished is emitted; a failing close is swallowed so the signal still goes
        // out.
        db_.close();
    } catch (...) {
    }
    emit finished(outcome);
}
