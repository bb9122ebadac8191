// The counter page on a big store (5,000 items, 200,000 movements), offscreen.
//
//   bench_counter
//
// Times 200 five-line sales rung up on the page, from "Complete sale" to a
// cart ready for the next customer (median), F4 over 2,000 open sales, and
// one refresh of the dashboard with 20,000 sales, 200 suppliers and 1,000
// customers.

#include "bench/bench_timing.h"
#include "bench/store_seed.h"
#include "core/store/sales.h"
#include "ui/store/dashboard_page.h"
#include "ui/store/pos_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

// Rings up sales through the page's own widgets, then closes a day with many open sales, then
// refreshes the dashboard, all on one seeded store. The three stages share that store and run in
// order, so each later stage works on rows left by the earlier ones. Filling the tables stays
// outside the timed calls. The exit code is 1 only when a sale leaves something in the cart; a
// slow result does not change it.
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
        // Message boxes are replaced by nothing, since a modal box would wait for an answer nobody
        // can give offscreen.
        page.seams.box = [](QMessageBox::Icon, const QString&, const QString&) {};
        std::vector<Timing> ms;
        for (int run = 0; run < 200; ++run) {
            for (int line = 0; line < 5; ++line) {
                // The stride of 997 spreads one sale's lines over the catalogue: with 5,000
                // entries, run 0 picks indexes 0, 997, 1994, 2991 and 3988.
                page.item_combo->setCurrentIndex((run * 5 + line * 997) % page.item_combo->count());
                page.qty_spin->setValue(1 + line);
                page.add_to_cart();
            }
            // Timed once per sale, because the click empties the cart and a repeat would have
            // nothing to sell.
            ms.push_back(best_ms(1, [&] { page.complete_btn->click(); }));
            if (!page.cart.isEmpty())
                return 1;
        }
        // Partial ordering is enough for the median: entry 100 of 200, the upper of the two middle
        // ones.
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end(),
                         [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
        report("5-line sale on the page (median)", ms[ms.size() / 2], 100);
    }

    {
        const QDate close_day(2026, 4, 27);
        // The lines come to 10 + 5 + 5 + 1 + 3 = 24.00, and 8.25% tax adds 1.98, so the tender of
        // 25.98 pays each sale exactly. The date differs from that of the sales rung up above.
        for (int run = 0; run < 2000; ++run)
            sales.record_counter_sale({{1, 1, 10.0}, {2 + run, 1, 5.0}, {2100 + run, 2, 2.5}, {4100 + run % 800, 1, 1.0},
                                       {3 + run, 3, 1.0}},
                                      {{run % 2 ? QStringLiteral("CARD") : QStringLiteral("CASH"), 25.98}},
                                      close_day.toString(Qt::ISODate));
        store::POSPage page(sales, st.se);
        page.seams.today = [close_day] { return close_day; };
        page.seams.box = [](QMessageBox::Icon, const QString&, const QString&) {};
        report("F4 over 2,000 open sales", best_ms(1, [&] { page.on_close_day(); }), 1000);
    }
    {
        const int sale_rows = 20000;
        Transaction tx(st.s.connect());
        // Every tenth item has a reorder level, so the low-stock tab has rows.
        tx.execute(QStringLiteral("UPDATE store_items SET reorder_level = 500 WHERE id % 10 = 0"));
        QVector<QVariantList> sold;
        static const char* const types[] = {"COUNTER", "COUNTER", "COUNTER", "INVOICE", "RETURN"};
        // Of every five rows three are COUNTER, one INVOICE and one RETURN, with dates cycling
        // through 1 to 28 April.
        for (int n = 1; n <= sale_rows; ++n)
            sold << QVariantList{QStringLiteral("BENCH-%1").arg(n, 5, 10, QLatin1Char('0')),
                                 QString::fromLatin1(types[n % 5]),
                                 QStringLiteral("2026-04-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0')), 100.0 + n % 37,
                                 8.25, 108.25 + n % 37};
        tx.conn().executemany(QStringLiteral("INSERT INTO store_sales (sale_no, sale_type, sale_date, subtotal, tax, "
                                             "total) VALUES (?,?,?,?,?,?)"),
                              sold);
        tx.commit();
    }
    for (int i = 1; i <= 200; ++i)
        st.se.add_supplier(QStringLiteral("Supplier %1").arg(i));
    for (int i = 1; i <= 1000; ++i)
        sales.add_customer(QStringLiteral("Customer %1").arg(i));
    {
        store::DashboardPage page(st.se, sales);
        page.resize(1280, 800);
        report("dashboard refresh (20,000 sales)", best_ms(3, [&] { page.refresh(); }), 1000);
    }
    return 0;
}
