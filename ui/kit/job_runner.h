#pragma once
// The one owner of the program's worker threads. A screen never makes a
// thread: it hands its work to the runner of its window, which starts it,
// passes it a cancel token, delivers its result on the GUI thread, and stops
// and awaits everything when the window closes or switches company. A result
// that comes back after its job was cancelled, or after its screen went, is
// dropped. No running thread is ever destroyed: each deletes itself once it
// has finished.

#include "core/platform/cancel_token.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// How a job run through JobRunner::run ended: its value, or the sentence of
// the failure that escaped it.
template <class R>
struct JobOutcome {
    std::optional<R> value;
    QString error;
    bool ok() const { return value.has_value(); }
};

// A handle to one job; copies share it. Empty until a runner hands one out.
class Job {
public:
    Job() = default;

    explicit operator bool() const { return state_ != nullptr; }
    // Placed or running, and not yet ended.
    bool running() const;
    // Asks the job to stop (its token, its own cancel hook, an interruption
    // request, the end of its thread's event loop). From now on nothing it
    // reports reaches a screen.
    void cancel() const;
    bool cancelled() const { return state_ && state_->token.cancelled(); }
    // True once the job has ended (or never started) before the deadline.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const;
    // Cancels and waits for the end: what a screen does before it goes away.
    void stop() const;
    // Starts a job that JobRunner::place put on its thread.
    void start() const;

    CancelToken token() const { return state_ ? state_->token : CancelToken(); }
    QString what() const { return state_ ? state_->what : QString(); }
    // The thread the job runs on, while it exists.
    QThread* thread() const { return state_ ? state_->thread.data() : nullptr; }

private:
    friend class JobRunner;
    struct State {
        QPointer<QThread> thread;
        QString what;
        CancelToken token;
        std::function<void()> on_cancel;
        // Deletes a placed worker whose thread never started.
        std::function<void()> discard;
    };
    std::shared_ptr<State> state_;
};

// What a job reads for a screen, shared by both: the worker fills the rest
// of a struct derived from it, then sets `read` as its last step; the GUI
// thread reads the rest only once the job has ended with it set.
struct JobRead {
    Job job;
    // Filled; the worker's last step, read on the GUI thread.
    std::atomic<bool> read = false;
    // Its end was taken by the screen (shown, or its failure said).
    bool over = false;

    bool ready() const { return job && !job.running() && read; }
    // Read, waiting for the worker while it runs.
    bool wait() const
    {
        if (!job)
            return false;
        job.wait();
        return read;
    }
};

// The jobs of a screen that runs several at once, for its end.
class JobList {
public:
    // Keeps `job`, forgetting those that have ended.
    void add(const Job& job);
    int running() const;
    // Cancels them all, then waits for each.
    void stop() const;

private:
    std::vector<Job> jobs_;
};

class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject* parent = nullptr);
    // Cancels every job and waits for it (bounded; one that still runs then
    // is logged and left to delete itself when it ends).
    ~JobRunner() override;

    // The runner serving `object`: the outermost one held by it or an
    // ancestor (a main window holds one), else a new one for its top-most
    // ancestor, so a screen outside any window still has its jobs stopped
    // when it goes.
    static JobRunner* of(QObject* object);

    // Runs `work(token)` (returning a value) on a thread of its own. Once it
    // has ended, `done(JobOutcome)` runs on `receiver`'s thread, unless the
    // job was cancelled or `receiver` has gone. An exception escaping `work`
    // becomes the outcome's error sentence. `what` names the work in the
    // sentence shown when it will not stop ("the billing run").
    template <class Work, class Done>
    Job run(QObject* receiver, const QString& what, Work work, Done done);

    // Moves `worker` (made without a parent) to a thread of its own, to call
    // `run` there once started; the thread ends after the worker's
    // `finished` signal, and worker and thread are deleted then (both at
    // once when the job is cancelled before it started). `on_cancel`
    // (thread-safe, called on cancel) asks the worker to stop. Connect the
    // worker's reports through deliver(), then start() the job.
    template <class W, class... Args>
    Job place(W* worker, const QString& what, void (W::*run)(), void (W::*finished)(Args...),
              std::function<void()> on_cancel = {});

    // Connects a worker's `signal` to `fn` on `receiver`'s thread; nothing
    // arrives once the job is cancelled or the receiver has gone.
    template <class W, class Signal, class Fn>
    static void deliver(const Job& job, W* worker, Signal signal, QObject* receiver, Fn fn);

    // Calls `fn` on `receiver`'s thread once the job's thread has ended,
    // cancelled or not: for screens to leave their busy state.
    static void when_over(const Job& job, QObject* receiver, std::function<void()> fn);

    // Names of the jobs still running, oldest first. Jobs of runners held
    // further down (a page that started one before it joined the window)
    // count as this runner's own, here and in stop_all.
    QStringList running();
    // Cancels every job, then waits for all of them until `bound` has passed
    // in total. Returns the names of those still running; empty when all
    // have ended.
    QStringList stop_all(std::chrono::milliseconds bound);

