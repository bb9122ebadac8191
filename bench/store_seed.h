#pragma once
// A big store for the benchmarks: a company with its books, the store file
// beside it, 5,000 items and 200,000 stock movements (20,000 of them on item 1).

#include "bench/bench_books.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/store/engine.h"
#include "core/store/stock_state.h"

#include <QTemporaryDir>

#include <memory>

struct BenchStore {
    static constexpr int ITEMS = 5000;
    static constexpr int MOVEMENTS = 200000;
    static constexpr int ON_ONE = 20000;

    explicit BenchStore(const QTemporaryDir& dir)
        : db(Database::at_path(dir.filePath(QStringLiteral("bench.db")))),
          company(new_company(db)),
          books(db, company),
          s(dir.filePath(QStringLiteral("bench_store.db"))),
          se(s, books)
    {
        Transaction tx(s.connect());
        for (int i = 1; i <= ITEMS; ++i)
            tx.execute(QStringLiteral("INSERT INTO store_items (sku, name, sale_price) VALUES (?, ?, 10)"),
                       {QStringLiteral("SKU%1").arg(i), QStringLiteral("Item %1").arg(i)});
        QVector<QVariantList> rows;
        rows.reserve(MOVEMENTS);
        for (int m = 0; m < MOVEMENTS; ++m) {
            const int item = m < ON_ONE ? 1 : 2 + (m % (ITEMS - 1));
            const bool in = m % 3 != 2;
            rows << QVariantList{item, QStringLiteral("2026-04-%1").arg(1 + m % 28, 2, 10, QLatin1Char('0')),
                                 in ? 5.0 : -3.0, in ? 2.0 + (m % 7) * 0.25 : 0.0,
                                 in ? QStringLiteral("GRN") : QStringLiteral("SALE")};
        }
        tx.conn().executemany(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, "
                                             "move_type) VALUES (?,?,?,?,?)"),
                              rows);
        tx.commit();
        // The seed writes past the engine; the file's next open would bring
        // each item's running stock up to date, so do that here.
        store::bring_stock_state_up_to_date(s.connect());
        // Timed runs start from files on disk, not from the seed's log.
        s.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    Database db;
    qint64 company;
    CompanySession books;
    store::StoreDB s;
    store::StoreEngine se;
};
