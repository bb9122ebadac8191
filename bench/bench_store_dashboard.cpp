// The store dashboard on the big benchmark store (5,000 items, 200,000
// movements) with 20,000 sales, 200 suppliers and 1,000 customers.
//
//   bench_store_dashboard
//
// Times one refresh of the dashboard page, offscreen: every figure and all
// five tables.

#include "bench/bench_timing.h"
#include "bench/store_seed.h"
#include "core/store/sales.h"
#include "ui/store/dashboard_page.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    country::set_active(QStringLiteral("IN"));
    BenchStore b(dir);
    store::StoreSales sales(b.se, 8.25);

    const int sale_rows = 20000;
    {
        Transaction tx(b.s.connect());
        // Every tenth item has a reorder level, so the low-stock tab has rows.
        tx.execute(QStringLiteral("UPDATE store_items SET reorder_level = 500 WHERE id % 10 = 0"));
        QVector<QVariantList> sold;
        static const char* const types[] = {"COUNTER", "COUNTER", "COUNTER", "INVOICE", "RETURN"};
        for (int n = 1; n <= sale_rows; ++n)
            sold << QVariantList{QStringLiteral("SALE-%1").arg(n, 5, 10, QLatin1Char('0')),
                                 QString::fromLatin1(types[n % 5]),
                                 QStringLiteral("2026-04-%1").arg(1 + n % 28, 2, 10, QLatin1Char('0')), 100.0 + n % 37,
                                 8.25, 108.25 + n % 37};
        tx.conn().executemany(QStringLiteral("INSERT INTO store_sales (sale_no, sale_type, sale_date, subtotal, tax, "
                                             "total) VALUES (?,?,?,?,?,?)"),
                              sold);
        tx.commit();
    }
    for (int i = 1; i <= 200; ++i)
        b.se.add_supplier(QStringLiteral("Supplier %1").arg(i));
    for (int i = 1; i <= 1000; ++i)
        sales.add_customer(QStringLiteral("Customer %1").arg(i));

    store::DashboardPage page(b.se, sales);
    page.resize(1280, 800);
    report("dashboard refresh (20,000 sales)", best_ms(3, [&] { page.refresh(); }), 1000);
    return 0;
}
