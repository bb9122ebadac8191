/*
 * Checks how the store engine values stock and how its receipts, sales, returns and adjustments
 * reach the books. Two databases are in play: s holds items, movements and documents, db holds
 * ledgers and vouchers, and many tests look at both after one call. Stock figures come from
 * replaying the movements by date, and the average cost found that way sets the amounts posted for
 * goods going out. Tests of refused calls look for leftovers instead: stray rows, vouchers or
 * used-up document numbers.
 */
#include "tests/core/store/store_fixture.h"

#include "core/platform/money.h"

using store::StoreError;

class StoreEngineTest : public StoreFixture {
protected:
    // A movement written directly: the replay is what is under test.
    void move(qint64 item_id, const QString& date, double qty, double cost = 0.0)
    {
        // No voucher is posted and no item row is needed, so stock planted here is unknown to the
        // books. The type follows the sign: a quantity above zero is a receipt, anything else a
        // sale.
        s->execute(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, move_type) "
                                  "VALUES (?,?,?,?,?)"),
                   {item_id, date, qty, cost, qty > 0 ? QStringLiteral("GRN") : QStringLiteral("SALE")});
    }
};

// ---------------------------------------------------------------- valuation

struct Move {
    double qty;
    // Matters for receipts alone. An issue goes out at the running average whatever stands here,
    // as the 99 in ThenASale shows.
    double cost;
};
// Movements of one item and the valuation expected after the last of them. The name becomes part
// of the test's name, so it must be unique and free of spaces.
struct ValuationCase {
    const char* name;
    std::vector<Move> moves;
    double on_hand, avg_cost, value;
};

class ValuationTest : public StoreEngineTest, public ::testing::WithParamInterface<ValuationCase> {};

// A receipt adds quantity times cost to the value, and the average becomes value over stock once
// stock is above zero. An issue leaves the average as it is, and one that ends at or below zero
// stock puts the value to 0. The average is given to four decimals, the value to two.
TEST_P(ValuationTest, ReplaysTheMovementsInOrder)
{
    const ValuationCase& c = GetParam();
    int day = 1;
    // The first movement falls on 1 April and each later one a day after, so replay by date keeps
    // the order of the list.
    for (const Move& m : c.moves)
        move(7, QStringLiteral("2026-04-%1").arg(day++, 2, 10, QLatin1Char('0')), m.qty, m.cost);
    const store::Valuation v = se->valuate(7);
    EXPECT_EQ(v.on_hand, c.on_hand);
    EXPECT_EQ(v.avg_cost, c.avg_cost);
    EXPECT_EQ(v.value, c.value);
}

