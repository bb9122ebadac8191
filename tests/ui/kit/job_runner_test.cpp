// The job runner with real threads: results arrive on the GUI thread, a
// cancelled job or a receiver that went gets nothing, failures become
// sentences, and a runner that goes (a window closing) cancels and waits.
#include "core/platform/errors.h"
#include "ui/kit/job_runner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Waits until the job's thread has ended and its queued reports are in.
void settle(const Job& job)
{
    ASSERT_TRUE(job.wait(QDeadlineTimer(10s)));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs until cancelled, and says so in its result.
QString until_cancelled(const CancelToken& token)
{
    while (!token.cancelled())
        QThread::msleep(2);
    return QStringLiteral("stopped");
}

TEST(JobRunner, DeliversTheValueOrTheFailureOnTheGuiThread)
{
    const struct {
        const char* name;
        std::function<QString(const CancelToken&)> work;
        std::optional<QString> value;
        QString error;
    } cases[] = {
        {"value", [](const CancelToken&) { return QStringLiteral("42 flats"); }, QStringLiteral("42 flats"), {}},
        {"user error",
         [](const CancelToken&) -> QString { throw UserError(QStringLiteral("The period is locked.")); },
         std::nullopt, QStringLiteral("The period is locked.")},
        {"other exception", [](const CancelToken&) -> QString { throw std::runtime_error("disk full"); },
         std::nullopt, QStringLiteral("disk full")},
        {"not an exception", [](const CancelToken&) -> QString { throw 7; }, std::nullopt,
         QStringLiteral("The count stopped with an unexpected failure.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        std::optional<JobOutcome<QString>> seen;
        QThread* delivered_on = nullptr;
        const Job job = JobRunner::of(&page)->run(&page, QStringLiteral("the count"), c.work,
                                                  [&](const JobOutcome<QString>& outcome) {
                                                      seen = outcome;
                                                      delivered_on = QThread::currentThread();
                                                  });
        settle(job);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->value, c.value);
        EXPECT_EQ(seen->error, c.error);
        EXPECT_EQ(seen->ok(), c.value.has_value());
        EXPECT_EQ(delivered_on, QCoreApplication::instance()->thread());
        EXPECT_FALSE(job.running());
    }
}

// A job short enough to end before anyone asks after it: asked then, before
// its thread is let go and after, the call still comes, once.
TEST(JobRunner, AJobThatEndedBeforeItWasAskedAfterIsStillOverOnce)
{
    for (const bool thread_gone : {false, true}) {
        SCOPED_TRACE(thread_gone ? "thread gone" : "thread ended");
        QWidget page;
        const Job job = JobRunner::of(&page)->run(&page, QStringLiteral("the count"),
                                                  [](const CancelToken&) { return 1; }, [](const JobOutcome<int>&) {});
        ASSERT_TRUE(job.wait(QDeadlineTimer(10s)));
        if (thread_gone)
            settle(job);
        ASSERT_EQ(job.thread() == nullptr, thread_gone);
        int over = 0;
        JobRunner::when_over(job, &page, [&] { ++over; });
        settle(job);
        EXPECT_EQ(over, 1);
    }
}

TEST(JobRunner, ACancelledJobOrAGoneReceiverGetsNoResult)
{
    // Cancelled while it runs: it stops, and its late result is dropped.
    QWidget page;
    bool delivered = false;
    const Job job = JobRunner::of(&page)->run(&page, QStringLiteral("the import"), until_cancelled,
                                              [&](const JobOutcome<QString>&) { delivered = true; });
    EXPECT_TRUE(job.running());
    job.cancel();
    EXPECT_TRUE(job.cancelled());
    settle(job);
    EXPECT_FALSE(delivered);

    // Finished, but the screen it reports to went first.
    std::atomic<bool> release{false};
    auto* dialog = new QDialog(&page);
    const Job orphan = JobRunner::of(dialog)->run(
        dialog, QStringLiteral("the test send"),
        [&release](const CancelToken&) {
            while (!release)
                QThread::msleep(2);
            return 1;
        },
        [&](const JobOutcome<int>&) { delivered = true; });
    delete dialog;
    release = true;
    settle(orphan);
    EXPECT_FALSE(delivered);
}

// A worker object of the kind the services provide: reports progress, then
// its end, and stops early when its flag is set.
class CountingWorker : public QObject {
    Q_OBJECT
public:
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool>* hold = nullptr;
    bool throw_instead = false;

public Q_SLOTS:
    void run()
    {
        if (throw_instead)
            throw std::runtime_error("worker broke");
        for (int i = 1; i <= 3; ++i)
            Q_EMIT progress(i);
        while (hold && *hold && !*stop)
            QThread::msleep(2);
        Q_EMIT finished(*stop ? QStringLiteral("stopped") : QStringLiteral("done"));
    }

Q_SIGNALS:
    void progress(int step);
    void finished(const QString& how);
};

TEST(JobRunner, APlacedWorkerReportsUntilCancelledAndGoesWithItsThread)
{
    QWidget page;
    JobRunner* runner = JobRunner::of(&page);

    // Runs to its end: every report arrives, in order, then worker and thread go.
    auto* worker = new CountingWorker;
    QPointer<CountingWorker> alive(worker);
    QList<int> steps;
    QString end;
    Job job = runner->place(worker, QStringLiteral("the count"), &CountingWorker::run, &CountingWorker::finished);
    JobRunner::deliver(job, worker, &CountingWorker::progress, &page, [&](int step) { steps << step; });
    JobRunner::deliver(job, worker, &CountingWorker::finished, &page, [&](const QString& how) { end = how; });
    EXPECT_TRUE(job.running()) << "placed counts as busy before it starts";
    job.start();
    settle(job);
    EXPECT_EQ(steps, QList<int>({1, 2, 3}));
    EXPECT_EQ(end, QStringLiteral("done"));
    EXPECT_FALSE(alive);
    EXPECT_EQ(job.thread(), nullptr);

    // Cancelled mid-run: its own hook stops it, its end is not delivered, but
    // the screen still hears that the job is over.
    std::atomic<bool> hold{true};
    worker = new CountingWorker;
    worker->hold = &hold;
    end.clear();
    bool over = false;
    job = runner->place(worker, QStringLiteral("the count"), &CountingWorker::run, &CountingWorker::finished,
                        [stop = worker->stop] { *stop = true; });
    JobRunner::deliver(job, worker, &CountingWorker::finished, &page, [&](const QString& how) { end = how; });
    JobRunner::when_over(job, &page, [&] { over = true; });
    job.start();
    job.cancel();
    settle(job);
    EXPECT_TRUE(end.isEmpty());
    EXPECT_TRUE(over);

    // A failure escaping the worker ends its thread instead of the program.
    worker = new CountingWorker;
    worker->throw_instead = true;
    job = runner->place(worker, QStringLiteral("the count"), &CountingWorker::run, &CountingWorker::finished);
    job.start();
    settle(job);
    EXPECT_FALSE(job.running());
}

// However a placed job ends (or never starts), its worker and thread are
// gone once it is over: nothing a page placed outlives its run.
TEST(JobRunner, NoPlacedWorkerOutlivesItsRun)
{
    const struct {
        const char* name;
        bool hold;
        bool throws;
        std::function<void(Job&, std::unique_ptr<QWidget>&)> end;
    } cases[] = {
        {"runs to its end", false, false, [](Job& job, auto&) { job.start(); }},
        {"cancelled while running", true, false,
         [](Job& job, auto&) {
             job.start();
             job.cancel();
         }},
        {"its run throws", false, true, [](Job& job, auto&) { job.start(); }},
        {"its page goes while it runs", true, false,
         [](Job& job, auto& page) {
             job.start();
             page.reset();
         }},
        {"cancelled before it started", false, false,
         [](Job& job, auto&) {
             job.cancel();
             job.start();
         }},
        {"its page goes before it started", false, false, [](Job&, auto& page) { page.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_unique<QWidget>();
        std::atomic<bool> hold{c.hold};
        auto* worker = new CountingWorker;
        worker->hold = &hold;
        worker->throw_instead = c.throws;
        const QPointer<CountingWorker> alive(worker);
        Job job = JobRunner::of(page.get())->place(worker, QStringLiteral("the count"), &CountingWorker::run,
                                                   &CountingWorker::finished, [stop = worker->stop] { *stop = true; });
        const QPointer<QThread> thread(job.thread());
        c.end(job, page);
        settle(job);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive && !thread; }, 60000))
            << "worker " << bool(alive) << ", thread " << bool(thread);
        EXPECT_FALSE(job.running());
    }
}

TEST(JobRunner, StopAllStopsWhatCanStopAndNamesWhatCannot)
{
    JobRunner runner;
    std::atomic<bool> release{false};
    const auto done = [](const JobOutcome<QString>&) {};
    const Job polite = runner.run(nullptr, QStringLiteral("the import"), until_cancelled, done);
    const Job interrupted = runner.run(
        nullptr, QStringLiteral("the sync"),
        [](const CancelToken&) {
            while (!QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(2);
            return QString();
        },
        done);
    const Job stubborn = runner.run(
        nullptr, QStringLiteral("the bank feed"),
        [&release](const CancelToken&) {
            while (!release)
                QThread::msleep(2);
            return QString();
        },
        done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.running().size() == 3; }, 60000));
    EXPECT_EQ(runner.running(), QStringList({"the import", "the sync", "the bank feed"}));

    EXPECT_EQ(runner.stop_all(150ms), QStringList({"the bank feed"}));
    EXPECT_FALSE(polite.running());
    EXPECT_FALSE(interrupted.running());
    EXPECT_TRUE(stubborn.cancelled());
    EXPECT_EQ(runner.running(), QStringList({"the bank feed"}));

    release = true;
    EXPECT_TRUE(runner.stop_all(5s).isEmpty());
    EXPECT_TRUE(runner.running().isEmpty());
}

