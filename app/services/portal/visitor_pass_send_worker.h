#pragma once
// The hand-over of one new visitor pass to the residents' portal, off the GUI
// thread: a dispatcher on the worker thread's own database connection.
// Reports once through done(result, error_text): the SendResult in a
// QVariant, or an empty one and the text of an error that escaped the send.

#include "app/services/portal/visitor_pass_send.h"

#include <QObject>
#include <QVariant>

Q_DECLARE_METATYPE(visitor_pass_send::SendResult)

class VisitorPassSendWorker : public QObject {
    Q_OBJECT
public:
    // Made without a parent (it is moved to its thread).
    VisitorPassSendWorker(const CompanySession& session, VisitorPassRecord pass, QString flat_no,
                          QString resident_phone, int timeout_s = visitor_pass_send::TIMEOUT_S);

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void done(const QVariant& result, const QString& error_text);

private:
    CompanySession session_;
    VisitorPassRecord pass_;
    QString flat_no_;
    QString resident_phone_;
    int timeout_s_;
};
