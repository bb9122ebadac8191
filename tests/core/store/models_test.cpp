/*
 * Checks the handle on a store's database file and two helpers for money arithmetic. A StoreDB
 * opens its file on first use, not on construction; connecting creates the folders and the schema,
 * or refuses a file that is not a store of this program and leaves it as it was. Writes stay
 * pending until commit or close, and the handle belongs to one thread. The last tests cover the
 * rounding and summing of doubles, with no database involved.
 */
#include "core/platform/money.h"
#include "core/platform/paths.h"
#include "core/store/models.h"
#include "tests/support/company_files.h"
#include "tests/support/test_env.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

using store::StoreDB;

class StoreDBTest : public TempEnvTest {};

TEST_F(StoreDBTest, ForCompanyNamesTheFileBesideTheCompanyAndOpensNothing)
{
    auto s = StoreDB::for_company(QStringLiteral("acme"));
    EXPECT_EQ(s->path(), QDir(paths::companies_dir()).filePath(QStringLiteral("acme_store.db")));
    EXPECT_EQ(s->pending_path(), QDir(paths::companies_dir()).filePath(QStringLiteral("acme_store.pending")));
    EXPECT_FALSE(s->is_open());
    // Commit and close on a handle that was never opened must do nothing; were they to open it
    // first, the file would appear and the last check would fail.
    s->commit();
    s->close();
    EXPECT_FALSE(QFile::exists(s->path()));
}

TEST_F(StoreDBTest, FirstConnectMakesFoldersAndTheWholeSchemaInWalReadableByTheUserAlone)
{
    StoreDB s(env.path(QStringLiteral("a/b/c/shop_store.db")));
    s.connect();
    const QStringList tables = [&] {
        // The list is compared in order, hence the ORDER BY. A new store_ table in the schema has
        // to be added to the expected names below.
        QStringList out;
        for (const Row& r : s.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                     "AND name LIKE 'store_%' ORDER BY name"))
                                .rows())
            out << r.text(u"name");
        return out;
    }();
    EXPECT_EQ(tables, (QStringList{"store_categories", "store_customers", "store_day_close", "store_grn_lines",
                                   "store_grns", "store_item_stock", "store_items", "store_po_lines",
                                   "store_purchase_orders", "store_sale_lines", "store_sale_tenders", "store_sales",
                                   "store_series", "store_stock_movements", "store_stock_upto", "store_suppliers"}));
    // Counts by name, so the indexes SQLite makes on its own for UNIQUE and PRIMARY KEY, whose
    // names begin with sqlite_autoindex_, stay out of it.
    EXPECT_EQ(s.execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_store_%'"))
                  .scalar()
                  .toInt(),
              3);
    EXPECT_EQ(s.execute(QStringLiteral("PRAGMA journal_mode")).scalar().toString(), QStringLiteral("wal"));
    const auto perms = QFileInfo(s.path()).permissions();
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST_F(StoreDBTest, DefaultsAreThoseOfTheFormat)
{
    StoreDB s(env.path(QStringLiteral("d_store.db")));
    // No connect() first: execute opens the file itself. The inserts give just a few columns, so
    // that the rest show the schema's defaults.
    s.execute(QStringLiteral("INSERT INTO store_items (sku, name) VALUES ('A', 'Apple')"));
    s.execute(QStringLiteral("INSERT INTO store_suppliers (name) VALUES ('S')"));
    s.execute(QStringLiteral("INSERT INTO store_sales (sale_no, sale_type, sale_date) VALUES ('SALE-00001', 'COUNTER', '2026-04-01')"));
    const Row item = *s.execute(QStringLiteral("SELECT * FROM store_items")).fetchone();
    EXPECT_EQ(item.text(u"unit"), QStringLiteral("pc"));
    EXPECT_EQ(item.real(u"units_per_purchase"), 1.0);
    EXPECT_EQ(item.integer(u"taxable"), 1);
    EXPECT_EQ(item.integer(u"active"), 1);
    // A null QString compares equal to an empty one, so this check does not tell NULL from ''.
    EXPECT_EQ(item.text(u"description"), QString());
    EXPECT_EQ(item.text(u"created_at").size(), 19);
    EXPECT_EQ(s.execute(QStringLiteral("SELECT country FROM store_suppliers")).scalar().toString(), QStringLiteral("US"));
    const Row sale = *s.execute(QStringLiteral("SELECT * FROM store_sales")).fetchone();
    EXPECT_EQ(sale.text(u"status"), QStringLiteral("POSTED"));
    EXPECT_EQ(sale.integer(u"day_closed"), 0);
    EXPECT_EQ(sale.text(u"voucher_no"), QString());
}

