/*
 * Builds small stores with matching books and checks the figures the dashboard reads from them.
 * Sales, invoices and customers go through ss, items and receipts through se, and both reach the
 * ledgers; journal() posts to the books with no store document, and raw SQL plants store rows with
 * no ledger. The results are compared with sums worked out by hand, and in the last test with the
 * trial balance as well.
 */
#include "tests/core/store/store_fixture.h"

#include "core/reports/reports_engine.h"
#include "core/store/dashboard_reads.h"

class DashboardReadsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The 10.0 is a tax percentage added to the line totals: 5 units at 10.0 make 50, and the
        // customer owes 55.
        ss = std::make_unique<store::StoreSales>(*se, 10.0);
    }
    void TearDown() override
    {
        // ss was built on the engine of the base fixture, so it goes first, while that engine
        // still exists.
        ss.reset();
        StoreFixture::TearDown();
    }
    // Puts a ledger straight into the chart with no store row beside it, so that a ledger can
    // exist before its customer does.
    qint64 ledger(const QString& name, const QString& group, double opening = 0.0, const QString& type = QStringLiteral("Dr"))
    {
        LedgerFields f;
        f.opening_balance = opening;
        f.opening_type = type;
        return AccountTree(*db, company).add_ledger(name, group, f);
    }
    // Posts a two-line journal on a fixed date, debit first: journal(cash, zed, 30.0) lowers what
    // Zed owes and journal(zed, sales, 70.0) raises it.
    PostedVoucher journal(qint64 debit, qint64 credit, double amount)
    {
        return books->post(books->build_journal(QStringLiteral("2026-04-15"), {dr(debit, amount), cr(credit, amount)}));
    }
    // Returns the ledger id, which journals and create_invoice take, not the id of the store row.
    qint64 customer(const QString& name) { return ss->add_customer(name).ledger_id; }
    // The store row's id, as update_customer wants it. The result is dereferenced at once, so the
    // name must exist exactly as given.
    qint64 customer_id(const QString& name) { return store::customer_named(*se, name)->id; }

    std::unique_ptr<store::StoreSales> ss;
};

TEST_F(DashboardReadsTest, CustomersListTheActiveOnesByNameWithTheChartBalance)
{
    // A debtor ledger already in the chart, with its opening balance, is linked.
    ledger(QStringLiteral("Opening Co"), QStringLiteral("Sundry Debtors"), 200.0);
    // Adding the customer takes over the ledger of that name with its opening balance, which is
    // where the 200.0 below comes from.
    customer(QStringLiteral("Opening Co"));
    const qint64 zed = customer(QStringLiteral("Zed"));
    const qint64 bob = customer(QStringLiteral("bob"));
    customer(QStringLiteral("Gone"));
    ss->update_customer(customer_id(QStringLiteral("Gone")), {{QStringLiteral("active"), false}});
    // Written past the sales layer, so the row has no ledger. It must still be listed, with a zero
    // balance and an empty ledger id.
    s->execute(QStringLiteral("INSERT INTO store_customers (name, phone) VALUES ('No Ledger', '555')"));

    const qint64 a = item(QStringLiteral("A"), 10.0);
    ss->create_invoice(zed, {{a, 5, 10.0}}, QStringLiteral("2026-04-10"));
    // A cancelled receipt leaves the balance alone; a live one counts.
    const PostedVoucher cancelled = journal(cash, zed, 30.0);
    books->cancel_voucher(cancelled.voucher_id, QStringLiteral("typed twice"));
    // Bob pays 30.0 while owing nothing, so he ends at -30.0: positive is owed to the store,
    // negative is in the customer's favour.
    journal(cash, bob, 30.0);

    const QVector<store::CustomerBalance> list = store::customers_with_balances(*se);
    QStringList names;
    for (const auto& c : list)
        names << c.name;
    // Byte order: capitals before small letters; the switched-off one is left out.
    EXPECT_EQ(names, (QStringList{"No Ledger", "Opening Co", "Zed", "bob"}));
    EXPECT_EQ(list[0].balance, 0.0);
    EXPECT_FALSE(list[0].ledger_id.has_value());
    EXPECT_EQ(list[0].phone, QStringLiteral("555"));
    EXPECT_EQ(list[1].balance, 200.0);
    EXPECT_EQ(list[2].balance, 55.0);
    EXPECT_EQ(list[3].balance, -30.0);
    EXPECT_EQ(list[3].id, customer_id(QStringLiteral("bob")));
}