// ReceiptAfterNegative: 5 go out at no cost, then 10 at 2 bring 20 of value onto 5 units, average
// 4. BackAbove: 2 at 3 make the stock -3 and the value 6, the next issue puts the value back to 0,
// and 10 at 2 leave 6 units worth 20, average 3.3333. Thirds: 5 over 3 units, less one at the
// average, leaves 3.33. FloatRemainder: 0.1 + 0.2 - 0.3 is not quite 0 in doubles and must read as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValuationTest,
    ::testing::Values(ValuationCase{"TwoReceipts", {{10, 2}, {10, 3}}, 20.0, 2.5, 50.0},
                      ValuationCase{"ThenASale", {{10, 2}, {10, 3}, {-5, 99}}, 15.0, 2.5, 37.5},
                      ValuationCase{"ThirdsKeepTheReplayedValue", {{1, 1}, {2, 2}, {-1, 0}}, 2.0, 1.6667, 3.33},
                      ValuationCase{"AverageSurvivesEmptyStock", {{10, 2}, {-10, 0}}, 0.0, 2.0, 0.0},
                      ValuationCase{"SaleBeforeAnyReceipt", {{-5, 0}}, -5.0, 0.0, 0.0},
                      ValuationCase{"ReceiptAfterNegative", {{-5, 0}, {10, 2}}, 5.0, 4.0, 20.0},
                      ValuationCase{"WriteOffThenReceipt", {{10, 2}, {-10, 0}, {-3, 0}, {5, 4}}, 2.0, 10.0, 20.0},
                      ValuationCase{"StillNegative", {{-5, 0}, {2, 3}}, -3.0, 0.0, 6.0},
                      ValuationCase{"BackAbove", {{-5, 0}, {2, 3}, {-1, 0}, {10, 2}}, 6.0, 3.3333, 20.0},
                      ValuationCase{"FloatRemainder", {{0.1, 1}, {0.2, 1}, {-0.3, 0}}, 0.0, 1.0, 0.0},
                      ValuationCase{"Nothing", {}, 0.0, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreEngineTest, MovementsReplayByDateThenInsertion)
{
    move(1, QStringLiteral("2026-04-05"), -5);
    move(1, QStringLiteral("2026-04-01"), 10, 2.0); // recorded later, dated earlier
    // By date, 10 come in at 2.0 and 5 go out, leaving 10.0. In order of insertion the sale would
    // come first at no cost and the value would be 20.0. The stock is 5 either way, so only the
    // value tells the two orders apart.
    EXPECT_EQ(se->valuate(1).value, 10.0);
    EXPECT_EQ(se->valuate(1).on_hand, 5.0);
}

TEST_F(StoreEngineTest, StockValueAndLowStockTakeActiveItemsOnly)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B")), c = item(QStringLiteral("C"));
    EXPECT_EQ(se->stock_value(), 0.0);
    se->update_item(a, {{"reorder_level", 5}});
    se->update_item(b, {{"reorder_level", 0}});
    // c would be low and is worth 300 below, so it shows that switching an item off drops it from
    // both figures.
    se->update_item(c, {{"reorder_level", 50}, {"active", false}});
    move(a, QStringLiteral("2026-04-01"), 5, 1.1);
    move(b, QStringLiteral("2026-04-01"), -8);
    // The bulk replay in the closing loop still covers the switched-off c: its 300 has to match
    // the one-item value.
    move(c, QStringLiteral("2026-04-01"), 3, 100);
    EXPECT_EQ(se->stock_value(), 5.5);
    const auto low = se->low_stock();
    ASSERT_EQ(low.size(), 1); // b has no level, c is off
    // 5 on hand against a level of 5: reaching the level is enough.
    EXPECT_EQ(low[0].item_id, a);
    EXPECT_EQ(low[0].on_hand, 5.0);
    // The bulk replay agrees with the one-item replay.
    for (qint64 id : {a, b, c})
        EXPECT_EQ(se->valuate_all().value(id).value, se->valuate(id).value);
}

// ---------------------------------------------------------------- catalogue

TEST_F(StoreEngineTest, ItemsTakeCategoriesByTrimmedExactName)
{
    store::ItemFields f;
    f.category = QStringLiteral("  Snacks ");
    // Adding an item turns 0 units per purchase into 1, while the update further down stores 0 as
    // given.
    f.units_per_purchase = 0;
    const qint64 a = se->add_item(QStringLiteral("A"), QStringLiteral("Chips"), f);
    f.category = QStringLiteral("Snacks");
    const qint64 b = se->add_item(QStringLiteral("B"), QStringLiteral("Nuts"), f);
    // Surrounding spaces are ignored but case is not, so this makes the second category.
    f.category = QStringLiteral("snacks");
    se->add_item(QStringLiteral("C"), QStringLiteral("Crisps"), f);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_categories")), 2);
    EXPECT_EQ(s->execute(QStringLiteral("SELECT category_id FROM store_items WHERE id = ?"), {a}).scalar(),
              s->execute(QStringLiteral("SELECT category_id FROM store_items WHERE id = ?"), {b}).scalar());
    EXPECT_EQ(s->execute(QStringLiteral("SELECT units_per_purchase FROM store_items WHERE id = ?"), {a}).scalar().toDouble(), 1.0);

    // A blank category clears the link, whereas leaving the argument out keeps it. The 5 given for
    // active is stored as 1.
    se->update_item(a, {{"units_per_purchase", 0}, {"taxable", false}, {"active", 5}}, QStringLiteral(" "));
    const Row r = *s->execute(QStringLiteral("SELECT * FROM store_items WHERE id = ?"), {a}).fetchone();
    EXPECT_EQ(r.real(u"units_per_purchase"), 0.0);
    EXPECT_EQ(r.integer(u"taxable"), 0);
    EXPECT_EQ(r.integer(u"active"), 1);
    EXPECT_TRUE(r.is_null(u"category_id"));
    // No category argument leaves the category alone.
    se->update_item(b, {{"name", QStringLiteral("Peanuts")}});
    EXPECT_FALSE(s->execute(QStringLiteral("SELECT category_id FROM store_items WHERE id = ?"), {b}).scalar().isNull());
}

