/*
 * Fills the store with three items, each with a purchase order and a customer, then opens the
 * inventory, purchasing and customers pages in turn. On each page it sorts the first column
 * downwards and makes every row current. The key the table reports must equal the id the database
 * gives for the text shown in that row's first column.
 */
#include "tests/ui/store/store_ui_fixture.h"
#include "ui/store/customers_page.h"
#include "ui/store/inventory_page.h"
#include "ui/store/purchasing_page.h"

#include <memory>

using namespace store;

class StoreRecordTablesTest : public StoreUiFixture {};

// The store's long lists are record tables: each row carries its record's
// id, whatever order a sort gives the rows.
TEST_F(StoreRecordTablesTest, ListsKeyEachRowByItsRecordThroughASort)
{
    const qint64 sup = supplier(QStringLiteral("Acme"));
    // Added out of order on purpose: sorted downwards the SKUs read C-5, B-2, A-9, which is
    // neither the insertion order nor its reverse, so a row position cannot pass for an id.
    for (const QString& sku : {QStringLiteral("B-2"), QStringLiteral("A-9"), QStringLiteral("C-5")}) {
        se->create_po(sup, {{item(sku), 1, 2.0}}, QStringLiteral("2025-01-10"));
        ss->add_customer(QStringLiteral("Customer ") + sku);
    }

    struct Case {
        const char* name;
        std::function<std::unique_ptr<StorePage>()> open;
        std::function<QTableView*(StorePage*)> table;
        const char* id_of_first_column;
    };
    const Case cases[] = {
        {"inventory", [&] { return std::make_unique<InventoryPage>(*se); },
         [](StorePage* p) { return static_cast<InventoryPage*>(p)->table(); },
         "SELECT id FROM store_items WHERE sku = ?"},
        {"purchasing", [&] { return std::make_unique<PurchasingPage>(*se); },
         [](StorePage* p) { return static_cast<PurchasingPage*>(p)->table(); },
         "SELECT id FROM store_purchase_orders WHERE po_no = ?"},
        {"customers", [&] { return std::make_unique<CustomersPage>(*ss, *se); },
         [](StorePage* p) { return static_cast<CustomersPage*>(p)->table_view; },
         "SELECT id FROM store_customers WHERE name = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<StorePage> page = c.open();
        auto* table = qobject_cast<record_table::RecordTable*>(c.table(page.get()));
        ASSERT_NE(table, nullptr);
        table->sortByColumn(0, Qt::DescendingOrder);
        ASSERT_EQ(table->row_count(), 3);
        for (int r = 0; r < 3; ++r) {
            // The current cell is in column 1 while the name is read from column 0: the key
            // belongs to the row, not to the cell.
            table->setCurrentIndex(table->model()->index(r, 1));
            EXPECT_EQ(table->current_key().toLongLong(),
                      store_count(QString::fromLatin1(c.id_of_first_column), {cell_text(table, r, 0)}));
        }
        EXPECT_GT(cell_text(table, 0, 0), cell_text(table, 2, 0));
    }
}