TEST_F(StoreDBTest, SeriesCountOnTheirOwnAndStayPendingUntilCommit)
{
    StoreDB s(env.path(QStringLiteral("n_store.db")));
    // A series starts at 1 and is counted under its own name, so GRN is at 1 while PO is already
    // at 2.
    EXPECT_EQ(s.next_number(QStringLiteral("PO")), 1);
    EXPECT_EQ(s.next_number(QStringLiteral("PO")), 2);
    EXPECT_EQ(s.next_number(QStringLiteral("GRN")), 1);
    {
        // Another connection does not see the pending increments.
        Connection other(s.path());
        EXPECT_TRUE(other.execute(QStringLiteral("SELECT last_number FROM store_series WHERE name = 'PO'")).scalar().isNull());
    }
    s.commit();
    Connection other(s.path());
    EXPECT_EQ(other.execute(QStringLiteral("SELECT last_number FROM store_series WHERE name = 'PO'")).scalar().toInt(), 2);
}

TEST_F(StoreDBTest, CloseCommitsAndTheNextUseReopens)
{
    StoreDB s(env.path(QStringLiteral("c_store.db")));
    s.next_number(QStringLiteral("DAY"));
    s.close();
    EXPECT_FALSE(s.is_open());
    // The 1 drawn before close() was not committed by hand. Were it lost, this would give 1 again
    // and a number would be used twice.
    EXPECT_EQ(s.next_number(QStringLiteral("DAY")), 2);
}

TEST_F(StoreDBTest, DocumentNumbersPadToFiveDigitsAndGrowPastThem)
{
    EXPECT_EQ(store::document_number(QStringLiteral("PO"), 1), QStringLiteral("PO-00001"));
    EXPECT_EQ(store::document_number(QStringLiteral("PO"), 99999), QStringLiteral("PO-99999"));
    // Five digits is the least width, not a limit. From here on text order parts from number
    // order: PO-100000 sorts before PO-99999.
    EXPECT_EQ(store::document_number(QStringLiteral("PO"), 100000), QStringLiteral("PO-100000"));
}

TEST_F(StoreDBTest, AFileThatIsNoStoreOfOursIsRefusedUnchanged)
{
    // Gives the last case our own mark, so that it passes the check on the mark and is refused for
    // its extra table alone.
    const QString mark = QStringLiteral("PRAGMA application_id=%1;").arg(store::STORE_FILE_APPLICATION_ID);
    // The messages also fix the order of the checks: the file of format 99 holds an unknown table
    // too, yet it is reported as newer, so the version is judged before the tables.
    const struct {
        const char* name;
        QString sql; // empty: a company file of this program
        const char* says;
    } cases[] = {
        {"another program's database", "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x');",
         "it was not made by this program"},
        {"another program's mark on store tables", "PRAGMA application_id=1234; CREATE TABLE store_items (id INTEGER);",
         "it was not made by this program"},
        {"a company file of this program", QString(), "it is a company file, not a store file"},
        {"a store of a newer version",
         "PRAGMA user_version=99; CREATE TABLE store_items (id INTEGER); CREATE TABLE store_loyalty (card TEXT);",
         "it was made by a newer version of this program (store format 99, this one reads up to 1)"},
        {"a store with a table of its own", mark + "CREATE TABLE store_items (id INTEGER); CREATE TABLE notes (x);",
         "it holds tables this program does not make (notes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QString::fromLatin1(c.name).replace(' ', '_') + "_store.db");
        if (c.sql.isEmpty()) {
            const Database books = Database::at_path(path);
            books.connect();
            // The books must be closed before the bytes are read below, or a later write by this
            // connection could pass for a change made by StoreDB.
            books.close_all();
            Database::forget_setup(path);
        } else {
            write_foreign_file(path, c.sql.toUtf8().constData());
        }
        const QByteArray before = file_bytes(path);
        StoreDB s(path);
        const QString error = user_error_of([&] { s.connect(); });
        EXPECT_EQ(error, QStringLiteral("The store file %1 cannot be used: %2. It was neither opened nor changed.")
                             .arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.says)));
        EXPECT_FALSE(s.is_open());
        EXPECT_EQ(file_bytes(path), before);
        EXPECT_FALSE(QFile::exists(path + "-wal"));
    }
}

