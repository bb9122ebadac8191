// The sums of the pages SQLite writes into a file, and the file read back
// against them.

#include "core/backup/page_sums.h"

#include "tests/support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace backup;

namespace {

// A small database written through the summing layer, closed again.
void write_summed_database(const QString& path)
{
    sqlite3* h = nullptr;
    // Opened through the summing VFS, as the pages have to pass through it to be summed for the
    // WrittenPages made for this path.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              WrittenPages::VFS_NAME),
              SQLITE_OK);
    // With the journal off, SQLite writes no rollback file beside the database. The 2,000 rows
    // need more than one page of SQLite's usual 4,096 bytes.
    const char* sql = "PRAGMA journal_mode=OFF; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "INSERT INTO t (v) SELECT 'row ' || i FROM n;";
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

} // namespace

TEST(WrittenPagesTest, TheFileReadsBackAsWrittenUntilAByteOfItChanges)
{
    TempEnv env;
    const struct {
        const char* name;
        std::function<void(const QString& path, WrittenPages& pages)> after;
        QString problem; // "" when the file reads back as written
    } cases[] = {
        {"as written", [](const QString&, WrittenPages&) {}, ""},
        {"a byte changed",
         [](const QString& path, WrittenPages&) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // One byte near the end is overwritten in place. The length stays the same, so only
             // the content can give the change away.
             f.seek(f.size() - 10);
             f.write("X");
         },
         "on the disk is not the page written"},
        {"grown after", [](const QString& path, WrittenPages&) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             // The pages written stay as they were; only the length grows, by 512 bytes, and that
             // must be reported too.
             f.write(QByteArray(512, '\0'));
         },
         "were written"},
        {"its header changed as expected",
         [](const QString& path, WrittenPages& pages) {
             // Byte 60 lies in the 100-byte header that begins a SQLite file. The changed page is
             // both announced to pages and written to the file, so the two agree when the file is
             // read back.
             QByteArray first = pages.first_page();
             first[60] = char(first[60] + 1);
             pages.expect_first_page(first);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(first);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QStringLiteral("summed_%1.db").arg(&c - cases));
        // Made before the database is written, as it has to take in the pages while they go out.
        WrittenPages pages(path);
        write_summed_database(path);
        c.after(path, pages);
        const std::optional<QString> problem = pages.verify_on_disk();
        ASSERT_TRUE(problem.has_value());
        if (c.problem.isEmpty())
            EXPECT_EQ(*problem, QString());
        else
            EXPECT_TRUE(problem->contains(c.problem)) << problem->toStdString();
    }
}
