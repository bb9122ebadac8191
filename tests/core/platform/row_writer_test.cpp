// A write run many times from one statement: the rows and refusals of
// Connection::execute, under the same transaction rules.

#include "core/platform/errors.h"
#include "core/platform/row_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts with an empty items table. Its UNIQUE code column is what the duplicate cases
// run into; qty may be null.
class RowWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("writes.db"))));
        Transaction tx(*db);
        tx.execute(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, qty REAL)"));
        tx.commit();
    }
    // Counts through the Database and not through the writer under test, so a wrong change count
    // from run() cannot hide a missing row.
    qint64 count() const { return db->execute(QStringLiteral("SELECT COUNT(*) FROM items")).scalar().toLongLong(); }

    // Outlives db, because members are destroyed in reverse order and the file must be closed
    // before its folder is removed.
    TempEnv env;
    std::unique_ptr<Database> db;
};

} // namespace

TEST_F(RowWriterTest, RunsAgainAndAgainWithTheChangesAndRefusalsOfExecute)
{
    Connection& conn = db->connect();
    Transaction tx(conn);
    // OR IGNORE turns a duplicate code into zero changed rows, while the strict writer below
    // raises an error for the same kind of duplicate.
    RowWriter insert(conn, QStringLiteral("INSERT OR IGNORE INTO items (code, qty) VALUES (?, ?)"));
    EXPECT_EQ(insert.run({QStringLiteral("A-1"), 2.5}), 1);
    const qint64 first = insert.last_insert_id();
    EXPECT_EQ(insert.run({QStringLiteral("A-2"), QVariant()}), 1);
    // SQLite gives an INTEGER PRIMARY KEY the highest existing id plus one, so the second row
    // follows the first directly.
    EXPECT_EQ(insert.last_insert_id(), first + 1);
    EXPECT_EQ(insert.run({QStringLiteral("A-1"), 9.0}), 0); // ignored: nothing changed

    RowWriter strict(conn, QStringLiteral("INSERT INTO items (code, qty) VALUES (?, ?)"));
    // A plain EXPECT_THROW could not look into the exception, and the kind of violation matters
    // here.
    try {
        strict.run({QStringLiteral("A-2"), 1.0});
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.is_unique_violation()) << e.message().toStdString();
    }
    EXPECT_THROW(strict.run({QStringLiteral("A-3")}), std::invalid_argument); // a value short
    EXPECT_EQ(strict.run({QStringLiteral("A-3"), 1.0}), 1); // usable after each failure
    tx.commit();
    // A-1, A-2 and A-3 are left: the ignored and refused runs added nothing. The quantity below is
    // still 2.5, not the 9.0 of the ignored run.
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(db->execute(QStringLiteral("SELECT qty FROM items WHERE code = 'A-1'")).scalar().toDouble(), 2.5);
}

TEST_F(RowWriterTest, OutsideATransactionItOpensOneAsExecuteDoesAndAHoldRefusesIt)
{
    Connection& conn = db->connect();
    RowWriter insert(conn, QStringLiteral("INSERT INTO items (code) VALUES (?)"));
    {
        // The hold covers this database's path and ends with the block, after which the same
        // writer and the same value succeed.
        const WriteHold hold({db->path()}, QStringLiteral("Being restored."));
        try {
            insert.run({QStringLiteral("B-1")});
            FAIL() << "no refusal";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Being restored."));
        }
        // A refused run must not leave behind the transaction it would have opened.
        EXPECT_FALSE(conn.in_transaction());
    }
    EXPECT_EQ(insert.run({QStringLiteral("B-1")}), 1);
    EXPECT_TRUE(conn.in_transaction()); // open until committed, as for execute
    conn.commit();
    EXPECT_EQ(count(), 1);
}

TEST_F(RowWriterTest, ValuesBoundOneByOneAreStoredAsTheListWouldStoreThem)
{
    Connection& conn = db->connect();
    Transaction tx(conn);
    conn.execute(QStringLiteral("CREATE TABLE mixed (n INTEGER, r REAL, t TEXT, u TEXT, z TEXT)"));
    RowWriter insert(conn, QStringLiteral("INSERT INTO mixed (n, r, t, u, z) VALUES (?, ?, ?, ?, ?)"));
    // The second number, -1099511627776, does not fit into 32 bits, so a narrowing bind would
    // show. Its text mixes characters of two, three and four UTF-8 bytes.
    const struct {
        qint64 n;
        double r;
        QString t;
    } cases[] = {
        {1, 2.5, QStringLiteral("plain")},
        {-(qint64(1) << 40), 0.01, QString::fromUtf8("Gr\u00fc\u00dfe \u20b9 \U0001f600")},
        {0, -1e9, QString()}, // a null text lands as empty text, not NULL
        {7, 3.0, QString(300, QLatin1Char('x'))},
    };
    // Values go to the placeholders in call order. The fourth is a view of the first two
    // characters, "pl" for "plain", and the last is a real NULL.
    for (const auto& c : cases)
        EXPECT_EQ(insert.bind(c.n).bind(c.r).bind(c.t).bind(QStringView(c.t).left(2)).bind_null().run(), 1);
    // The typeof(t) column is needed because toString() gives an empty string for both NULL and
    // empty text. Ordering by rowid keeps the rows in step with cases.
    const QVector<Row> rows = conn.execute(QStringLiteral("SELECT n, r, t, u, typeof(t), z FROM mixed ORDER BY rowid")).rows();
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0].toLongLong(), cases[i].n);
        EXPECT_EQ(rows[i][1].toDouble(), cases[i].r);
        EXPECT_EQ(rows[i][2].toString(), cases[i].t);
        EXPECT_EQ(rows[i][3].toString(), cases[i].t.left(2));
        EXPECT_EQ(rows[i][4].toString(), QStringLiteral("text"));
        EXPECT_TRUE(rows[i][5].isNull());
    }

    // A count short of the statement's is refused and forgotten: the next run starts afresh.
    EXPECT_THROW(insert.bind(1).bind(2.0).run(), std::invalid_argument);
    // Had the two values of the refused run been kept, this one would arrive with seven values for
    // five placeholders.
    EXPECT_EQ(insert.bind(9).bind(9.0).bind(QStringLiteral("again")).bind(QStringLiteral("u")).bind_null().run(), 1);
    EXPECT_EQ(conn.execute(QStringLiteral("SELECT t FROM mixed WHERE n = 9")).scalar().toString(), QStringLiteral("again"));
    // Values bound one by one meet the same constraints as a list.
    RowWriter strict(conn, QStringLiteral("INSERT INTO items (code, qty) VALUES (?, ?)"));
    strict.bind(QStringLiteral("C-1")).bind(1.0).run();
    // The values of this failed run must not linger either: the list passed next has to be stored
    // on its own.
    EXPECT_THROW(strict.bind(QStringLiteral("C-1")).bind(2.0).run(), SqliteError);
    EXPECT_EQ(strict.run({QStringLiteral("C-2"), 2.0}), 1);
}