TEST_F(StoreEngineTest, UnknownFieldsAreRefusedAndChangeNothing)
{
    const qint64 a = item(QStringLiteral("A"), 4.0);
    const qint64 sup = supplier();
    // sale_price is a known field, yet it must not be saved when another field of the same call is
    // refused; the price stays 4.0.
    EXPECT_EQ(user_error_of([&] { se->update_item(a, {{"sale_price", 9}, {"category_id", 3}}); }),
              QStringLiteral("unknown item field: category_id"));
    EXPECT_EQ(s->execute(QStringLiteral("SELECT sale_price FROM store_items WHERE id = ?"), {a}).scalar().toDouble(), 4.0);
    EXPECT_EQ(user_error_of([&] { se->update_supplier(sup, {{"ledger_id", 1}}); }),
              QStringLiteral("unknown supplier field: ledger_id"));
    // A repeated item code is turned down by the database itself, so the error is a SqliteError.
    EXPECT_THROW(se->add_item(QStringLiteral("A"), QStringLiteral("Again")), SqliteError);
}

TEST_F(StoreEngineTest, NewSupplierGetsACreditorLedgerWithItsOpeningBalance)
{
    store::SupplierFields f;
    // Numbers may arrive as text: "1500" becomes 1500.0, and a lead time of "7.9" is cut to 7, not
    // rounded to 8.
    f.opening_balance = QStringLiteral("1500");
    f.lead_time_days = QStringLiteral("7.9");
    const store::PartyAdded added = se->add_supplier(QStringLiteral("Fresh Farms"), f);
    EXPECT_FALSE(added.linked_existing_ledger);
    const Row l = *db->execute(QStringLiteral("SELECT l.*, g.name AS g FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                              "WHERE l.name = 'Fresh Farms'"))
                       .fetchone();
    EXPECT_EQ(l.text(u"g"), QStringLiteral("Sundry Creditors"));
    EXPECT_EQ(l.real(u"opening_balance"), 1500.0);
    // A supplier's opening balance is money the store owes, so it stands on the credit side.
    EXPECT_EQ(l.text(u"opening_type"), QStringLiteral("Cr"));
    EXPECT_TRUE(l.is_null(u"pan"));
    EXPECT_EQ(s->execute(QStringLiteral("SELECT lead_time_days FROM store_suppliers WHERE id = ?"), {added.id}).scalar().toInt(), 7);
    // Renaming the store row leaves the ledger alone.
    se->update_supplier(added.id, {{"name", QStringLiteral("Farm Fresh")}});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Fresh Farms'")), 1);
}

struct LinkCase {
    const char* name;
    const char* ledger_group; // group of an existing ledger of the supplier's name
    bool links;
};

class SupplierLinkTest : public StoreFixture, public ::testing::WithParamInterface<LinkCase> {};

// A ledger with the supplier's name is linked when its group is Sundry Creditors or a child of it.
// Under the other groups tried here the add is refused with the group named in the message, and
// neither outcome adds a ledger.
TEST_P(SupplierLinkTest, AnExistingLedgerIsLinkedOnlyUnderCreditors)
{
    AccountTree tree(*db, company);
    // This group is made by the test, as a child of Sundry Creditors with the same nature. The
    // name has to match the one in the case table.
    if (std::string(GetParam().ledger_group) == "Sub of Creditors") {
        db->execute(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) "
                                   "SELECT company_id, 'Sub of Creditors', id, nature FROM account_groups "
                                   "WHERE company_id = ? AND name = 'Sundry Creditors'"),
                    {company});
        db->commit();
    }
    const qint64 ledger = tree.add_ledger(QStringLiteral("Acme Traders"), QString::fromUtf8(GetParam().ledger_group));
    const qint64 ledgers_before = count(QStringLiteral("SELECT COUNT(*) FROM ledgers"));
    if (GetParam().links) {
        const auto added = se->add_supplier(QStringLiteral("Acme Traders"));
        EXPECT_TRUE(added.linked_existing_ledger);
        EXPECT_EQ(s->execute(QStringLiteral("SELECT ledger_id FROM store_suppliers")).scalar().toLongLong(), ledger);
    } else {
        const QString err = user_error_of([&] { se->add_supplier(QStringLiteral("Acme Traders")); });
        EXPECT_TRUE(err.contains(QString::fromUtf8(GetParam().ledger_group))) << err.toStdString();
        EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_suppliers")), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers")), ledgers_before);
}

