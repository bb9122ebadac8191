#pragma once
// Work killed as kill -9 kills it, at points a seam chooses rather than a
// timer: the work runs in a child process that ends with _exit (no
// destructor, no rollback, no clean-up of any kind) once the SQLite handles it
// armed have run a given number of virtual-machine steps between them. The
// parent then opens the files afresh, as the next start of the program would.
//
// A sweep kills the work after 1 step, then after ever more, until a run goes
// through; before each run the files are put back as they were, so every run
// starts from the same books.

#include "core/platform/database.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace kill_child {

enum class Outcome { killed, finished, failed };
using Arm = std::function<void(sqlite3*)>;

inline constexpr int KILLED_EXIT = 77;
inline constexpr int FAILED_EXIT = 78;

struct KillSwitch {
    long at = 0;
    long steps = 0;
};

inline int kill_child_step(void* state)
{
    auto* k = static_cast<KillSwitch*>(state);
    if (++k->steps >= k->at)
        _exit(KILLED_EXIT);
    return 0;
}

// Runs `work` in a child killed after `steps` steps of the handles it arms.
inline Outcome run_killed_after(long steps, const std::function<void(const Arm&)>& work)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        KillSwitch kill{steps, 0};
        try {
            work([&kill](sqlite3* h) { sqlite3_progress_handler(h, 1, kill_child_step, &kill); });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the work failed in the child: %s\n", e.what());
            _exit(FAILED_EXIT);
        } catch (...) {
            _exit(FAILED_EXIT);
        }
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return Outcome::failed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return Outcome::finished;
    case KILLED_EXIT:
        return Outcome::killed;
    default:
        return Outcome::failed;
    }
}

// The files as they are now, put back before each run: a file missing now is
// removed, and the journal files of a database go.
class FileSnapshot {
public:
    explicit FileSnapshot(QStringList paths) : paths_(std::move(paths))
    {
        for (const QString& p : paths_) {
            QFile f(p);
            bytes_ << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
            present_ << f.exists();
        }
    }
    void put_back() const
    {
        for (int i = 0; i < paths_.size(); ++i) {
            for (const char* side : {"", "-wal", "-shm"})
                QFile::remove(paths_[i] + QLatin1String(side));
            if (!present_[i])
                continue;
            QFile f(paths_[i]);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes_[i]);
        }
    }

private:
    QStringList paths_;
    QList<QByteArray> bytes_;
    QList<bool> present_;
};

// Kills the work after 1, 2, 3, 4, 6, 8, ... steps (a quarter more each
// time) until a run goes through:
// `before` puts the files back before each run (the parent holds no
// connection then), `after` opens them and checks them (given how the run
// ended and after how many steps it was to be killed).
inline void sweep(const std::function<void()>& before, const std::function<void(const Arm&)>& work,
                  const std::function<void(Outcome, long)>& after)
{
    int killed = 0;
    for (long steps = 1;; steps += steps / 4 + 1) {
        before();
        const Outcome outcome = run_killed_after(steps, work);
        SCOPED_TRACE(testing::Message() << "killed after " << steps << " steps");
        ASSERT_NE(outcome, Outcome::failed);
        after(outcome, steps);
        if (outcome == Outcome::finished) {
            std::printf("[ kill ] %d runs killed before one went through in %ld steps\n", killed, steps);
            return;
        }
        ++killed;
    }
}

// The sweep on one company file as it is now: the parent's handle `db` is
// closed and the file put back before each run; the child opens the file
// afresh, arms its handle and hands it to `work`.
inline void sweep_file(const Database& db, const std::function<void(const Database& own)>& work,
                       const std::function<void(Outcome)>& after)
{
    db.close_all();
    const FileSnapshot before_work({db.path()});
    sweep(
        [&] {
            db.close_all();
            before_work.put_back();
        },
        [&](const Arm& arm) {
            const Database own = Database::at_path(db.path());
            arm(own.connect().handle());
            work(own);
        },
        [&](Outcome outcome, long) { after(outcome); });
}

} // namespace kill_child
