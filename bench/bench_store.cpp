// The store beside the books on a big catalogue: 5,000 items and 200,000
// movements, 20,000 of them on one item.
//
//   bench_store
//
// Times a five-line counter sale with its cost journal (both commits and the
// intent file), the close of a day of 2,000 sales, the value of every item,
// and one item's full replay.

#include "bench/bench_timing.h"
#include "bench/store_seed.h"
#include "core/store/sales.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    country::set_active(QStringLiteral("IN"));
    BenchStore bench(dir);
    store::StoreEngine& se = bench.se;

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