INSTANTIATE_TEST_SUITE_P(Groups, SupplierLinkTest,
                         ::testing::Values(LinkCase{"Creditors", "Sundry Creditors", true},
                                           LinkCase{"SubGroup", "Sub of Creditors", true},
                                           LinkCase{"Debtors", "Sundry Debtors", false},
                                           LinkCase{"Bank", "Bank Accounts", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreEngineTest, SupplierNamesAreUniqueAndCounterSalesIsNeverLinked)
{
    supplier(QStringLiteral("Fresh Farms"));
    EXPECT_TRUE(user_error_of([&] { supplier(QStringLiteral("Fresh Farms")); }).contains(QStringLiteral("already exists")));
    // A ledger in this group would normally be linked, so the refusal below is due to the name
    // alone.
    AccountTree(*db, company).add_ledger(QStringLiteral("Counter Sales"), QStringLiteral("Sundry Creditors"));
    EXPECT_FALSE(user_error_of([&] { supplier(QStringLiteral("Counter Sales")); }).isEmpty());
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_suppliers")), 1);
}

TEST_F(StoreEngineTest, WritesNeedEditAccountsAndLeaveNothingWhenRefused)
{
    Actor viewer;
    viewer.user_id = 3;
    viewer.name = QStringLiteral("Viewer");
    viewer.permissions = {QStringLiteral("view_reports")};
    // The same store and books, seen by an actor who may only view reports. The item and supplier
    // come from se, so the calls below have valid arguments and fail on the missing right.
    store::StoreEngine ro(*s, CompanySession(*db, company, {}, books, viewer));
    const qint64 a = item(QStringLiteral("A"));
    const qint64 sup = supplier();
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { ro.add_item(QStringLiteral("B"), QStringLiteral("B")); },
             [&] { ro.update_item(a, {{"name", QStringLiteral("x")}}); },
             [&] { ro.add_supplier(QStringLiteral("Other")); },
             [&] { ro.create_po(sup, {{a, 1, 1}}, QStringLiteral("2026-04-01")); },
             [&] { ro.receive_grn(sup, {{a, 1, 1}}, QStringLiteral("2026-04-01")); },
             [&] { ro.adjust_stock(a, 1, QStringLiteral("2026-04-01")); },
             [&] { ro.record_sale({{a, 1}}, QStringLiteral("2026-04-01")); }})
        EXPECT_TRUE(user_error_of(write).contains(QStringLiteral("permission")));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_items")), 1);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements")), 0);
    // A refused call may not draw a document number either, so the series table is still empty.
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_series")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Other'")), 0);
}

// ---------------------------------------------------------------- purchasing