// The lookup by name is exact in case and in spaces, and unlike the balance list it also returns a
// switched-off customer.
TEST_F(DashboardReadsTest, ACustomerIsFoundByItsExactNameAndReadWhole)
{
    store::CustomerFields f;
    f.contact_person = QStringLiteral("Ravi");
    f.city = QStringLiteral("Pune");
    f.notes = QStringLiteral("first\nsecond");
    f.credit_limit = 2500.5;
    ss->add_customer(QStringLiteral("Shree Traders"), f);
    const qint64 id = customer_id(QStringLiteral("Shree Traders"));
    // The duplicate inserted next is active by default, so this checks that the older row wins
    // even when it is the inactive one.
    ss->update_customer(id, {{QStringLiteral("active"), false}});
    // A second row of the same name (older files) is never the one found.
    s->execute(QStringLiteral("INSERT INTO store_customers (name) VALUES ('Shree Traders')"));

    const auto found = store::customer_named(*se, QStringLiteral("Shree Traders"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    EXPECT_FALSE(found->active);
    EXPECT_EQ(found->contact_person, QStringLiteral("Ravi"));
    EXPECT_EQ(found->city, QStringLiteral("Pune"));
    EXPECT_EQ(found->notes, QStringLiteral("first\nsecond"));
    EXPECT_EQ(found->credit_limit, 2500.5);
    EXPECT_EQ(found->ledger_id, id_of(QStringLiteral("Shree Traders")));
    EXPECT_FALSE(store::customer_named(*se, QStringLiteral("shree traders")));
    EXPECT_FALSE(store::customer_named(*se, QStringLiteral("Shree Traders ")));

    EXPECT_EQ(store::customer_record(*se, id)->name, QStringLiteral("Shree Traders"));
    EXPECT_FALSE(store::customer_record(*se, id + 100));
}

struct LowStockCase {
    double on_hand, level, qty;
    // Empty means the item is not low. 0.0 is a different answer: the item is low, but there is
    // neither a shortfall nor a reorder quantity to suggest.
    std::optional<double> suggest;
};
// GoogleTest finds this by argument type and uses it to describe a failing case, so it has to stay
// in the namespace of LowStockCase.
void PrintTo(const LowStockCase& c, std::ostream* os)
{
    *os << "on hand " << c.on_hand << ", level " << c.level << ", qty " << c.qty;
}

class LowStockRuleTest : public ::testing::TestWithParam<LowStockCase> {};

// An item is low when its level is above zero and its stock is at or below that level. The
// suggestion is the reorder quantity if one is set, otherwise level less stock: 3 against 10 gives
// 7.0, or 25.0 with a quantity of 25.
TEST_P(LowStockRuleTest, SuggestsTheReorderQuantityOrTheShortfall)
{
    const LowStockCase& c = GetParam();
    EXPECT_EQ(store::low_stock_suggestion(c.on_hand, c.level, c.qty), c.suggest);
}

// A level of 0 turns the rule off even for stock of -3. Negative stock widens the shortfall: -2
// against 5 suggests 7.0.
INSTANTIATE_TEST_SUITE_P(Cases, LowStockRuleTest,
                         ::testing::Values(LowStockCase{5, 0, 0, std::nullopt}, LowStockCase{0, 0, 10, std::nullopt},
                                           LowStockCase{-3, 0, 0, std::nullopt}, LowStockCase{10.5, 10, 0, std::nullopt},
                                           LowStockCase{10, 10, 0, 0.0}, LowStockCase{10, 10, 25, 25.0},
                                           LowStockCase{3, 10, 0, 7.0}, LowStockCase{3, 10, 25, 25.0},
                                           LowStockCase{-2, 5, 0, 7.0}));

// Reading the dashboard also writes: it creates the Counter Sales ledger. The count of 0 before
// the read shows that setting up ss does not.
TEST_F(DashboardReadsTest, AnEmptyStoreReadsZeroAndGetsItsCounterLedger)
{
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Counter Sales'")), 0);
    const store::DashboardData d = store::dashboard_data(*ss);
    EXPECT_TRUE(d.valuation.isEmpty());
    EXPECT_TRUE(d.low.isEmpty());
    EXPECT_TRUE(d.sales.isEmpty());
    EXPECT_TRUE(d.suppliers.isEmpty());
    EXPECT_TRUE(d.customers.isEmpty());
    EXPECT_EQ(d.cards.items, 0);
    EXPECT_EQ(d.cards.low_stock, 0);
    for (double v : {d.cards.stock_value, d.cards.counter_receivable, d.cards.supplier_dues,
                     d.cards.supplier_advances, d.cards.customer_receivable, d.cards.sales_all_time})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Counter Sales'")), 1);
}

TEST_F(DashboardReadsTest, StockRowsAreTheActiveItemsByNameWithTheirLowEntries)
{
    store::ItemFields f;
    f.reorder_level = 10.0;
    const qint64 tea = se->add_item(QStringLiteral("T-1"), QStringLiteral("Tea"), f);
    f.reorder_qty = 25.0;
    const qint64 rice = se->add_item(QStringLiteral("R-1"), QStringLiteral("Rice"), f);
    const qint64 gone = se->add_item(QStringLiteral("G-1"), QStringLiteral("Gone"), f);
    const qint64 apple = se->add_item(QStringLiteral("A-1"), QStringLiteral("Apple")); // no reorder level
    // Switched off before the receipt, which still takes in its 100 units; their 900.0 must not
    // show in the stock value.
    se->update_item(gone, {{QStringLiteral("active"), 0}});
    se->receive_grn(supplier(), {{tea, 3, 2.5}, {rice, 20, 1.25}, {apple, 1, 4}, {gone, 100, 9}},
                    QStringLiteral("2026-04-01"));

    const store::DashboardData d = store::dashboard_data(*ss);
    ASSERT_EQ(d.valuation.size(), 3);
    EXPECT_EQ(d.valuation[0].label, QStringLiteral("A-1 — Apple"));
    EXPECT_EQ(d.valuation[1].label, QStringLiteral("R-1 — Rice"));
    EXPECT_EQ(d.valuation[2].label, QStringLiteral("T-1 — Tea"));
    EXPECT_EQ(d.valuation[2].valuation.on_hand, 3.0);
    EXPECT_EQ(d.valuation[2].valuation.avg_cost, 2.5);
    EXPECT_EQ(d.cards.stock_value, 4.0 + 25.0 + 7.5);
    EXPECT_EQ(d.cards.items, 3);
    // Rice holds 20 against a level of 10 and Apple has no level. Tea is 7 short and has no
    // reorder quantity, so 7.0 is suggested.
    ASSERT_EQ(d.low.size(), 1);
    EXPECT_EQ(d.low[0].label, QStringLiteral("T-1 — Tea"));
    EXPECT_EQ(d.low[0].suggest, 7.0);
    EXPECT_EQ(d.cards.low_stock, 1);
}

TEST_F(DashboardReadsTest, SalesAllTimeIsCounterAndInvoicesLessReturns)
{
    const qint64 a = item(QStringLiteral("A"), 10.0);
    se->receive_grn(supplier(), {{a, 50, 4}}, QStringLiteral("2026-04-01"));
    ss->record_counter_sale({{a, 10, 10.0}}, {{QStringLiteral("CASH"), 110.0}}, QStringLiteral("2026-04-10"));
    ss->create_invoice(customer(QStringLiteral("Zed")), {{a, 2, 10.0}}, QStringLiteral("2026-04-11"));
    ss->return_sale({{a, 1, 10.0}}, QStringLiteral("2026-04-12"), std::nullopt);

    const store::DashboardData d = store::dashboard_data(*ss);
    ASSERT_EQ(d.sales.size(), 3);
    // Newest first; the return keeps its positive total in the register.
    EXPECT_EQ(d.sales[0].sale_type, QStringLiteral("RETURN"));
    EXPECT_EQ(d.sales[0].total, 11.0);
    EXPECT_EQ(d.sales[0].status, QStringLiteral("POSTED"));
    EXPECT_EQ(d.sales[1].sale_no, QStringLiteral("INV-00001"));
    EXPECT_EQ(d.sales[2].sale_date, QStringLiteral("2026-04-10"));
    // The register shows the return as a positive 11.0, so the card has to take it off: 110 + 22 -
    // 11 = 121.
    EXPECT_EQ(d.cards.sales_all_time, 110.0 + 22.0 - 11.0);
}

TEST_F(DashboardReadsTest, DuesAndReceivablesCountEachLedgerOnceAndOnlyWhatIsOwed)
{
    store::SupplierFields opening;
    opening.opening_balance = 40.0;
    opening.phone = QStringLiteral("99");
    const qint64 farms = se->add_supplier(QStringLiteral("Fresh Farms"), opening).id;
    // The ledger keeps this name when the store row is renamed, which is why adding the old name
    // again meets the same ledger.
    const qint64 farms_ledger = id_of(QStringLiteral("Fresh Farms"));
    // Renamed in the store, then added again under the old name: both rows
    // hold the one ledger.
    se->update_supplier(farms, {{QStringLiteral("name"), QStringLiteral("Farms Wholesale")}});
    se->add_supplier(QStringLiteral("Fresh Farms"));
    journal(purchase, farms_ledger, 110.0);
    // Paid more than billed: the supplier owes the store.
    const qint64 over = se->add_supplier(QStringLiteral("Overpaid")).id;
    journal(purchase, id_of(QStringLiteral("Overpaid")), 350.0);
    journal(id_of(QStringLiteral("Overpaid")), cash, 500.0);
    const qint64 off = se->add_supplier(QStringLiteral("Switched Off")).id;
    // An inactive supplier counts nowhere: the 999.0 must be missing from the rows and from both
    // cards.
    journal(purchase, id_of(QStringLiteral("Switched Off")), 999.0);
    se->update_supplier(off, {{QStringLiteral("active"), 0}});
    Q_UNUSED(over);

    const qint64 zed = customer(QStringLiteral("Zed"));
    journal(zed, sales, 70.0);
    journal(customer(QStringLiteral("Credit Only")), sales, 5.0);
    journal(cash, id_of(QStringLiteral("Credit Only")), 25.0);
    // A second store name on Zed's ledger after a rename.
    ss->update_customer(customer_id(QStringLiteral("Zed")), {{QStringLiteral("name"), QStringLiteral("Zed Stores")}});
    customer(QStringLiteral("Zed"));

    const store::DashboardData d = store::dashboard_data(*ss);
    ASSERT_EQ(d.suppliers.size(), 3);
    EXPECT_EQ(d.suppliers[0].name, QStringLiteral("Farms Wholesale"));
    EXPECT_EQ(d.suppliers[0].owe, 150.0);
    EXPECT_EQ(d.suppliers[0].phone, QStringLiteral("99"));
    EXPECT_EQ(d.suppliers[1].owe, 150.0);
    EXPECT_EQ(d.suppliers[2].name, QStringLiteral("Overpaid"));
    EXPECT_EQ(d.suppliers[2].owe, -150.0);
    // Opening 40 and a bill of 110 make 150.0, shown on two rows but counted once. Netting it
    // against Overpaid would give 0 instead.
    EXPECT_EQ(d.cards.supplier_dues, 150.0);
    // What the overpaid one owes the store, on its own side.
    EXPECT_EQ(d.cards.supplier_advances, 150.0);

    ASSERT_EQ(d.customers.size(), 3);
    EXPECT_EQ(d.customers[0].balance, -20.0);
    EXPECT_EQ(d.customers[1].balance, 70.0);
    EXPECT_EQ(d.customers[2].balance, 70.0);
    // Zed's 70.0 stands on two rows and counts once; the -20.0 of Credit Only is not set against
    // it.
    EXPECT_EQ(d.cards.customer_receivable, 70.0);
}

// The right is checked in the layer called here, with no screen involved, and a refused change
// must leave neither a store row nor a ledger.
TEST_F(DashboardReadsTest, CustomerChangesNeedEditAccountsBelowTheScreenToo)
{
    const qint64 id = [&] {
        customer(QStringLiteral("Zed"));
        return customer_id(QStringLiteral("Zed"));
    }();
    Actor viewer;
    viewer.user_id = 3;
    viewer.permissions = {QStringLiteral("view_reports")};
    store::StoreEngine ro(*s, CompanySession(*db, company, {}, books, viewer));
    store::StoreSales ro_sales(ro);
    EXPECT_TRUE(user_error_of([&] { ro_sales.add_customer(QStringLiteral("New Co")); }).contains(QStringLiteral("permission")));
    EXPECT_TRUE(user_error_of([&] { ro_sales.update_customer(id, {{QStringLiteral("phone"), QStringLiteral("1")}}); })
                    .contains(QStringLiteral("permission")));
    EXPECT_FALSE(store::customer_named(*se, QStringLiteral("New Co")));
    EXPECT_EQ(store::customer_record(*se, id)->phone, QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'New Co'")), 0);
    // Reading needs no right.
    EXPECT_EQ(store::customers_with_balances(ro).size(), 1);
}

TEST_F(DashboardReadsTest, TheFiguresAgreeWithTheTrialBalance)
{
    const qint64 a = item(QStringLiteral("A"), 10.0);
    store::SupplierFields opening;
    opening.opening_balance = 250.0;
    se->receive_grn(se->add_supplier(QStringLiteral("Fresh Farms"), opening).id, {{a, 100, 4}},
                    QStringLiteral("2026-04-01"));
    // A day of cash and card sales, closed; an invoice; a return on credit.
    ss->record_counter_sale({{a, 3, 10.0}}, {{QStringLiteral("CASH"), 33.0}}, QStringLiteral("2026-04-10"));
    ss->record_counter_sale({{a, 2, 10.0}}, {{QStringLiteral("CARD"), 22.0}}, QStringLiteral("2026-04-10"));
    // Closing settles the day's cash. The 22.0 paid by card stays on Counter Sales and is the
    // whole counter receivable.
    ss->close_day(QStringLiteral("2026-04-10"));
    ledger(QStringLiteral("Ravi"), QStringLiteral("Sundry Debtors"), 40.0);
    const qint64 ravi = customer(QStringLiteral("Ravi"));
    ss->create_invoice(ravi, {{a, 5, 10.0}}, QStringLiteral("2026-04-11"));
    ss->return_sale({{a, 1, 10.0}}, QStringLiteral("2026-04-12"), ravi);
    books->cancel_voucher(journal(cash, ravi, 20.0).voucher_id, QStringLiteral("typed twice"));

    const store::DashboardData d = store::dashboard_data(*ss);
    QHash<QString, double> tb;
    // The date lies after every entry, so nothing is cut off. Debit less credit makes a supplier's
    // balance negative, hence the minus sign in the Fresh Farms check. A ledger missing from the
    // map would read as 0.0.
    for (const TrialBalanceRow& r :
         ReportsEngine(CompanySession(*db, company)).trial_balance(QStringLiteral("2027-03-31")))
        tb.insert(r.ledger, r.closing_dr - r.closing_cr);
    EXPECT_NEAR(d.cards.counter_receivable, tb.value(QStringLiteral("Counter Sales")), 0.005);
    EXPECT_EQ(d.cards.counter_receivable, 22.0);
    ASSERT_EQ(d.customers.size(), 1);
    EXPECT_NEAR(d.customers[0].balance, tb.value(QStringLiteral("Ravi")), 0.005);
    // Opening 40, invoice 55 and return 11 leave 84; the cancelled 20 has no effect.
    EXPECT_EQ(d.customers[0].balance, 40.0 + 55.0 - 11.0);
    ASSERT_EQ(d.suppliers.size(), 1);
    EXPECT_NEAR(d.suppliers[0].owe, -tb.value(QStringLiteral("Fresh Farms")), 0.005);
    // The opening 250 plus 100 units at 4.
    EXPECT_EQ(d.cards.supplier_dues, 650.0);
    EXPECT_NEAR(d.cards.stock_value, tb.value(QStringLiteral("Inventory")), 0.005);
    EXPECT_EQ(d.cards.sales_all_time, 55.0 + 55.0 - 11.0);
}
