// A write run many times from one statement: the rows and refusals of
// Connection::execute, under the same transaction rules.

#include "core/platform/errors.h"
#include "core/platform/row_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class RowWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("writes.db"))));
        Transaction tx(*db);
        tx.execute(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, qty REAL)"));
        tx.commit();
    }
    qint64 count() const { return db->execute(QStringLiteral("SELECT COUNT(*) FROM items")).scalar().toLongLong(); }

    TempEnv env;
    std::unique_ptr<Database> db;
};

} // namespace

TEST_F(RowWriterTest, RunsAgainAndAgainWithTheChangesAndRefusalsOfExecute)
{
    Connection& conn = db->connect();
    Transaction tx(conn);
    RowWriter insert(conn, QStringLiteral("INSERT OR IGNORE INTO items (code, qty) VALUES (?, ?)"));
    EXPECT_EQ(insert.run({QStringLiteral("A-1"), 2.5}), 1);
    const qint64 first = insert.last_insert_id();
    EXPECT_EQ(insert.run({QStringLiteral("A-2"), QVariant()}), 1);
    EXPECT_EQ(insert.last_insert_id(), first + 1);
    EXPECT_EQ(insert.run({QStringLiteral("A-1"), 9.0}), 0); // ignored: nothing changed

    RowWriter strict(conn, QStringLiteral("INSERT INTO items (code, qty) VALUES (?, ?)"));
    try {
        strict.run({QStringLiteral("A-2"), 1.0});
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.is_unique_violation()) << e.message().toStdString();
    }
    EXPECT_THROW(strict.run({QStringLiteral("A-3")}), std::invalid_argument); // a value short
    EXPECT_EQ(strict.run({QStringLiteral("A-3"), 1.0}), 1); // usable after each failure
    tx.commit();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(db->execute(QStringLiteral("SELECT qty FROM items WHERE code = 'A-1'")).scalar().toDouble(), 2.5);
}

TEST_F(RowWriterTest, OutsideATransactionItOpensOneAsExecuteDoesAndAHoldRefusesIt)
{
    Connection& conn = db->connect();
    RowWriter insert(conn, QStringLiteral("INSERT INTO items (code) VALUES (?)"));
    {
        const WriteHold hold({db->path()}, QStringLiteral("Being restored."));
        try {
            insert.run({QStringLiteral("B-1")});
            FAIL() << "no refusal";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Being restored."));
        }
        EXPECT_FALSE(conn.in_transaction());
    }
    EXPECT_EQ(insert.run({QStringLiteral("B-1")}), 1);
    EXPECT_TRUE(conn.in_transaction()); // open until committed, as for execute
    conn.commit();
    EXPECT_EQ(count(), 1);
}
