// The program's own temporary folders: named by their process, held while
// in use, and at the next start removed only where their process has ended.

#include "core/platform/own_temp_folder.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

// A process id that no process has any more: a child's, once it has ended.
qint64 ended_pid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void put_file(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SQLite format 3");
}

} // namespace

class OwnTempFolderTest : public TempEnvTest {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(temp())); }
    QString temp() const { return env.path(QStringLiteral("tmp")); }
    QString program() const { return QCoreApplication::applicationName(); }
    // A folder made here as a run of the program would have left it.
    QString left(const QString& name, const QStringList& files = {QStringLiteral("reference.db")}, qint64 seconds_old = 0)
    {
        const QString dir = temp() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(dir));
        for (const QString& f : files)
            put_file(dir + QLatin1Char('/') + f);
        if (seconds_old > 0)
            std::filesystem::last_write_time(QFile::encodeName(dir).toStdString(),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds_old));
        return dir;
    }
};

TEST_F(OwnTempFolderTest, WhatEndedRunsLeftGoesAndWhatRunningOnesHoldStays)
{
    ScopedEnvVar here("TMPDIR", QFile::encodeName(temp()));
    OwnTempFolder mine;
    ASSERT_TRUE(mine.valid());
    EXPECT_TRUE(QFileInfo(mine.path()).fileName().startsWith(
        QStringLiteral("%1-%2-").arg(program()).arg(QCoreApplication::applicationPid())));
    put_file(mine.file_path(QStringLiteral("reference.db")));

    const qint64 gone = ended_pid();
    const QString ended = left(QStringLiteral("%1-%2-a1B2c3").arg(program()).arg(gone));
    // Of an earlier version, unnamed by its process: its check's file alone,
    // once it is old enough that no check of a running copy is at it.
    const QString old_check = left(program() + QStringLiteral("-Zx9Yw8"), {QStringLiteral("reference.db")}, 2 * 3600);
    const QString fresh_check = left(program() + QStringLiteral("-Qq1Ww2"));
    const QString old_other = left(program() + QStringLiteral("-Ee3Rr4"), {QStringLiteral("report.xlsx")}, 2 * 3600);
    // Another program's, and a folder of ours whose process runs still.
    const QString other_program = left(QStringLiteral("other-%1-a1B2c3").arg(gone));
    const QString running = left(QStringLiteral("%1-%2-Tt5Yy6").arg(program()).arg(qint64(::getppid())));

    EXPECT_EQ(remove_left_temp_folders(), 2);
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_FALSE(QFileInfo::exists(old_check));
    for (const QString& stays : {mine.path(), fresh_check, old_other, other_program, running})
        EXPECT_TRUE(QFileInfo::exists(stays)) << stays.toStdString();

    // Held by a process of another namespace (its id means nothing here),
    // a folder stays while its lock is held.
    const QString held = left(QStringLiteral("%1-%2-Uu7Ii8").arg(program()).arg(ended_pid()));
    {
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        EXPECT_EQ(remove_left_temp_folders(), 0);
        EXPECT_TRUE(QFileInfo::exists(held));
        ::close(fd);
    }
    EXPECT_EQ(remove_left_temp_folders(), 1);
    EXPECT_FALSE(QFileInfo::exists(held));
}
