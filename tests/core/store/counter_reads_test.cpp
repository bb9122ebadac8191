/*
 * Records items, sales, returns and customers through the store engine, then checks the lists a
 * sales counter picks from. The cases are chosen so that a wrong sort order or a missing filter
 * changes the result: names differ in case, dates repeat, and inactive rows sit beside active
 * ones. Some customers are inserted by SQL to get rows with no ledger.
 */
#include "tests/core/store/store_fixture.h"

#include "core/store/counter_reads.h"
#include "core/store/sales.h"

class CounterReadsTest : public StoreFixture {};

TEST_F(CounterReadsTest, PickerOffersActiveItemsInByteOrderOfName)
{
    store::ItemFields f;
    f.sale_price = 2.5;
    se->add_item(QStringLiteral("Z-1"), QStringLiteral("apple"), f);
    const qint64 zinc = se->add_item(QStringLiteral("Z-2"), QStringLiteral("Zinc"));
    const qint64 gone = se->add_item(QStringLiteral("Z-3"), QStringLiteral("Aaron"));
    se->update_item(gone, {{QStringLiteral("active"), false}});

    const auto items = store::picker_items(*s);
    ASSERT_EQ(items.size(), 2);
    // In byte order a capital "Z" comes before a small "a", so Zinc leads apple. Sorting without
    // regard to case, or by code, would put apple first.
    EXPECT_EQ(items[0].id, zinc);
    EXPECT_EQ(items[1].label(), QStringLiteral("Z-1 \u2014 apple"));
    EXPECT_EQ(items[1].sale_price, 2.5);
    EXPECT_TRUE(store::has_active_item(*s));
    se->update_item(zinc, {{QStringLiteral("active"), false}});
    se->update_item(items[1].id, {{QStringLiteral("active"), false}});
    EXPECT_FALSE(store::has_active_item(*s));
}

TEST_F(CounterReadsTest, ReturnsListAndOpenDatesTellSaleTypesApart)
{
    const qint64 a = item(QStringLiteral("A"));
    se->receive_grn(supplier(), {{a, 50, 4}}, QStringLiteral("2026-04-01"));
    store::StoreSales ss(*se, 0.0);
    const qint64 ledger = ss.add_customer(QStringLiteral("Asha")).ledger_id;
    for (const char* d : {"2026-04-12", "2026-04-10", "2026-04-12", "2026-04-11", "2026-04-14"})
        ss.record_counter_sale({{a, 1, 10.0}}, {{QStringLiteral("CASH"), 10.0}}, QString::fromLatin1(d));
    ss.close_day(QStringLiteral("2026-04-11"));
    ss.create_invoice(ledger, {{a, 1, 10.0}}, QStringLiteral("2026-04-09"));
    ss.return_sale({{a, 1, 10.0}}, QStringLiteral("2026-04-13"), ledger);
    ss.return_sale({{a, 2, 10.0}}, QStringLiteral("2026-04-12"), std::nullopt);

    // Closed, invoiced and later dates are not open; each date once.
    EXPECT_EQ(store::open_counter_dates(*s, QStringLiteral("2026-04-13")),
              QStringList({QStringLiteral("2026-04-10"), QStringLiteral("2026-04-12")}));

    const auto returns = store::sale_returns(*s);
    ASSERT_EQ(returns.size(), 2);
    // The later return comes first although its date is the earlier one, so the list does not
    // follow sale_date.
    EXPECT_EQ(returns[0].sale_no, QStringLiteral("RET-00002"));
    EXPECT_EQ(returns[0].sale_date, QStringLiteral("2026-04-12"));
    EXPECT_EQ(returns[0].total, 20.0);
    EXPECT_EQ(returns[1].sale_no, QStringLiteral("RET-00001"));
}

TEST_F(CounterReadsTest, CustomerByExactNameIsTheFirstAddedActiveOrNot)
{
    store::StoreSales ss(*se, 0.0);
    const qint64 first = ss.add_customer(QStringLiteral("Ravi")).ledger_id;
    // A second row of the same name, as older files may hold.
    s->execute(QStringLiteral("INSERT INTO store_customers (name, ledger_id) VALUES ('Ravi', NULL)"));
    s->execute(QStringLiteral("INSERT INTO store_customers (name, ledger_id, active) VALUES ('Meena', NULL, 0)"));
    s->commit();

    const auto ravi = store::customer_named(*s, QStringLiteral("Ravi"));
    ASSERT_TRUE(ravi);
    // The two Ravi rows differ in their ledger, and the second has none, so this value shows which
    // row was found.
    EXPECT_EQ(ravi->ledger_id, QVariant(first));
    EXPECT_FALSE(store::customer_named(*s, QStringLiteral("ravi")));
    const auto meena = store::customer_named(*s, QStringLiteral("Meena"));
    ASSERT_TRUE(meena);
    EXPECT_TRUE(meena->ledger_id.isNull());

    // Only active rows are offered to a return.
    const auto offered = store::active_customers(*s);
    // Both Ravi rows are offered, since sharing a name does not merge them; Meena is inactive and
    // left out.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].id, ravi->id);
    supplier(QStringLiteral("Zeta"));
    const qint64 alpha = supplier(QStringLiteral("Alpha"));
    se->update_supplier(supplier(QStringLiteral("Beta")), {{QStringLiteral("active"), false}});
    const auto sups = store::active_suppliers(*s);
    ASSERT_EQ(sups.size(), 2);
    // Alpha was added after Zeta, so coming first shows that the list is not in the order of
    // adding.
    EXPECT_EQ(sups[0].id, alpha);
}