TEST_F(StoreEngineTest, ReceiptsAdvanceTheOrderStatus)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const qint64 sup = supplier();
    // A unit cost may be given as text. The subtotal is 10 x 2.5 + 4 x 1.125 = 29.5.
    const store::PoCreated po = se->create_po(sup, {{a, 10, 2.5}, {b, 4, QStringLiteral("1.125")}}, QStringLiteral("2026-04-01"));
    EXPECT_EQ(po.po_no, QStringLiteral("PO-00001"));
    auto status = [&] {
        return s->execute(QStringLiteral("SELECT status FROM store_purchase_orders WHERE id = ?"), {po.po_id}).scalar().toString();
    };
    EXPECT_EQ(s->execute(QStringLiteral("SELECT subtotal FROM store_purchase_orders")).scalar().toDouble(), 29.5);
    EXPECT_EQ(status(), QStringLiteral("OPEN"));
    se->receive_grn(sup, {{item(QStringLiteral("C")), 1, 1}}, QStringLiteral("2026-04-02"), po.po_id);
    EXPECT_EQ(status(), QStringLiteral("OPEN")); // an item not on the order
    se->receive_grn(sup, {{a, 4, 2.5}}, QStringLiteral("2026-04-02"), po.po_id);
    EXPECT_EQ(status(), QStringLiteral("PARTIAL"));
    // Brings a to 9.9999999995 of 10. So small a gap counts as fully received, and rounding dust
    // cannot keep an order open.
    se->receive_grn(sup, {{a, 5.9999999995, 2.5}, {b, 4, 1.125}}, QStringLiteral("2026-04-03"), po.po_id);
    EXPECT_EQ(status(), QStringLiteral("RECEIVED"));
    expect_books_agree();
}

TEST_F(StoreEngineTest, AReceiptPostsOnePurchaseAndStampsItsRows)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const qint64 sup = supplier();
    const store::GrnReceived g = se->receive_grn(sup, {{a, 3, 2.5}, {b, 2, 1.25}}, QStringLiteral("2026-04-02"));
    EXPECT_EQ(g.grn_no, QStringLiteral("GRN-00001"));
    EXPECT_EQ(g.total, 10.0);
    EXPECT_FALSE(g.voucher_no.isEmpty());
    // Debits are positive and credits negative: Inventory gains 3 x 2.5 + 2 x 1.25 = 10, and the
    // supplier, who is owed it, stands at -10.
    EXPECT_EQ(balance(QStringLiteral("Inventory")), 10.0);
    EXPECT_EQ(balance(QStringLiteral("Fresh Farms")), -10.0);
    // Both movements carry the voucher number and the receipt number, which ties the stock rows to
    // the books.
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE voucher_no = ? AND ref = ?"),
                          {g.voucher_no, g.grn_no}),
              2);
    EXPECT_EQ(s->execute(QStringLiteral("SELECT voucher_no FROM store_grns")).scalar().toString(), g.voucher_no);
    EXPECT_TRUE(s->execute(QStringLiteral("SELECT po_id FROM store_grns")).scalar().isNull());
    const Row v = *db->execute(QStringLiteral("SELECT narration, reference FROM vouchers")).fetchone();
    EXPECT_EQ(v.text(u"narration"), QStringLiteral("GRN GRN-00001 \u2014 Fresh Farms"));
    EXPECT_EQ(v.text(u"reference"), QStringLiteral("GRN-00001"));
    expect_books_agree();
}

TEST_F(StoreEngineTest, FailedReceiptsLeaveNothingAndUseNoNumber)
{
    const qint64 a = item(QStringLiteral("A"));
    const qint64 sup = supplier();
    EXPECT_EQ(user_error_of([&] { se->receive_grn(999, {{a, 1, 1}}, QStringLiteral("2026-04-02")); }),
              QStringLiteral("supplier 999 not found"));
    EXPECT_THROW(se->receive_grn(sup, {}, QStringLiteral("2026-04-02")), VoucherValidationError);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_grns")), 0);
    // Still the first number: neither failed call used one up.
    EXPECT_EQ(se->receive_grn(sup, {{a, 1, 1}}, QStringLiteral("2026-04-02")).grn_no, QStringLiteral("GRN-00001"));
}