private:
    Job add(QThread* thread, const QString& what, CancelToken token, std::function<void()> on_cancel,
            std::function<void()> discard = {});
    void prune();
    // This runner's jobs and those of the runners below its holder.
    std::vector<Job> all_jobs();
    // Cancels `jobs`, then waits for them until `bound` has passed in total;
    // the names of those still running.
    static QStringList stop(const std::vector<Job>& jobs, std::chrono::milliseconds bound);
    // The sentence for a failure that escaped a job, logged with its name.
    static QString failure_text(const QString& what, const std::exception_ptr& failure);
    // Calls `body`; a failure escaping it is logged and ends the thread.
    static void run_guarded(const QString& what, const std::function<void()>& body);

    std::vector<Job> jobs_;
};

template <class Work, class Done>
Job JobRunner::run(QObject* receiver, const QString& what, Work work, Done done)
{
    using R = std::decay_t<std::invoke_result_t<Work&, const CancelToken&>>;
    static_assert(!std::is_void_v<R>, "a job returns its result");
    const CancelToken token;
    auto outcome = std::make_shared<JobOutcome<R>>();
    QThread* thread = QThread::create([work = std::move(work), token, outcome, what]() mutable {
        try {
            outcome->value.emplace(work(token));
        } catch (...) {
            outcome->error = failure_text(what, std::current_exception());
        }
    });
    Job job = add(thread, what, token, {});
    // The outcome is handed over only after the thread has ended, so a screen
    // that sees it never waits for a thread still winding down.
    when_over(job, receiver ? receiver : this, [token, outcome, done = std::move(done)]() mutable {
        if (!token.cancelled())
            done(std::move(*outcome));
    });
    job.start();
    return job;
}

template <class W, class... Args>
Job JobRunner::place(W* worker, const QString& what, void (W::*run)(), void (W::*finished)(Args...),
                     std::function<void()> on_cancel)
{
    auto* thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, [worker, run, what] {
        run_guarded(what, [worker, run] { (worker->*run)(); });
    });
    // On the worker's own thread: a GUI thread that is waiting for the job
    // cannot hold up the end of its loop.
    QObject::connect(worker, finished, worker, [] { QThread::currentThread()->quit(); }, Qt::DirectConnection);
    // Deleted on its own thread as that thread ends, before the thread
    // object is let go: a deferred delete posted there may never be served.
    const QPointer<W> held(worker);
    QObject::connect(thread, &QThread::finished, thread, [held] { delete held.data(); }, Qt::DirectConnection);
    return add(thread, what, CancelToken(), std::move(on_cancel), [held] { delete held.data(); });
}

template <class W, class Signal, class Fn>
void JobRunner::deliver(const Job& job, W* worker, Signal signal, QObject* receiver, Fn fn)
{
    QObject::connect(worker, signal, receiver, [token = job.token(), fn = std::move(fn)](const auto&... args) mutable {
        if (!token.cancelled())
            fn(args...);
    });
}
