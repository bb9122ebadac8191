#pragma once
// The inbox page's readings: a document read into drafts (locally for a
// statement of a known type, else by the model) as a job of the window's
// runner, one run per document at a time, and a batch that reads documents
// one after another. Outcomes are handed back to the page, which applies
// them while the document is still open. GUI thread only.

#include "core/inbox/doc_inbox.h"
#include "ui/kit/job_runner.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace ai {
struct ProcessResult;
}

class InboxReadings : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(qint64 doc_id, const ai::ProcessResult& result)>;
    using Failed = std::function<void(qint64 doc_id, const QString& message)>;

    // A batch's questions and reports; `done` and `failed` run for each
    // document (a failure they throw is reported and the batch goes on).
    struct Batch {
        // The document read afresh; none when it has gone.
        std::function<std::optional<inbox::InboxDocument>(qint64 doc_id)> fresh;
        std::function<QStringList()> ledger_names;
        QString company;
        // The run of document `i` of `n` (from 0) has started.
        std::function<void(int i, int n)> started;
        Done done;
        Failed failed;
        // Every document of the `n` has been read or left alone.
        std::function<void(int n)> finished;
    };

    explicit InboxReadings(QWidget* page);

    // Whether a run is reading the document, its outcome not handed back yet.
    bool reading(qint64 doc_id) const;
    // Starts reading the document as `type_override` (empty: the model
    // decides), offering the model the chart's `ledger_names` and the
    // `company` name; a failure of `done` or `failed` is reported.
    Job read(const inbox::InboxDocument& doc, const QString& type_override, const QStringList& ledger_names,
             const QString& company, Done done, Failed failed);

    // A batch is under way, until its last outcome is handed back.
    bool batch_running() const { return batch_running_; }
    // Reads the documents of `docs` still pending or failed when their turn
    // comes and not being read by another run.
    void read_batch(const QList<inbox::InboxDocument>& docs, Batch batch);

private:
    void read_next();
    void after_batch_run(const std::function<void()>& report);

    QWidget* page_;
    QHash<qint64, Job> runs_;
    QList<inbox::InboxDocument> batch_docs_;
    int batch_i_ = 0;
    Batch batch_;
    Job batch_job_;
    bool batch_running_ = false;
};