// The receipt's purchase reaches the posting engine's rule as every road's
// post does: a bill the books hold for that supplier under the receipt's
// number (a store file restored behind its books) is refused, named, and
// the store keeps nothing of the receipt.
TEST_F(StoreEngineTest, AReceiptWhoseBillTheBooksHoldAlreadyIsRefusedAndLeavesNothing)
{
    const qint64 a = item(QStringLiteral("A"));
    const qint64 sup = supplier();
    const qint64 farms = count(QStringLiteral("SELECT id FROM ledgers WHERE name = 'Fresh Farms'"));
    VoucherDraft earlier = books->build_journal(QStringLiteral("2026-03-30"), {dr_line(purchase, 10),
                                                                               cr_line(farms, 10)});
    // The number the store's first receipt will take. Amount and date differ from that receipt, 10
    // in March against 1 in April, so the match rests on the supplier and the reference.
    earlier.reference = QStringLiteral("GRN-00001");
    const PostedVoucher held = books->post(earlier);
    // Caught by hand because the exception's contents matter: it must point to the voucher already
    // held. ADD_FAILURE covers the case where nothing is thrown.
    try {
        se->receive_grn(sup, {{a, 1, 1}}, QStringLiteral("2026-04-02"));
        ADD_FAILURE() << "posted";
    } catch (const SameBillBooked& e) {
        EXPECT_EQ(e.same.voucher_id, held.voucher_id);
        EXPECT_EQ(e.message(), e.same.sentence());
    }
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_grns")), 0);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 1);
}

TEST_F(StoreEngineTest, PurchaseReturnsGoOutAtAverageCost)
{
    const qint64 a = item(QStringLiteral("A")), fresh = item(QStringLiteral("F"));
    const qint64 sup = supplier();
    se->receive_grn(sup, {{a, 10, 2}, {a, 10, 3}}, QStringLiteral("2026-04-02"));
    // No price is passed. The receipts average (20 + 30) / 20 = 2.5, so 2 units go back for 5.0
    // and the 50.0 owed drops to 45.0.
    const store::PurchaseReturned r = se->purchase_return(sup, {{a, 2}}, QStringLiteral("2026-04-03"));
    EXPECT_EQ(r.dn_no, QStringLiteral("DN-00001"));
    EXPECT_EQ(r.cost, 5.0);
    EXPECT_EQ(balance(QStringLiteral("Fresh Farms")), -45.0);
    // Nothing on hand: valued at 0, nothing posted, the number used all the same.
    const store::PurchaseReturned none = se->purchase_return(sup, {{fresh, 1}}, QStringLiteral("2026-04-03"));
    EXPECT_EQ(none.dn_no, QStringLiteral("DN-00002"));
    EXPECT_EQ(none.voucher_no, QString());
    // The movement is recorded even without a voucher, which takes the stock below zero.
    EXPECT_EQ(se->on_hand(fresh), -1.0);
    expect_books_agree();
}

// ---------------------------------------------------------------- stock issues

TEST_F(StoreEngineTest, SalesAdjustmentsAndReturnsMoveValueAtTheRunningAverage)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    const qint64 sup = supplier();
    se->receive_grn(sup, {{a, 3, 2.0}}, QStringLiteral("2026-04-01"));
    // All 5 are costed at the average of 2.0, including the 2 beyond the stock.
    const store::StockPosted sale = se->record_sale({{a, 5}}, QStringLiteral("2026-04-02"), QStringLiteral("SALE-00001"));
    EXPECT_EQ(sale.cost, 10.0);
    EXPECT_EQ(se->on_hand(a), -2.0);
    EXPECT_EQ(balance(QStringLiteral("Cost of Goods Sold")), 10.0);
    const Row j = *db->execute(QStringLiteral("SELECT narration, reference FROM vouchers WHERE voucher_number = ?"),
                               {sale.voucher_no})
                       .fetchone();
    EXPECT_EQ(j.text(u"narration"), QStringLiteral("COGS \u2014 sale SALE-00001"));

    se->receive_grn(sup, {{b, 10, 3.5}}, QStringLiteral("2026-04-03"));
    // Losing 2 at 3.5 charges 7.0 to shrinkage; finding 2 again at the same average takes it off.
    const QString lost = se->adjust_stock(b, -2, QStringLiteral("2026-04-04"));
    EXPECT_EQ(balance(QStringLiteral("Inventory Shrinkage")), 7.0);
    EXPECT_EQ(db->execute(QStringLiteral("SELECT narration FROM vouchers WHERE voucher_number = ?"), {lost}).scalar().toString(),
              QStringLiteral("Stock adjust \u2014 "));
    se->adjust_stock(b, 2, QStringLiteral("2026-04-04"), QStringLiteral("found"));
    EXPECT_EQ(balance(QStringLiteral("Inventory Shrinkage")), 0.0);

    se->receive_grn(sup, {{b, 2, 12.5}}, QStringLiteral("2026-04-05")); // average (35 + 25) / 12 = 5.0
    // The unit comes back at the current average and takes 5.0 off the 10.0 of cost booked by the
    // earlier sale.
    const store::StockPosted back = se->return_to_stock({{b, 1}}, QStringLiteral("2026-04-06"), QStringLiteral("RET-00001"));
    EXPECT_EQ(back.cost, 5.0);
    EXPECT_EQ(balance(QStringLiteral("Cost of Goods Sold")), 5.0);
}

