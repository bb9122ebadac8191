// Backups and restores of a company with a store: the store file and the books
// are copied as one moment, and a store posting left unfinished travels with
// the books it belongs to.

#include "core/backup/backup_manager.h"
#include "core/store/frame.h"
#include "core/store/sales.h"
#include "tests/support/backup_company.h"
#include "tests/support/test_env.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

const QString SALE_DAY = QStringLiteral("2025-05-10");

// The first column of every row of `sql` in a database file, read through a
// handle of its own (backup copies are never opened through the program).
QStringList first_column_of(const QString& path, const QString& sql)
{
    QStringList out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else
            ADD_FAILURE() << sqlite3_errmsg(h);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    out.sort();
    return out;
}

// The records of unfinished store postings a company file keeps.
QStringList records_of(const QString& company_file)
{
    return first_column_of(company_file, QStringLiteral("SELECT intent FROM store_posting_intents"));
}

// The voucher numbers the store's sales carry, and the live cost-of-sale
// vouchers of the books: equal when the two files agree.
struct SalesAndVouchers {
    QStringList stamped_on_sales;
    QStringList in_books;
};
SalesAndVouchers sales_and_vouchers(const QString& company_file, const QString& store_file)
{
    return {first_column_of(store_file, QStringLiteral("SELECT DISTINCT m.voucher_no FROM store_sales s JOIN store_stock_movements m "
                                                 "ON m.ref = s.sale_no AND m.move_type = 'SALE'")),
            first_column_of(company_file, QStringLiteral("SELECT voucher_number FROM vouchers WHERE is_cancelled = 0 "
                                                   "AND narration LIKE 'COGS %'"))};
}

// A store on a connection of the calling thread: one item in stock and a
// counter that sells it.
struct Shop {
    CompanySession books;
    store::StoreDB db;
    store::StoreEngine engine;
    store::StoreSales counter;
    qint64 item = 0;

    Shop(const Database& company_db, qint64 company_id, const QString& store_path)
        : books(company_db, company_id), db(store_path), engine(db, books), counter(engine, 0.0)
    {
        item = engine.add_item(QStringLiteral("RICE"), QStringLiteral("Rice"));
        if (engine.stock_value() == 0.0)
            engine.receive_grn(engine.add_supplier(QStringLiteral("Fresh Farms")).id, {{item, 100000, 4}},
                               QStringLiteral("2025-05-01"));
    }
    // An existing store, opened anew.
    Shop(const Database& company_db, qint64 company_id, const QString& store_path, qint64 existing_item)
        : books(company_db, company_id), db(store_path), engine(db, books), counter(engine, 0.0), item(existing_item)
    {
    }
    store::CounterSale sell() { return counter.record_counter_sale({{item, 1, 10.0}}, {{QStringLiteral("cash"), 10.0}}, SALE_DAY); }
    // A sale cut off once the books committed, as if the program died there.
    void sell_and_die() { die_in([this] { sell(); }); }
    // The same for a payment received, which no store row carries: its
    // intent is a file beside the store.
    void receive_and_die() { die_in([this] { counter.receive_payment(counter.counter_recv(), 10.0, SALE_DAY); }); }
    void die_in(const std::function<void()>& posting)
    {
        store::frame_fault = [](store::FrameStep step) {
            if (step == store::FrameStep::company_committed)
                throw store::FrameCrash();
        };
        EXPECT_THROW(posting(), store::FrameCrash);
        store::frame_fault = nullptr;
    }
};

class StoreBackupTest : public TempEnvTest {
protected:
    void TearDown() override { store::frame_fault = nullptr; }
    std::unique_ptr<backup::BackupManager> manager()
    {
        auto m = std::make_unique<backup::BackupManager>(company.db.path(), company.db.slug());
        m->set_clock([this] { return now = now.addSecs(1); });
        return m;
    }
    QString intent_path() const { return store::StoreDB(company.store_path()).pending_path(); }

    BackupCompany company;
    QDateTime now = QDateTime(QDate(2025, 5, 10), QTime(18, 0, 0));
};

} // namespace

TEST_F(StoreBackupTest, StoreAndBooksAreCopiedAsOneMomentWhileSalesArePosted)
{
    std::atomic<bool> stop{false};
    std::atomic<int> sold{0};
    QString failure;
    std::thread seller([&] {
        try {
            const Database own = Database::at_path(company.db.path());
            Shop shop(own, company.company_id, company.store_path());
            while (!stop) {
                shop.sell();
                ++sold;
            }
            shop.db.close();
            own.close();
        } catch (const std::exception& e) {
            failure = error_text(e);
        }
    });
    // A failed check below still stops and joins the seller.
    const auto end_selling = qScopeGuard([&] {
        stop = true;
        if (seller.joinable())
            seller.join();
    });
    auto m = manager();
    int copies = 0;
    for (int target = 3; copies < 4 && failure.isEmpty(); target = sold + 3) {
        while (sold < target && failure.isEmpty())
            std::this_thread::yield();
        const backup::BackupSet set = m->make_copy(QString());
        ++copies;
        ASSERT_FALSE(set.store_file.isEmpty());
        const SalesAndVouchers copied = sales_and_vouchers(set.db_file, set.store_file);
        EXPECT_FALSE(copied.in_books.isEmpty());
        EXPECT_EQ(copied.stamped_on_sales, copied.in_books) << "copy " << copies;
    }
    stop = true;
    seller.join();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(copies, 4);
}

