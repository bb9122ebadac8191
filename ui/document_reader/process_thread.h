#pragma once
// The reading run of the document reader: the document's text by
// DocumentParser, then its vouchers by VoucherAI, off the GUI thread. It runs
// as a job of the window's JobRunner and ends with exactly one of `finished`
// and `error`, then `over`.

#include "ai/document_parser.h"
#include "ai/voucher_ai.h"
#include "core/platform/cancel_token.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ProcessThread : public QObject {
    Q_OBJECT
public:
    ProcessThread(QString filepath, QString doc_type, QString api_key, QStringList ledger_names,
                  QString company_name);

    // Stops a superseded run's model calls early; set before the job starts.
    void set_cancel_token(const CancelToken& token) { token_ = token; }
    void run();

    const QString filepath;
    const QString doc_type;
    const QString api_key;
    const QStringList ledger_names;
    const QString company_name;

signals:
    void progress(const QString& msg);
    void finished(const QList<ai::ExtractedVoucher>& vouchers, const ai::ExtractionResult& result);
    void error(const QString& msg);
    void over();

private:
    CancelToken token_;
};