TEST(JobRunner, AWindowThatGoesCancelsAndWaitsForItsJobs)
{
    auto window = std::make_unique<QWidget>();
    auto* runner = new JobRunner(window.get());
    auto* page = new QWidget(window.get());
    auto* dialog = new QDialog(page);
    // The page and its dialogs find the window's runner.
    EXPECT_EQ(JobRunner::of(page), runner);
    EXPECT_EQ(JobRunner::of(dialog), runner);

    bool delivered = false;
    const auto note = [&](const JobOutcome<QString>&) { delivered = true; };
    const Job job = JobRunner::of(dialog)->run(dialog, QStringLiteral("the sync"), until_cancelled, note);
    // A page that started a job before it joined the window: the window
    // stops that job too, and the page's later jobs are the window's.
    auto* early = new QWidget;
    const Job before = JobRunner::of(early)->run(early, QStringLiteral("the status"), until_cancelled, note);
    early->setParent(window.get());
    EXPECT_EQ(JobRunner::of(early), runner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->running().size() == 2; }, 60000));
    EXPECT_EQ(runner->running(), QStringList({"the sync", "the status"}));

    QList<QPointer<QThread>> threads = {job.thread(), before.thread()};
    window.reset();
    EXPECT_TRUE(job.cancelled() && before.cancelled());
    for (const QPointer<QThread>& t : threads)
        EXPECT_TRUE(!t || t->isFinished()) << "no thread outlives its window running";
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);

    // Outside any window the top-most ancestor gets a runner of its own.
    QWidget host;
    auto* lone = new QWidget(&host);
    JobRunner* made = JobRunner::of(lone);
    EXPECT_EQ(made->parent(), &host);
    EXPECT_EQ(JobRunner::of(&host), made);
}

TEST(JobList, CountsWhatRunsAndStopsThemAll)
{
    JobRunner runner;
    JobList list;
    const auto done = [](const JobOutcome<QString>&) {};
    const Job quick = runner.run(nullptr, QStringLiteral("the status"), [](const CancelToken&) { return QString(); }, done);
    list.add(quick);
    ASSERT_TRUE(quick.wait(QDeadlineTimer(5s)));
    const Job first = runner.run(nullptr, QStringLiteral("the upload"), until_cancelled, done);
    const Job second = runner.run(nullptr, QStringLiteral("the status"), until_cancelled, done);
    list.add(first);
    list.add(second);
    EXPECT_EQ(list.running(), 2);
    list.stop();
    EXPECT_EQ(list.running(), 0);
    EXPECT_TRUE(first.cancelled() && second.cancelled());
    EXPECT_FALSE(quick.cancelled()) << "an ended job is left alone";
}

} // namespace

#include "job_runner_test.moc"
