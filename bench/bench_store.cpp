// The store beside the books on a big catalogue: 5,000 items and 200,000
// movements, 20,000 of them on one item.
//
//   bench_store
//
// Times a five-line counter sale with its cost journal (both commits and the
// intent file), the close of a day of 2,000 sales, the value of every item,
// and one item's full replay.

#include "bench/bench_books.h"
#include "bench/bench_timing.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/store/sales.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    country::set_active(QStringLiteral("IN"));
    const Database db = Database::at_path(dir.filePath(QStringLiteral("bench.db")));
    const qint64 company = new_company(db);
    VoucherEngine books(db, company, Actor::books_owner());
    store::StoreDB s(dir.filePath(QStringLiteral("bench_store.db")));
    store::StoreEngine se(s, books, AccountTree(db, company), Actor::books_owner());

    const int items = 5000, movements = 200000, on_one = 20000;
    {
        Transaction tx(s.connect());
        for (int i = 1; i <= items; ++i)
            tx.execute(QStringLiteral("INSERT INTO store_items (sku, name, sale_price) VALUES (?, ?, 10)"),
                       {QStringLiteral("SKU%1").arg(i), QStringLiteral("Item %1").arg(i)});
        QVector<QVariantList> rows;
        for (int m = 0; m < movements; ++m) {
            const int item = m < on_one ? 1 : 2 + (m % (items - 1));
            const bool in = m % 3 != 2;
            rows << QVariantList{item, QStringLiteral("2026-04-%1").arg(1 + m % 28, 2, 10, QLatin1Char('0')),
                                 in ? 5.0 : -3.0, in ? 2.0 + (m % 7) * 0.25 : 0.0,
                                 in ? QStringLiteral("GRN") : QStringLiteral("SALE")};
        }
        tx.conn().executemany(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, "
                                             "move_type) VALUES (?,?,?,?,?)"),
                              rows);
        tx.commit();
    }

    store::StoreSales sales(se, 8.25);
    std::vector<double> sale_ms;
    for (int run = 0; run < 2000; ++run) {
        const Timing t = best_ms(1, [&] {
            sales.record_counter_sale({{1, 1, 10.0}, {2 + run, 1, 5.0}, {2100 + run, 2, 2.5}, {4100 + run % 800, 1, 1.0},
                                       {3 + run, 3, 1.0}},
                                      {{QStringLiteral("CASH"), 25.98}}, QStringLiteral("2026-04-28"));
        });
        sale_ms.push_back(t.wall);
    }
    std::nth_element(sale_ms.begin(), sale_ms.begin() + sale_ms.size() / 2, sale_ms.end());
    report("5-line counter sale (median)", Timing{sale_ms[sale_ms.size() / 2], 0}, 30);
    report("close of 2,000 sales", best_ms(1, [&] { sales.close_day(QStringLiteral("2026-04-28")); }), 500);
    report("value of all items", best_ms(3, [&] { se.stock_value(); }), 200);
    report("replay of one item (20,000 moves)", best_ms(3, [&] { se.valuate(1); }), 30);
    return 0;
}
