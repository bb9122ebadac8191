/*
 * Sets up stock, purchase orders and tax rates on the engine that StoreFixture supplies, then
 * checks what the read helpers report about them. Inventory rows are held against the engine's own
 * valuation of the same item, so the two ways of working out stock have to agree. Saving a tax
 * rate is checked both in the sales object and in the stored company data, for saves that succeed
 * and for saves that are refused.
 */
#include "core/store/catalogue_reads.h"

#include "core/store/sales.h"
#include "tests/core/store/store_fixture.h"

using namespace store;

class CatalogueReadsTest : public StoreFixture {};

TEST_F(CatalogueReadsTest, InventoryRowsValueEachItemAsItsOwnReplayDoes)
{
    const qint64 a = item(QStringLiteral("A"));
    const qint64 b = item(QStringLiteral("B"));
    const qint64 off = item(QStringLiteral("C"));
    se->update_item(a, {}, QStringLiteral("Grains"));
    se->update_item(off, {{QStringLiteral("active"), false}});
    const qint64 sup = supplier();
    se->receive_grn(sup, {{a, 10, 2.0}, {b, 3, 1.5}}, QStringLiteral("2025-01-02"));
    se->receive_grn(sup, {{a, 10, 3.0}}, QStringLiteral("2025-01-03"));
    se->adjust_stock(a, -4, QStringLiteral("2025-01-04"), QStringLiteral("count"));
    // Only 3 of b came in, so taking off 5 makes the comparison cover stock driven below zero as
    // well.
    se->adjust_stock(b, -5, QStringLiteral("2025-01-04"));
    const QVector<InventoryRow> rows = inventory_rows(*se);
    ASSERT_EQ(rows.size(), 2);
    for (const InventoryRow& r : rows) {
        const Valuation v = se->valuate(r.id);
        // EXPECT_EQ on doubles is exact, so a different order of rounding in the bulk read would
        // show up here.
        EXPECT_EQ(r.valuation.on_hand, v.on_hand) << r.sku.toStdString();
        EXPECT_EQ(r.valuation.avg_cost, v.avg_cost) << r.sku.toStdString();
        EXPECT_EQ(r.valuation.value, v.value) << r.sku.toStdString();
    }
    EXPECT_EQ(rows[0].category, QStringLiteral("Grains"));
    EXPECT_EQ(rows[1].category, QString());
}

TEST_F(CatalogueReadsTest, OutstandingLinesSkipWhatIsAllButReceived)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const qint64 po = se->create_po(supplier(), {{a, 10, 2.5}, {b, 1, 1}}, QStringLiteral("2025-01-01")).po_id;
    s->execute(QStringLiteral("UPDATE store_po_lines SET received_qty = 4 WHERE item_id = ?"), {a});
    // This leaves 0.0000000001 of the single unit ordered, which must count as fully received.
    // Item a keeps 10 - 4 = 6 outstanding.
    s->execute(QStringLiteral("UPDATE store_po_lines SET received_qty = 0.9999999999 WHERE item_id = ?"), {b});
    const QVector<OutstandingLine> lines = outstanding_lines(*s, po);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].item_id, a);
    EXPECT_DOUBLE_EQ(lines[0].remaining, 6.0);
    EXPECT_DOUBLE_EQ(lines[0].rate, 2.5);
}

TEST_F(CatalogueReadsTest, SavedRateReplacesTheSalesEnginesOwn)
{
    StoreSales sales(*se, 5.0);
    EXPECT_EQ(save_sales_tax_rate(sales, 8.2549), 1);
    // The 5.0 given to the constructor would hide the saved rate, so the save has to clear it.
    // tax_rate() then gives the stored figure, 8.2549 rounded to three places.
    EXPECT_FALSE(sales.rate.has_value());
    EXPECT_DOUBLE_EQ(sales.tax_rate(), 8.255);
    const auto profile = company_profile(se->tree);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, QStringLiteral("Green Park CHS"));
    EXPECT_DOUBLE_EQ(profile->sales_tax_rate.toDouble(), 8.255);
}

TEST_F(CatalogueReadsTest, RateSaveRefusalsLeaveNothingBehind)
{
    Actor clerk;
    clerk.user_id = 7;
    clerk.permissions = {QStringLiteral("edit_accounts")};
    const struct {
        const char* what;
        Actor actor;
        qint64 company_id;
        double rate;
    } cases[] = {
        {"without edit_settings", clerk, company, 5.0},
        {"out of range", Actor::books_owner(), company, 100.5},
        {"no company row", Actor::books_owner(), 999, 5.0},
    };
    for (const auto& c : cases) {
        StoreEngine acting(*s, CompanySession(*db, c.company_id, {}, books, c.actor));
        StoreSales sales(acting, 3.0);
        EXPECT_THROW(save_sales_tax_rate(sales, c.rate), UserError) << c.what;
        // A refused save must leave the object's own rate in place, and the count covers every
        // company row, not just the one in the case.
        EXPECT_EQ(sales.rate, 3.0) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM companies WHERE sales_tax_rate IS NOT NULL")), 0) << c.what;
    }
    // No transaction was left open: the next write goes through.
    StoreSales sales(*se);
    EXPECT_EQ(save_sales_tax_rate(sales, 1.0), 1);
}
