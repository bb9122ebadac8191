#include "ui/kit/job_runner.h"

#include "core/platform/errors.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lc_jobs, "ui.kit.job_runner")

bool Job::running() const
{
    return state_ && state_->thread && !state_->thread->isFinished();
}

void Job::cancel() const
{
    if (!state_)
        return;
    state_->token.cancel();
    if (state_->on_cancel)
        state_->on_cancel();
    QThread* t = state_->thread;
    if (!t)
        return;
    if (!t->isRunning() && !t->isFinished()) {
        // Never started: it never will, and nothing else would free it.
        if (state_->discard)
            state_->discard();
        delete t;
        return;
    }
    t->requestInterruption();
    t->quit();
}

bool Job::wait(QDeadlineTimer deadline) const
{
    QThread* t = thread();
    // Never started: it can never run into its screen's end.
    if (!t || (!t->isRunning() && !t->isFinished()))
        return true;
    return t->wait(deadline);
}

void Job::stop() const
{
    cancel();
    wait();
}

void Job::start() const
{
    if (QThread* t = thread(); t && !t->isRunning() && !t->isFinished())
        t->start();
}

void JobList::add(const Job& job)
{
    std::erase_if(jobs_, [](const Job& j) { return !j.running(); });
    jobs_.push_back(job);
}

int JobList::running() const
{
    return int(std::count_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.running(); }));
}

void JobList::stop() const
{
    for (const Job& j : jobs_)
        j.cancel();
    for (const Job& j : jobs_)
        j.wait();
}

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner()
{
    // Its own jobs only: the holder may be tearing down its children now.
    prune();
    const QStringList busy = stop(jobs_, std::chrono::seconds(30));
    if (!busy.isEmpty())
        qCCritical(lc_jobs).noquote() << "jobs still running when their runner went:" << busy.join(QStringLiteral(", "));
}

JobRunner* JobRunner::of(QObject* object)
{
    QObject* root = object;
    JobRunner* outermost = nullptr;
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* runner = o->findChild<JobRunner*>(QString(), Qt::FindDirectChildrenOnly))
            outermost = runner;
        root = o;
    }
    return outermost ? outermost : new JobRunner(root);
}

Job JobRunner::add(QThread* thread, const QString& what, CancelToken token, std::function<void()> on_cancel,
                   std::function<void()> discard)
{
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    Job job;
    job.state_ = std::make_shared<Job::State>(
        Job::State{thread, what, std::move(token), std::move(on_cancel), std::move(discard)});
    prune();
    jobs_.push_back(job);
    return job;
}

void JobRunner::when_over(const Job& job, QObject* receiver, std::function<void()> fn)
{
    // A short job may have ended before it is asked after: its `finished`
    // has gone by (and its thread may be gone too). Then fn is posted; once
    // either way, both running on the receiver's thread.
    auto once = std::make_shared<std::function<void()>>(std::move(fn));
    const auto call = [once] {
        if (*once)
            std::exchange(*once, {})();
    };
    QThread* t = job.thread();
    if (t)
        connect(t, &QThread::finished, receiver, call);
    if (job && (!t || t->isFinished()))
        QMetaObject::invokeMethod(receiver, call, Qt::QueuedConnection);
}

void JobRunner::prune()
{
    std::erase_if(jobs_, [](const Job& j) { return !j.thread() || j.thread()->isFinished(); });
}

std::vector<Job> JobRunner::all_jobs()
{
    prune();
    std::vector<Job> all = jobs_;
    if (QObject* holder = parent()) {
        for (JobRunner* below : holder->findChildren<JobRunner*>()) {
            if (below == this)
                continue;
            below->prune();
            all.insert(all.end(), below->jobs_.begin(), below->jobs_.end());
        }
    }
    return all;
}

QStringList JobRunner::running()
{
    QStringList out;
    for (const Job& j : all_jobs()) {
        if (j.thread()->isRunning())
            out << j.what();
    }
    return out;
}

QStringList JobRunner::stop_all(std::chrono::milliseconds bound)
{
    const QStringList still = stop(all_jobs(), bound);
    prune();
    return still;
}

QStringList JobRunner::stop(const std::vector<Job>& jobs, std::chrono::milliseconds bound)
{
    for (const Job& j : jobs)
        j.cancel();
    const QDeadlineTimer deadline(bound);
    QStringList still;
    for (const Job& j : jobs) {
        if (!j.wait(deadline))
            still << j.what();
    }
    return still;
}

QString JobRunner::failure_text(const QString& what, const std::exception_ptr& failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = error_text(e);
    } catch (...) {
        text = QStringLiteral("%1 stopped with an unexpected failure.")
                   .arg(what.isEmpty() ? QStringLiteral("The work") : what);
        text[0] = text[0].toUpper();
    }
    qCWarning(lc_jobs).noquote() << what << "failed:" << text;
    return text;
}

void JobRunner::run_guarded(const QString& what, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        failure_text(what, std::current_exception());
        QThread::currentThread()->quit();
    }
}
