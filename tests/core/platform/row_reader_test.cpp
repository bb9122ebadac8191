// A read stepped row by row: the same cells as Database::execute, the same
// refusals, and a statement that never outlives the reader.

#include "core/platform/errors.h"
#include "core/platform/row_reader.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Gives each test a fresh database file with a small table that covers every cell type the reader
// tells apart.
class RowReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("reads.db"))));
        Transaction tx(*db);
        tx.execute(QStringLiteral("CREATE TABLE cells (id INTEGER PRIMARY KEY, n INTEGER, r REAL, t TEXT, b BLOB)"));
        // Row 1 fills each column, row 2 is null except for its id, and row 3 holds the values
        // easily mistaken for null: a zero and an empty text.
        tx.conn().executemany(QStringLiteral("INSERT INTO cells (id, n, r, t, b) VALUES (?, ?, ?, ?, ?)"),
                              {{1, 42, 2.5, QStringLiteral("Flat 4B · ₹"), QByteArray("\x00\x01", 2)},
                               {2, QVariant(), QVariant(), QVariant(), QVariant()},
                               {3, -7, 0.0, QString(""), QByteArray()}});
        tx.commit();
    }

    // Declared before db, so it is destroyed after it: the database is closed before its folder
    // goes away.
    TempEnv env;
    std::unique_ptr<Database> db;
};

} // namespace

TEST_F(RowReaderTest, CellsAreThoseARowOfTheSameReadHolds)
{
    // The computed column has no declared type, so its type comes from the value alone: 84, then
    // null, then -14 for the three rows.
    const QString sql = QStringLiteral("SELECT id, n, r, t, b, n * 2 AS twice FROM cells WHERE id >= ? ORDER BY id");
    const QVector<Row> expected = db->execute(sql, {1}).rows();
    RowReader reader(*db, sql, {1});
    EXPECT_EQ(reader.columns(), QStringList({"id", "n", "r", "t", "b", "twice"}));
    int row = 0;
    while (reader.next()) {
        // Stops the test if the reader yields more rows than execute did, since expected[row]
        // would then be out of range.
        ASSERT_LT(row, expected.size());
        for (int c = 0; c < 6; ++c) {
            const QVariant want = expected[row][c];
            const QVariant got = reader.value(c);
            EXPECT_EQ(got, want) << "row " << row << " column " << c;
            // QVariant equality converts between numeric types, so an integer 0 would equal a real
            // 0.0; the type has to be compared separately.
            EXPECT_EQ(got.typeId(), want.typeId()) << "row " << row << " column " << c;
            EXPECT_EQ(reader.is_null(c), want.isNull()) << "row " << row << " column " << c;
        }
        ++row;
    }
    // The loop alone would accept a reader that stops early, so the number of rows is checked as
    // well.
    EXPECT_EQ(row, expected.size());
    EXPECT_FALSE(reader.next()) << "stays at the end";
}

TEST_F(RowReaderTest, TypedCellsReadNullAsEmptyOrZero)
{
    RowReader reader(*db, QStringLiteral("SELECT n, r, t, b FROM cells ORDER BY id"));
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.cell(0), RowReader::Cell::integer);
    EXPECT_EQ(reader.cell(1), RowReader::Cell::real);
    EXPECT_EQ(reader.cell(2), RowReader::Cell::text);
    EXPECT_EQ(reader.cell(3), RowReader::Cell::blob);
    EXPECT_EQ(reader.integer(0), 42);
    EXPECT_EQ(reader.real(1), 2.5);
    EXPECT_EQ(reader.text(2), QStringLiteral("Flat 4B · ₹"));
    EXPECT_EQ(reader.utf8(2).toByteArray(), QStringLiteral("Flat 4B · ₹").toUtf8());

    ASSERT_TRUE(reader.next());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(reader.cell(c), RowReader::Cell::null) << c;
    // A null reads as 0 here, just like a stored zero; only cell() or is_null() tells them apart.
    // Text keeps the difference through isNull().
    EXPECT_EQ(reader.integer(0), 0);
    EXPECT_EQ(reader.real(1), 0.0);
    EXPECT_TRUE(reader.text(2).isNull());
    EXPECT_TRUE(reader.utf8(2).isNull());

    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.cell(2), RowReader::Cell::text) << "empty text is text, not null";
    EXPECT_FALSE(reader.text(2).isNull());
    EXPECT_TRUE(reader.text(2).isEmpty());
    EXPECT_FALSE(reader.next());
}

TEST_F(RowReaderTest, RefusesWhatExecuteRefuses)
{
    // The read function is left empty where the constructor itself must refuse the statement, and
    // is set where the error appears only while stepping.
    struct Case {
        const char* what;
        const char* sql;
        QVariantList params;
        std::function<void(RowReader&)> read;
        bool sqlite_error; // else a programming error (std::invalid_argument)
    };
    const auto step_all = [](RowReader& r) {
        while (r.next()) {
        }
    };
    // The last case prepares and binds without trouble. The smallest 64-bit integer has no
    // positive counterpart in 64 bits, so SQLite reports an overflow when abs() is evaluated in a
    // step.
    const Case cases[] = {
        {"a missing parameter", "SELECT id FROM cells WHERE id = ?", {}, {}, false},
        {"a parameter too many", "SELECT id FROM cells", {1}, {}, false},
        {"an unknown table", "SELECT id FROM nowhere", {}, {}, true},
        {"a failure while stepping", "SELECT abs(?) FROM cells",
         {QVariant(std::numeric_limits<qint64>::min())}, step_all, true},
    };
    for (const Case& c : cases) {
        // The reader is local to the lambda, so it is already destroyed when EXPECT_THROW catches
        // the error. The DROP TABLE at the end depends on that.
        const auto run = [&] {
            RowReader reader(*db, QString::fromLatin1(c.sql), c.params);
            // Calling an empty std::function would throw std::bad_function_call and hide the
            // outcome being tested.
            if (c.read)
                c.read(reader);
        };
        if (c.sqlite_error)
            EXPECT_THROW(run(), SqliteError) << c.what;
        else
            EXPECT_THROW(run(), std::invalid_argument) << c.what;
    }
    // Nothing is left behind: the table can still be dropped.
    EXPECT_NO_THROW(db->execute(QStringLiteral("DROP TABLE cells")));
}

TEST_F(RowReaderTest, AReaderLeftHalfWayHoldsNothingOnceGone)
{
    {
        RowReader reader(*db, QStringLiteral("SELECT id FROM cells ORDER BY id"));
        // One step out of three rows leaves the statement active, which is what makes SQLite
        // refuse to drop the table.
        ASSERT_TRUE(reader.next());
        EXPECT_THROW(db->execute(QStringLiteral("DROP TABLE cells")), SqliteError)
            << "a statement in progress keeps its table";
    }
    // With the reader gone, both a write with its commit and the drop must go through on the same
    // database.
    Transaction tx(*db);
    tx.execute(QStringLiteral("INSERT INTO cells (id) VALUES (4)"));
    tx.commit();
    EXPECT_NO_THROW(db->execute(QStringLiteral("DROP TABLE cells")));
}
