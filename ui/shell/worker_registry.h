#pragma once
// The background workers of one main window. Pages register each QThread
// they start; before the window goes away (close, company switch) every
// worker is asked to stop and awaited for a bounded time, so no running
// thread is ever destroyed with its window.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <vector>

class WorkerRegistry {
public:
    WorkerRegistry() = default;
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;

    // Watches `thread` until it has finished. `what` names the work in the
    // sentence shown when it cannot be stopped ("the bank import").
    // `cancel` asks the work to end early; it runs on the GUI thread and must
    // only set a flag or similar.
    void add(QThread* thread, const QString& what, std::function<void()> cancel = {});

    // Descriptions of the workers still running, oldest first.
    QStringList running();

    // Asks every running worker to stop (its cancel function, an interruption
    // request and the end of its event loop), then waits for all of them
    // until `bound` has passed in total. Returns those still running; empty
    // when everything has stopped.
    QStringList stop_all(std::chrono::milliseconds bound);

private:
    struct Entry {
        QPointer<QThread> thread;
        QString what;
        std::function<void()> cancel;
    };
    void prune();
    std::vector<Entry> entries_;
};

// Ends the event loop of every QThread that is a direct child of `owner` and
// waits for each: a page owning its job threads calls this on destruction,
// since a thread may still be winding down after its job reported done.
void wait_for_child_threads(QObject* owner);