TEST_F(StoreBackupTest, AnUnfinishedPostingTravelsWithTheBooksItBelongsTo)
{
    const struct {
        const char* name;
        const char* slug;
        bool died_before_backup; // else after it, so only the live files hold the record
    } cases[] = {
        {"backup taken while a record was left", "lake_view", true},
        {"record left after the backup", "hill_top", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupCompany books{QString::fromLatin1(c.slug)};
        const QString store_path = books.store_path();
        const QString intent = store::StoreDB(store_path).pending_path();
        auto shop = std::make_unique<Shop>(books.db, books.company_id, store_path);
        const qint64 item = shop->item;
        shop->sell();
        if (c.died_before_backup)
            shop->sell_and_die();
        backup::BackupManager m(books.db.path(), books.db.slug());
        const backup::BackupSet set = m.make_copy(QString());
        // A sale's record is kept in the books, so it travels inside their
        // copy; the copy holds none of the sale that completed.
        EXPECT_TRUE(set.intent_file.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(backup::intent_file_of_set(set.db_file)));
        const QStringList records_in_set = records_of(set.db_file);
        EXPECT_EQ(records_in_set.size(), c.died_before_backup ? 1 : 0);
        if (c.died_before_backup) {
            EXPECT_EQ(records_in_set, records_of(books.db.path()));
            // The live company settles its record as it reopens, then goes on.
            EXPECT_TRUE(store::settle_pending(shop->db, *shop->books.engine));
            shop->sell();
        } else {
            shop->sell_and_die();
        }
        ASSERT_TRUE(!records_of(books.db.path()).isEmpty() || c.died_before_backup);

        backup::RestoreHooks hooks;
        hooks.close_company = [&] {
            shop.reset();
            books.db.close_all();
        };
        m.restore_backup(set.db_file, books.company_id, hooks);
        // What the set brought, and nothing of the live company's.
        EXPECT_FALSE(QFileInfo::exists(intent));
        EXPECT_EQ(records_of(books.db.path()), records_in_set);

        // Reopened: the record is settled before anything writes, and the
        // counter sells on with the numbers the restored books hand out.
        shop = std::make_unique<Shop>(books.db, books.company_id, store_path, item);
        EXPECT_EQ(store::settle_pending(shop->db, *shop->books.engine), c.died_before_backup);
        shop->sell();
        shop.reset();
        books.db.close_all();
        const SalesAndVouchers after = sales_and_vouchers(books.db.path(), store_path);
        EXPECT_EQ(after.stamped_on_sales.size(), 2);
        EXPECT_EQ(after.stamped_on_sales, after.in_books);
        EXPECT_FALSE(QFileInfo::exists(intent));
        EXPECT_EQ(records_of(books.db.path()), QStringList());
    }
}

TEST_F(StoreBackupTest, ARecordInTheSetMustBeTheStoresOwnOrNothingIsTouched)
{
    auto shop = std::make_unique<Shop>(company.db, company.company_id, company.store_path());
    shop->receive_and_die();
    const QString backup_path = manager()->create_backup();
    const QString record = backup::intent_file_of_set(backup_path);
    ASSERT_TRUE(QFileInfo::exists(record));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"not JSON", "rm -rf /", "it is not in the store's format"},
        {"no vouchers", R"({"anchor": {"table": "store_sales", "id": 1}})", "it is not in the store's format"},
        {"far too large", QByteArray(2 * 1024 * 1024, ' '), "it is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(record, c.bytes);
        const QByteArray live_intent = digest_of(intent_path());
        const auto live_db = tree_digest(company.db.path());
        const QString error = user_error_of([&] { manager()->restore_backup(backup_path, company.company_id); });
        EXPECT_TRUE(error.contains(QStringLiteral("is not a record of an unfinished store posting: ") + c.says)) << error.toStdString();
        EXPECT_EQ(digest_of(intent_path()), live_intent);
        EXPECT_EQ(tree_digest(company.db.path()), live_db);
    }
}

TEST_F(StoreBackupTest, APaymentReceivedCutOffRestoresWithItsRecordAndIsSettledOnTheNextOpen)
{
    const QString live_receipts = QStringLiteral("SELECT voucher_number FROM vouchers WHERE is_cancelled = 0 "
                                                 "AND narration LIKE 'Receipt%'");
    auto shop = std::make_unique<Shop>(company.db, company.company_id, company.store_path());
    const qint64 item = shop->item;
    shop->receive_and_die();
    const QString backup_path = manager()->create_backup();
    ASSERT_TRUE(QFileInfo::exists(backup::intent_file_of_set(backup_path)));
    // The live company settles its own record and goes on.
    EXPECT_TRUE(store::settle_pending(shop->db, *shop->books.engine));
    EXPECT_FALSE(QFileInfo::exists(intent_path()));

    backup::RestoreHooks hooks;
    hooks.close_company = [&] {
        shop.reset();
        company.db.close_all();
    };
    manager()->restore_backup(backup_path, company.company_id, hooks);
    // The set's record, which names no store row, is back beside the store,
    // with the books in which the payment stands.
    EXPECT_TRUE(QFileInfo::exists(intent_path()));
    EXPECT_EQ(first_column_of(company.db.path(), live_receipts).size(), 1);

    shop = std::make_unique<Shop>(company.db, company.company_id, company.store_path(), item);
    EXPECT_TRUE(store::settle_pending(shop->db, *shop->books.engine));
    shop.reset();
    company.db.close_all();
    EXPECT_FALSE(QFileInfo::exists(intent_path()));
    EXPECT_EQ(first_column_of(company.db.path(), live_receipts), QStringList());
}
