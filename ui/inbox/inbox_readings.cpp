#include "ui/inbox/inbox_readings.h"

#include "ai/doc_processor.h"
#include "core/inbox/doc_inbox.h"
#include "ui/kit/slot_guard.h"

#include <QWidget>

InboxReadings::InboxReadings(QWidget* page) : QObject(page), page_(page) {}

bool InboxReadings::reading(qint64 doc_id) const
{
    // Its entry goes when its outcome has been handed back; a run cancelled
    // with its window never reports.
    const auto it = runs_.constFind(doc_id);
    return it != runs_.constEnd() && !it->cancelled();
}

Job InboxReadings::read(const inbox::InboxDocument& doc, const QString& type_override, const QStringList& ledger_names,
                        const QString& company, Done done, Failed failed)
{
    const qint64 id = doc.id;
    const QString path = doc.stored_path;
    Job job = JobRunner::of(page_)->run(
        this, QStringLiteral("reading an inbox document"),
        [path, type_override, ledger_names, company](const CancelToken& token) {
            return ai::process_document(path, type_override, ledger_names, company, &token);
        },
        [this, id, done = std::move(done), failed = std::move(failed)](JobOutcome<ai::ProcessResult> outcome) {
            runs_.remove(id);
            try {
                if (outcome.ok())
                    done(id, *outcome.value);
                else
                    failed(id, outcome.error);
            } catch (...) {
                slot_guard::report(page_, std::current_exception());
            }
        });
    runs_.insert(id, job);
    return job;
}

void InboxReadings::read_batch(const QList<inbox::InboxDocument>& docs, Batch batch)
{
    batch_docs_ = docs;
    batch_i_ = 0;
    batch_ = std::move(batch);
    batch_running_ = true;
    read_next();
}

void InboxReadings::read_next()
{
    const int n = int(batch_docs_.size());
    while (batch_i_ < n) {
        const qint64 id = batch_docs_[batch_i_].id;
        const std::optional<inbox::InboxDocument> fresh = batch_.fresh(id);
        const QString st = fresh ? fresh->status : QString();
        // A document another run is reading, or one read or closed since the
        // batch began, is left alone.
        if (reading(id) || (st != QLatin1String(inbox::ST_PENDING) && st != QLatin1String(inbox::ST_ERROR))) {
            ++batch_i_;
            continue;
        }
        batch_job_ = read(
            *fresh, QString(), batch_.ledger_names(), batch_.company,
            [this](qint64 d, const ai::ProcessResult& pr) { after_batch_run([&] { batch_.done(d, pr); }); },
            [this](qint64 d, const QString& msg) { after_batch_run([&] { batch_.failed(d, msg); }); });
        batch_.started(batch_i_, n);
        return;
    }
    batch_running_ = false;
    batch_.finished(n);
}

void InboxReadings::after_batch_run(const std::function<void()>& report)
{
    try {
        report();
    } catch (...) {
        slot_guard::report(page_, std::current_exception());
    }
    ++batch_i_;
    read_next();
}