TEST_F(StoreDBTest, NewStoresAndThoseMadeBeforeTheMarkAreStampedAndOpen)
{
    // A store as an older build left it: the tables, a row, no mark.
    const QString older = env.path("older_store.db");
    write_foreign_file(older, (QString::fromUtf8(store::STORE_SCHEMA) + "INSERT INTO store_items (sku, name) VALUES ('A', 'Apple');")
                                  .toUtf8()
                                  .constData());
    ASSERT_EQ(application_id_of(older), 0);
    const QString fresh = env.path("fresh_store.db");
    for (const QString& path : {older, fresh}) {
        SCOPED_TRACE(path.toStdString());
        {
            StoreDB s(path);
            s.connect();
        }
        EXPECT_EQ(application_id_of(path), store::STORE_FILE_APPLICATION_ID);
        EXPECT_EQ(format_version_of(path), store::STORE_FILE_SCHEMA_VERSION);
        // Stamped once: the next open finds a store of ours.
        StoreDB again(path);
        // Stamping leaves the data alone: the older store keeps its one row, the fresh one is
        // empty.
        EXPECT_EQ(again.execute("SELECT count(*) FROM store_items").scalar().toInt(), path == older ? 1 : 0);
    }
}

TEST_F(StoreDBTest, AnotherThreadIsRefused)
{
    StoreDB s(env.path(QStringLiteral("t_store.db")));
    s.connect();
    bool refused = false;
    // The exception has to be caught inside the thread, as one that escapes ends the program.
    // join() comes before refused is read, so a plain bool will do.
    std::thread([&] {
        try {
            s.execute(QStringLiteral("SELECT 1"));
        } catch (const std::logic_error&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

struct RoundCase {
    double x;
    int places;
    double expected;
};

class RoundDpTest : public ::testing::TestWithParam<RoundCase> {};

// The double's exact value is rounded, not its decimal spelling. 2.675 is held as slightly less,
// so it gives 2.67; 0.125 is held exactly, a true tie, and goes to the even 0.12.
TEST_P(RoundDpTest, RoundsTheExactValueTiesToEven)
{
    EXPECT_EQ(round_dp(GetParam().x, GetParam().places), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundDpTest,
                         ::testing::Values(RoundCase{2.675, 2, 2.67}, RoundCase{0.125, 2, 0.12},
                                           RoundCase{1.0 / 0.6, 4, 1.6667}, RoundCase{10.0 / 3.0, 4, 3.3333},
                                           RoundCase{0.00005, 4, 0.0001}, RoundCase{0.0625, 3, 0.062},
                                           RoundCase{0.0635, 3, 0.064}, RoundCase{-2.5, 0, -2.0},
                                           RoundCase{5.6e-17, 3, 0.0}, RoundCase{3.3334, 2, 3.33}));

TEST(NeumaierSumTest, KeepsWhatAPlainSumLoses)
{
    NeumaierSum sum;
    double plain = 0.0;
    // 1e100 + 1.0 is 1e100 in a double, so the plain sum drops both ones and ends at 0.
    // NeumaierSum keeps track of what an addition loses and ends at 2.
    for (double x : {1.0, 1e100, 1.0, -1e100}) {
        sum.add(x);
        plain += x;
    }
    EXPECT_EQ(sum.value(), 2.0);
    EXPECT_EQ(plain, 0.0);
    NeumaierSum tenths;
    // Added plainly, ten times 0.1 gives 0.9999999999999999.
    for (int i = 0; i < 10; ++i)
        tenths.add(0.1);
    EXPECT_EQ(tenths.value(), 1.0);
}
