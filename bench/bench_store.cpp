// The store beside the books.
//
//   bench_store [movements]
//
// First a big catalogue: 5,000 items and 200,000 movements, 20,000 of them
// on one item. Times 2,000 five-line counter sales with their cost journals
// (both commits, the intent among the books' rows), each beside the same
// durable writes without the sale (the disk's floor), the close of that
// day, the value of every item, one item's valuation and, for comparison,
// its full replay.
//
// Then a best seller's history as it really grows: a shop selling it all
// day, through the store engine and the sales service — a morning receipt
// each day (a late supplier bill dated the day before once a month), about
// 200 counter sales, a weekly breakage and customer return, and the day's
// close — until the item has `movements` (default 100,000) behind it. At
// 1,000, 10,000 and the full count, 1,000 more sales are timed one by one,
// each beside the same durable writes without the sale (the disk's floor).
// A sale's worst case is the disk's syncs: how many sales took longer than
// their target is printed beside how many of the durable writes alone did.
// The untimed growth runs without waiting for the disk (synchronous off) to
// build years of trade in minutes; every timed run uses the files' normal
// durable settings.

#include "bench/bench_timing.h"
#include "bench/store_seed.h"
#include "core/store/sales.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdlib>
#include <vector>

namespace {

// The durable writes of a sale and nothing else: a row changed in each file
// and both commits (the sale's intent is a row of the books' commit). On a
// busy disk this is the floor under a sale's wall time. A row written again
// with the bytes it had would leave its page clean, and its commit would
// sync nothing.
struct DurableFloor {
    DurableFloor(const Database& books, store::StoreDB& store) : books_(books), store_(store)
    {
        // A row of the benchmark's own in each file for the floor to change.
        for (Connection* c : {&books_.connect(), &store_.connect()}) {
            c->execute(QStringLiteral("CREATE TABLE bench_floor (n INTEGER NOT NULL)"));
            c->execute(QStringLiteral("INSERT INTO bench_floor (n) VALUES (0)"));
            c->commit();
        }
    }
    void write()
    {
        Transaction st(store_.connect());
        st.execute(QStringLiteral("UPDATE bench_floor SET n = n + 1"));
        Transaction ct(books_);
        ct.execute(QStringLiteral("UPDATE bench_floor SET n = n + 1"));
        ct.commit();
        st.commit();
    }

private:
    Database books_;
    store::StoreDB& store_;
};

struct GrowingStore {
    explicit GrowingStore(const QTemporaryDir& dir)
        : db(Database::at_path(dir.filePath(QStringLiteral("shop.db")))),
          company(new_company(db)),
          books(db, company),
          s(dir.filePath(QStringLiteral("shop_store.db"))),
          se(s, books),
          sales(se, 8.25),
          floor(db, s)
    {
        best = se.add_item(QStringLiteral("TEA-250"), QStringLiteral("Tea 250 g"));
        for (int i = 0; i < OTHERS; ++i)
            others.push_back(se.add_item(QStringLiteral("SKU%1").arg(i), QStringLiteral("Item %1").arg(i)));
        supplier = se.add_supplier(QStringLiteral("Wholesale Mart")).id;
    }

