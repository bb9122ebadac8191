/*
 * Keeps the list of a window's worker threads, sheds finished or deleted ones whenever it is used,
 * and stops the rest within one time limit.
 */
#include "ui/shell/worker_registry.h"

#include <QDeadlineTimer>

#include <algorithm>

void WorkerRegistry::add(QThread* thread, const QString& what, std::function<void()> cancel)
{
    if (!thread)
        return;
    prune();
    entries_.push_back({thread, what, std::move(cancel)});
}

void WorkerRegistry::prune()
{
    std::erase_if(entries_, [](const Entry& e) { return !e.thread || e.thread->isFinished(); });
}

QStringList WorkerRegistry::running()
{
    prune();
    QStringList out;
    for (const Entry& e : entries_) {
        if (e.thread->isRunning())
            out << e.what;
    }
    return out;
}

QStringList WorkerRegistry::stop_all(std::chrono::milliseconds bound)
{
    prune();
    // All workers are asked before the first wait, so they wind down side by side instead of one
    // after another.
    for (Entry& e : entries_) {
        if (e.cancel)
            e.cancel();
        e.thread->requestInterruption();
        e.thread->quit();
    }
    // One deadline serves all the waits: with a bound of 2000 ms, a first worker that takes 1500
    // leaves 500 for the others together.
    const QDeadlineTimer deadline(bound);
    QStringList still;
    for (Entry& e : entries_) {
        if (!e.thread)
            continue;
        // Not started yet: it can never run into the window's end.
        if (!e.thread->isRunning() && !e.thread->isFinished())
            continue;
        if (!e.thread->wait(deadline))
            still << e.what;
    }
    prune();
    return still;
}

void wait_for_child_threads(QObject* owner)
{
    for (QThread* t : owner->findChildren<QThread*>(Qt::FindDirectChildrenOnly)) {
        t->quit();
        t->wait();
    }
}
