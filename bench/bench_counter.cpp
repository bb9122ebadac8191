// The counter page on a big store (5,000 items, 200,000 movements), offscreen.
//
//   bench_counter
//
// Times 200 five-line sales rung up on the page, from "Complete sale" to a
// cart ready for the next customer (median), and F4 over 2,000 open sales.

#include "bench/bench_timing.h"
#include "bench/store_seed.h"
#include "core/store/sales.h"
#include "ui/store/pos_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    country::set_active(QStringLiteral("IN"));
    BenchStore st(dir);
    store::StoreSales sales(st.se, 8.25);
    const QDate day(2026, 4, 28);

    {
        store::POSPage page(sales, st.se);
        page.seams.today = [day] { return day; };
        page.seams.box = [](QMessageBox::Icon, const QString&, const QString&) {};
        std::vector<Timing> ms;
        for (int run = 0; run < 200; ++run) {
            for (int line = 0; line < 5; ++line) {
                page._item->setCurrentIndex((run * 5 + line * 997) % page._item->count());
                page._qty->setValue(1 + line);
                page._add_to_cart();
            }
            ms.push_back(best_ms(1, [&] { page._complete_btn->click(); }));
            if (!page._cart.isEmpty())
                return 1;
        }
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end(),
                         [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
        report("5-line sale on the page (median)", ms[ms.size() / 2], 100);
    }

    {
        const QDate close_day(2026, 4, 27);
        for (int run = 0; run < 2000; ++run)
            sales.record_counter_sale({{1, 1, 10.0}, {2 + run, 1, 5.0}, {2100 + run, 2, 2.5}, {4100 + run % 800, 1, 1.0},
                                       {3 + run, 3, 1.0}},
                                      {{run % 2 ? QStringLiteral("CARD") : QStringLiteral("CASH"), 25.98}},
                                      close_day.toString(Qt::ISODate));
        store::POSPage page(sales, st.se);
        page.seams.today = [close_day] { return close_day; };
        page.seams.box = [](QMessageBox::Icon, const QString&, const QString&) {};
        report("F4 over 2,000 open sales", best_ms(1, [&] { page._close_day(); }), 1000);
    }
    return 0;
}
