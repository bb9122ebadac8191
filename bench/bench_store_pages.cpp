// The store's catalogue and purchasing pages, offscreen, on a big store:
// 5,000 items with 200,000 movements, then 10,000 purchase orders.
//
//   bench_store_pages
//
// Times the inventory page's refresh (every item valued) and the purchasing
// page's refresh (every order listed).

#include "bench/bench_timing.h"
#include "bench/store_seed.h"
#include "ui/kit/record_table.h"
#include "ui/store/inventory_page.h"
#include "ui/store/purchasing_page.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt reads the platform name while QApplication is constructed, so this has to come first; set
    // later, it would not take effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    country::set_active(QStringLiteral("IN"));
    BenchStore bench(dir);
    store::StoreEngine& se = bench.se;

    store::InventoryPage inventory(se);
    // Showing the page and draining events here keeps the first show and paint out of the timings;
    // each timed run drains events again so that the repaint a refresh queues is counted.
    inventory.show();
    QApplication::processEvents();
    report("inventory page refresh (5,000 items)", best_ms(3, [&] {
               inventory.refresh();
               QApplication::processEvents();
           }),
           300);

    const qint64 supplier = se.add_supplier(QStringLiteral("Bench Supplier")).id;
    {
        // One transaction covers the whole batch, so the 10,000 rows are committed together. Row
        // 28 becomes PO-00028, dated 2026-04-01 (1 + 28 % 28) and OPEN; multiples of 3 are
        // RECEIVED, 3,333 in all.
        Transaction tx(bench.s.connect());
        QVector<QVariantList> rows;
        for (int i = 1; i <= 10000; ++i)
            rows << QVariantList{QStringLiteral("PO-%1").arg(i, 5, 10, QLatin1Char('0')), supplier,
                                 QStringLiteral("2026-04-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                 i % 3 ? QStringLiteral("OPEN") : QStringLiteral("RECEIVED"), 100.0 + i};
        tx.conn().executemany(QStringLiteral("INSERT INTO store_purchase_orders (po_no, supplier_id, po_date, status, "
                                             "subtotal) VALUES (?,?,?,?,?)"),
                              rows);
        tx.commit();
    }
    store::PurchasingPage purchasing(se);
    purchasing.show();
    QApplication::processEvents();
    report("purchasing page refresh (10,000 orders)", best_ms(3, [&] {
               purchasing.refresh();
               QApplication::processEvents();
           }),
           200);
    // The exit code checks that both tables were really filled. A missed time target only prints
    // OVER and still exits 0.
    return inventory.table()->row_count() == BenchStore::ITEMS && purchasing.table()->row_count() == 10000 ? 0 : 1;
}
