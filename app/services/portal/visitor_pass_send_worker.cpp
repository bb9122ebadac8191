/*
 * Runs one pass dispatch and ends by emitting done, whether the send returned or threw. run builds
 * the dispatcher from its own copy of the session, closes that session's database and only then
 * emits.
 */
#include "app/services/portal/visitor_pass_send_worker.h"

VisitorPassSendWorker::VisitorPassSendWorker(const CompanySession& session, VisitorPassRecord pass,
                                             QString flat_no, QString resident_phone, int timeout_s)
    : QObject(nullptr), session_(session), pass_(std::move(pass)), flat_no_(std::move(flat_no)),
      resident_phone_(std::move(resident_phone)), timeout_s_(timeout_s)
{
    qRegisterMetaType<visitor_pass_send::SendResult>();
}

void VisitorPassSendWorker::run()
{
    QVariant result;
    QString err;
    try {
        VisitorPassDispatcher dispatcher(session_);
        dispatcher.set_timeout_seconds(timeout_s_);
        result = QVariant::fromValue(dispatcher.send(pass_, flat_no_, resident_phone_));
    } catch (const std::exception& e) {
        err = error_text(e);
    } catch (...) {
        err = QStringLiteral("The pass could not be handed to the residents' portal.");
    }
    // Covers an exception whose text is blank, so a listener without a result has a sentence to
    // show.
    if (!result.isValid() && err.trimmed().isEmpty())
        err = QStringLiteral("The pass could not be handed to the residents' portal.");
    // This thread's connection goes with the thread.
    try {
        // A failing close is swallowed, since it must not keep the outcome from being reported.
        session_.db.close();
    } catch (...) {
    }
    Q_EMIT done(result, err);
}