    qint64 best_movements()
    {
        return s.execute(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE item_id = ?"), {best})
            .scalar()
            .toLongLong();
    }

    void durable(bool on)
    {
        const QString mode = on ? QStringLiteral("FULL") : QStringLiteral("OFF");
        for (Connection* c : {&db.connect(), &s.connect()}) {
            c->execute(QStringLiteral("PRAGMA synchronous=") + mode);
            // What the growth left unsynced reaches the disk before anything is timed.
            if (on)
                c->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
    }

    QVector<store::SaleLine> cart()
    {
        ++sold;
        return {{best, 1, 12.0}, {others[sold % OTHERS], 1 + sold % 3, 4.5}};
    }
    store::CounterSale sell(const QVector<store::SaleLine>& lines, double total)
    {
        return sales.record_counter_sale(lines, {{sold % 4 ? QStringLiteral("CASH") : QStringLiteral("UPI"), total}},
                                         today());
    }
    QString today() const { return day.toString(Qt::ISODate); }

    void morning()
    {
        QVector<store::OrderLine> lines{{best, 240, 8.0 + (days % 9) * 0.05}};
        for (int k = 0; k < 5; ++k)
            lines.push_back({others[(days * 5 + k) % OTHERS], 30, 3.0 + k * 0.1});
        se.receive_grn(supplier, lines, today());
        if (days % 30 == 29)
            se.receive_grn(supplier, {{best, 20, 8.4}}, day.addDays(-1).toString(Qt::ISODate));
    }
    void evening()
    {
        if (days % 7 == 6) {
            se.adjust_stock(best, -1, today(), QStringLiteral("damaged"));
            sales.return_sale({{best, 1, 12.0}}, today(), std::nullopt,
                              store::MoneyLedger{QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"),
                                                 QStringLiteral("cash")});
        }
        sales.close_day(today());
        day = day.addDays(1);
        ++days;
    }
    // Whole days of trade until the best seller has `target` movements.
    void grow_to(qint64 target)
    {
        durable(false);
        while (best_movements() < target) {
            morning();
            for (int n = 0; n < SALES_A_DAY; ++n) {
                const auto lines = cart();
                sell(lines, sales.quote(lines).total);
            }
            evening();
        }
        durable(true);
    }

    static constexpr int OTHERS = 300;
    static constexpr int SALES_A_DAY = 200;

    Database db;
    qint64 company;
    CompanySession books;
    store::StoreDB s;
    store::StoreEngine se;
    store::StoreSales sales;
    DurableFloor floor;
    qint64 best = 0, supplier = 0;
    std::vector<qint64> others;
    QDate day{2023, 4, 1};
    int days = 0;
    int sold = 0;
};

void bench_big_catalogue()
{
    QTemporaryDir dir;
    BenchStore bench(dir);
    store::StoreEngine& se = bench.se;

    store::StoreSales sales(se, 8.25);
    DurableFloor floor(bench.db, bench.s);
    std::vector<Timing> sale_ms, floor_ms;
    for (int run = 0; run < 2000; ++run) {
        sale_ms.push_back(best_ms(1, [&] {
            sales.record_counter_sale({{1, 1, 10.0}, {2 + run, 1, 5.0}, {2100 + run, 2, 2.5}, {4100 + run % 800, 1, 1.0},
                                       {3 + run, 3, 1.0}},
                                      {{QStringLiteral("CASH"), 25.98}}, QStringLiteral("2026-04-28"));
        }));
        floor_ms.push_back(best_ms(1, [&] { floor.write(); }));
    }
    report_spread("5-line counter sale (20,000 moves)", sale_ms, 30);
    report_spread("  its durable writes alone", floor_ms, 30);
    report_over("  sales", sale_ms, "the durable writes alone", floor_ms, 30);
    report("close of 2,000 sales", best_ms(1, [&] { sales.close_day(QStringLiteral("2026-04-28")); }), 500);
    report("value of all items", best_ms(3, [&] { se.stock_value(); }), 200);
    report("valuation of one item (22,000)", best_ms(3, [&] { se.valuate(1); }), 30);
    report("its full replay, for comparison", best_ms(3, [&] { store::replay_item_history(bench.s.connect(), 1); }),
           30);
}

void bench_growing_history(qint64 movements)
{
    QTemporaryDir dir;
    GrowingStore shop(dir);
    std::vector<qint64> checkpoints;
    for (const qint64 behind : {qint64(1000), qint64(10000)})
        if (behind < movements)
            checkpoints.push_back(behind);
    checkpoints.push_back(movements);
    for (const qint64 behind : checkpoints) {
        const auto t0 = BenchClock::now();
        shop.grow_to(behind);
        const double grow_s = std::chrono::duration<double>(BenchClock::now() - t0).count();
        const qint64 at = shop.best_movements();
        std::printf("best seller: %lld movements, %d days of trade (grown in %.0f s)\n", at, shop.days, grow_s);

        shop.morning();
        // Each sale beside the durable writes alone, so both meet the same disk.
        std::vector<Timing> runs, floor;
        for (int n = 0; n < 1000; ++n) {
            const auto lines = shop.cart();
            const double total = shop.sales.quote(lines).total;
            runs.push_back(best_ms(1, [&] { shop.sell(lines, total); }));
            floor.push_back(best_ms(1, [&] { shop.floor.write(); }));
        }
        const QString name = QStringLiteral("2-line sale at %1 moves").arg(at);
        report_spread(name.toUtf8().constData(), runs, 15);
        report_spread("  its durable writes alone", floor, 15);
        report_over("  sales", runs, "the durable writes alone", floor, 15);
        // A receipt dated before the day's sales replays the item once.
        report("receipt dated the day before",
               best_ms(1, [&] { shop.se.receive_grn(shop.supplier, {{shop.best, 5, 8.1}},
                                                    shop.day.addDays(-1).toString(Qt::ISODate)); }),
               1000);
        shop.evening();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    const qint64 movements = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000;
    bench_big_catalogue();
    bench_growing_history(movements > 0 ? movements : 100000);
    return 0;
}