TEST_F(StoreEngineTest, ZeroAdjustmentIsRefusedBeforeAnythingIsWritten)
{
    const qint64 a = item(QStringLiteral("A"));
    // Leaves a movement of another type in the table, which is why the count below asks for ADJUST
    // rows alone.
    se->record_sale({{a, 3}}, QStringLiteral("2026-04-02"));
    EXPECT_FALSE(user_error_of([&] { se->adjust_stock(a, 0, QStringLiteral("2026-04-03")); }).isEmpty());
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE move_type = 'ADJUST'")), 0);
}

TEST_F(StoreEngineTest, AVoucherNumberIsStampedOnlyOnTheRowsOfItsOwnCall)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    // Nothing to cost: no journal, the movement keeps an empty number.
    se->record_sale({{a, 1}}, QStringLiteral("2026-04-02"));
    se->receive_grn(supplier(), {{b, 10, 2}}, QStringLiteral("2026-04-02"));
    const store::StockPosted sold = se->record_sale({{b, 1}}, QStringLiteral("2026-04-02"));
    EXPECT_FALSE(sold.voucher_no.isEmpty());
    // This row was written before b's sale with an empty number, so a stamp that reached too far
    // would show here.
    EXPECT_EQ(s->execute(QStringLiteral("SELECT voucher_no FROM store_stock_movements WHERE item_id = ?"), {a}).scalar().toString(),
              QString());
    // a has no cost, so this adjustment posts nothing, while b's right after it does. Both rows of
    // a must stay without a number.
    se->adjust_stock(a, 1, QStringLiteral("2026-04-03"));
    se->adjust_stock(b, -1, QStringLiteral("2026-04-03"));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE item_id = ? AND voucher_no <> ''"), {a}), 0);
}

TEST_F(StoreEngineTest, ACallRefusedForALockedDateLeavesNothingAndItsNumberIsUsedAgain)
{
    const qint64 a = item(QStringLiteral("A"));
    const qint64 sup = supplier();
    // Gives the item a cost of 2, so the refused calls have an amount to post.
    se->receive_grn(sup, {{a, 10, 2}}, QStringLiteral("2026-04-02"));
    // Only May is closed; April stays open for the receipt above and the later return.
    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::books_owner()))
        .add_lock(QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31"), QStringLiteral("audit"));
    EXPECT_THROW(se->purchase_return(sup, {{a, 1}}, QStringLiteral("2026-05-10")), PeriodLockedError);
    EXPECT_THROW(se->record_sale({{a, 1}}, QStringLiteral("2026-05-10")), PeriodLockedError);
    // A later successful call commits only its own rows.
    const store::PurchaseReturned ok = se->purchase_return(sup, {{a, 1}}, QStringLiteral("2026-04-10"));
    EXPECT_EQ(ok.dn_no, QStringLiteral("DN-00001"));
    // Checked after the good return on purpose: rows left pending by the refused calls would have
    // been committed along with it.
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE move_date = '2026-05-10'")), 0);
    expect_books_agree();
}
