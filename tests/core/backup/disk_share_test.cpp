// When a backup leaves the disk to the books' commits: only after a piece
// during which somebody else committed.

#include "core/backup/page_sums.h"
#include "core/backup/sqlite_copy.h"

#include "tests/support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <vector>

using namespace backup;
using namespace std::chrono_literals;

namespace {

sqlite3* open_books_file(const QString& path)
{
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    return h;
}

void run_sql(sqlite3* h, const char* sql) { ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

double share_rest_ms(DiskShare::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

TEST(DiskShareTest, PausesAfterAPieceOnlyWhenSomebodyElseCommitted)
{
    const struct {
        const char* name;
        double rest;
        bool committed;
        DiskShare::Duration pause;
    } cases[] = {
        {"others committed", 3.0, true, 30ms},
        {"nobody committed", 3.0, false, 0ms},
        {"reading, others committed", 2.0, true, 20ms},
        {"writes held: never shares", 0.0, true, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const DiskShare share(c.rest, [&] {
            ++asked;
            return c.committed;
        });
        EXPECT_EQ(share.rest_after(10ms), c.pause);
        EXPECT_LE(asked, 1);
    }
    EXPECT_EQ(DiskShare().rest_after(10ms), 0ms);
}

TEST(DiskShareTest, TellsWhetherOthersCommittedDuringTheLastPiece)
{
    const struct {
        const char* name;
        double rest;
        std::vector<bool> answers; // one a piece
        std::vector<bool> writing; // after each piece
    } cases[] = {
        {"others start, then stop", 1.0, {false, true, false}, {false, true, false}},
        {"writes held: never asks", 0.0, {true, true}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t asked = 0;
        const DiskShare share(c.rest, [&] { return c.answers[asked++]; });
        EXPECT_FALSE(share.others_writing());
        for (size_t i = 0; i < c.writing.size(); ++i) {
            share.piece([] {});
            EXPECT_EQ(share.others_writing(), c.writing[i]) << "after piece " << i + 1;
        }
    }
}

TEST(DiskShareTest, PacedRestsShrinkOnlyAsFarAsTheWorkLeftMustStillBeDoneInTime)
{
    using Clock = DiskShare::Clock;
    const Clock::time_point start{};
    constexpr qint64 MiB = 1 << 20;
    const struct {
        const char* name;
        qint64 bytes;                      // the work in all
        std::chrono::milliseconds done_by; // after start
        std::chrono::milliseconds now;     // when the piece ends
        bool committed;
        double pause_ms;                   // after one piece of 1 MiB in 10 ms
    } cases[] = {
        // 64 MiB left need 640 ms of the disk: 9 s leave room for the full rest.
        {"time to spare: the full rest", 65 * MiB, 10s, 1s, true, 40},
        // 1,280 ms for 640 ms of the disk: a rest as long as the piece.
        {"half the time left is the disk's", 65 * MiB, 2280ms, 1s, true, 10},
        {"no time to spare: no rest", 65 * MiB, 1500ms, 1s, true, 0},
        {"past its time: no rest", 65 * MiB, 1s, 2s, true, 0},
        {"the last piece: no rest", 1 * MiB, 10s, 1s, true, 0},
        {"nobody committed", 65 * MiB, 10s, 1s, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskShare share(4.0, [&] { return c.committed; });
        share.pace(c.bytes, start + c.done_by, [&] { return start + c.now; });
        EXPECT_NEAR(share_rest_ms(share.rest_after(10ms, MiB)), c.pause_ms, 0.001);
    }
}

TEST(DiskShareTest, PacingGoesByEveryPieceSoFarAndTheTimeLeft)
{
    using Clock = DiskShare::Clock;
    const Clock::time_point start{};
    constexpr qint64 MiB = 1 << 20;
    Clock::time_point now = start;
    DiskShare share(3.0, [] { return true; });
    share.pace(10 * MiB, start + 690ms, [&] { return now; });
    const struct {
        std::chrono::milliseconds took;
        double rest_ms;
    } pieces[] = {
        // 9 MiB left at 10 ms a MiB need 90 ms of the 680 left: the full rest.
        {10ms, 30},
        // 2 MiB in 60 ms: 8 MiB need 240 ms of the 600 left, rests of 1.5
        // times a piece.
        {50ms, 75},
        // 3 MiB in 360 ms: 7 MiB need 840 ms of the 225 left: none.
        {300ms, 0},
    };
    for (size_t i = 0; i < std::size(pieces); ++i) {
        SCOPED_TRACE(i);
        now += pieces[i].took;
        const DiskShare::Duration rest = share.rest_after(pieces[i].took, MiB);
        EXPECT_NEAR(share_rest_ms(rest), pieces[i].rest_ms, 0.001);
        now += rest;
    }
    // Paced anew (the reading back after the writing out), it goes by its
    // own pieces alone: 3 MiB left at 100 ms a MiB need 300 ms of the 900
    // left, rests of twice a piece.
    share.pace(4 * MiB, now + 1000ms, [&] { return now; });
    now += 100ms;
    EXPECT_NEAR(share_rest_ms(share.rest_after(100ms, MiB)), 200, 0.001);
}

TEST(DiskShareTest, TheReadBackAsksAfterEachRead)
{
    TempEnv env;
    const QString path = env.path(QStringLiteral("read_back.db"));
    WrittenPages pages(path);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              WrittenPages::VFS_NAME),
              SQLITE_OK);
    run_sql(h, "PRAGMA journal_mode=OFF; CREATE TABLE t (v BLOB);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO t SELECT randomblob(1000) FROM n;");
    sqlite3_close(h);
    int asked = 0;
    const std::optional<QString> problem = pages.verify_on_disk(DiskShare(2.0, [&] {
        ++asked;
        return false;
    }));
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, QString());
    // About 3 MB, read a megabyte at a time.
    EXPECT_GE(asked, 3);
}

TEST(CommitWatchTest, SeesOtherConnectionsCommitsOnceAndNotItsOwn)
{
    TempEnv env;
    const QString path = env.path(QStringLiteral("watched.db"));
    sqlite3* mine = open_books_file(path);
    sqlite3* other = open_books_file(path);
    run_sql(mine, "PRAGMA journal_mode=WAL; CREATE TABLE t (v INTEGER);");

    // The watches go before the connections they read through.
    {
        CommitWatch through_mine;
        through_mine.watch(mine);
        CommitWatch own_connection;
        own_connection.watch(path);
        EXPECT_FALSE(through_mine.others_committed());
        EXPECT_FALSE(own_connection.others_committed());

        // Its own connection's commit is no other's.
        run_sql(mine, "INSERT INTO t VALUES (1)");
        EXPECT_FALSE(through_mine.others_committed());
        EXPECT_TRUE(own_connection.others_committed());

        run_sql(other, "INSERT INTO t VALUES (2)");
        EXPECT_TRUE(through_mine.others_committed());
        EXPECT_TRUE(own_connection.others_committed());
        // Told once; a read commits nothing.
        run_sql(other, "SELECT count(*) FROM t");
        EXPECT_FALSE(through_mine.others_committed());
        EXPECT_FALSE(own_connection.others_committed());
    }

    sqlite3_close(other);
    sqlite3_close(mine);
}

TEST(CommitWatchTest, AFileThatCannotBeWatchedCountsAsWritten)
{
    TempEnv env;
    CommitWatch watch;
    watch.watch(env.path(QStringLiteral("missing.db")));
    EXPECT_TRUE(watch.others_committed());
    EXPECT_TRUE(watch.others_committed());
}
