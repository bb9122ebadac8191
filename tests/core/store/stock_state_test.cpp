/*
 * Runs store operations and checks that the running stock row kept per item equals a full replay
 * of that item's movements. The fixture class supplies the shortcuts and the one comparison that
 * the tests share. Operations go through the engine or are written straight into the movements
 * table, and the comparison then reads the row, the replay and the engine's valuation. Further
 * tests cover a store file without the running tables, a sale killed at each posting step, and the
 * database work of a sale on an item with a long history.
 */
#include "tests/core/store/store_fixture.h"

#include "core/store/sales.h"
#include "core/store/stock_state.h"

#include <QDate>

#include <sqlite3.h>

#include <functional>

using store::FrameStep;

class StockStateTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base must open the store first, since adding the supplier goes through its engine.
        StoreFixture::SetUp();
        sup = supplier();
    }
    // Built anew on each call because open_store() replaces the engine; a kept object would go on
    // referring to the destroyed one. The rate of 0.0 adds no tax, so in sell() a quantity of 3 at
    // 10.0 is paid in full by 30.0 cash.
    store::StoreSales sales() { return store::StoreSales(*se, 0.0); }
    store::CounterSale sell(qint64 item_id, double qty, const QString& date)
    {
        return sales().record_counter_sale({{item_id, qty, 10.0}}, {{QStringLiteral("CASH"), round2(qty * 10.0)}}, date);
    }
    // A movement written past the engine, as an older program would.
    void move_directly(qint64 item_id, const QString& date, double qty, double cost)
    {
        Transaction tx(s->connect());
        // Neither running-stock table is touched here, so the running stock is left behind its
        // movements. No voucher is posted either, so a test using this can't expect the books to
        // agree with the store.
        tx.execute(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, move_type) "
                                  "VALUES (?,?,?,?,?)"),
                   {item_id, date, qty, cost, qty > 0 ? QStringLiteral("GRN") : QStringLiteral("SALE")});
        tx.commit();
    }
    // The item's running row against a full replay of its history, to the bit.
    void expect_running_equals_replay(qint64 item_id, const std::string& when)
    {
        SCOPED_TRACE(when + " item " + std::to_string(item_id));
        // Checked first because valuate() falls back to a replay when the running stock is behind,
        // and the comparisons below would then set a replay against itself.
        EXPECT_TRUE(store::stock_state_current(s->connect()));
        const store::ValuationReplay ref = store::replay_item_history(s->connect(), item_id);
        const auto row = s->execute(QStringLiteral("SELECT qty, value, avg_cost, last_date FROM store_item_stock "
                                                   "WHERE item_id = ?"),
                                    {item_id})
                             .fetchone();
        if (!row) {
            // An item that never moved has no row.
            EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE item_id = ?"),
                                  {item_id}),
                      0);
            return;
        }
        EXPECT_EQ(row->real(u"qty"), ref.qty());
        EXPECT_EQ(row->real(u"value"), ref.value());
        EXPECT_EQ(row->real(u"avg_cost"), ref.average());
        // A back-dated movement must not pull the last date back: a receipt for 2026-04-02 entered
        // after an adjustment on 2026-04-05 leaves 2026-04-05. ISO dates sort as text in date
        // order, so MAX works on them.
        EXPECT_EQ(row->text(u"last_date"),
                  s->execute(QStringLiteral("SELECT MAX(move_date) FROM store_stock_movements WHERE item_id = ?"),
                             {item_id})
                      .scalar()
                      .toString());
        // The stored row may be right while the reading paths are not, so the single and the bulk
        // valuation are both compared too.
        const store::Valuation v = se->valuate(item_id), r = ref.result();
        EXPECT_EQ(v.on_hand, r.on_hand);
        EXPECT_EQ(v.avg_cost, r.avg_cost);
        EXPECT_EQ(v.value, r.value);
        EXPECT_EQ(se->valuate_all().value(item_id).value, r.value);
    }
    qint64 movements() { return store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements")); }
    qint64 sup = 0;
};

struct StockStep {
    const char* what;
    std::function<void()> run;
};

TEST_F(StockStateTest, TheRunningStockEqualsAFullReplayThroughEveryKindOfMovement)
{
    // c has no movement until the step that writes past the engine, so before that it exercises
    // the case without a row.
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B")), c = item(QStringLiteral("C"));
    const store::CustomerAdded cust = sales().add_customer(QStringLiteral("Asha Stores"));
    const QString d1 = QStringLiteral("2026-04-01"), d2 = QStringLiteral("2026-04-02"),
                  d3 = QStringLiteral("2026-04-03"), d5 = QStringLiteral("2026-04-05"),
                  d6 = QStringLiteral("2026-04-06"), d7 = QStringLiteral("2026-04-07");
    // The steps share one store and their order matters. For a, 10 - 3 - 2 + 1 - 2 - 1 + 4 leaves
    // 7, the sale of 20 takes it to -13, and the receipt of 30 on the same date brings it to 17.
    const std::vector<StockStep> steps = {
        {"receipts", [&] { se->receive_grn(sup, {{a, 10, 2}, {b, 5, 3}}, d1); }},
        {"counter sale of two items", [&] { sales().record_counter_sale({{a, 3, 10.0}, {b, 1, 10.0}},
                                                                         {{QStringLiteral("CASH"), 40.0}}, d2); }},
        {"credit invoice", [&] { sales().create_invoice(cust.ledger_id, {{a, 2, 10.0}}, d3); }},
        {"sale return", [&] { sales().return_sale({{a, 1, 10.0}}, d3, cust.ledger_id); }},
        {"purchase return", [&] { se->purchase_return(sup, {{a, 2}}, d3); }},
        {"adjustments both ways", [&] {
             se->adjust_stock(a, -1, d5, QStringLiteral("broken"));
             se->adjust_stock(b, 2, d5, QStringLiteral("found"));
         }},
        {"receipt dated before recorded sales", [&] { se->receive_grn(sup, {{a, 4, 5}}, d2); }},
        {"sale past empty stock", [&] { sell(a, 20, d6); }},
        {"receipt on the same date", [&] { se->receive_grn(sup, {{a, 30, 2.5}}, d6); }},
        {"back-dated sale", [&] { sell(b, 1, d1); }},
        {"return to stock", [&] { se->return_to_stock({{a, 1}}, d7, QStringLiteral("R-1")); }},
        {"a sale that fails part-way", [&] {
             store::frame_fault = [](FrameStep step) {
                 if (step == FrameStep::drafts_built)
                     throw std::runtime_error("injected");
             };
             EXPECT_THROW(sell(a, 2, d7), std::runtime_error);
             // The hook is global, so left in place it would make the next step's receipt throw as
             // well.
             store::frame_fault = nullptr;
         }},
        {"movements written past the engine, then a receipt", [&] {
             move_directly(a, d1, 7, 1.5);
             move_directly(b, d7, -2, 0);
             // Reads replay until a write catches the running stock up.
             EXPECT_EQ(se->valuate(a).on_hand, store::replay_item_history(s->connect(), a).result().on_hand);
             // The receipt is for c alone, yet a and b are checked after it: a write has to catch
             // up every item that is behind, not just its own.
             se->receive_grn(sup, {{c, 1, 1}}, d7);
         }},
        {"a remainder below the threshold", [&] {
             // In binary floating point 1 + 0.1 + 0.2 - 1.3 leaves about 2.2e-16 instead of zero.
             // The check after the loop wants exactly 0.0 on hand.
             se->receive_grn(sup, {{c, 0.1, 1}, {c, 0.2, 1}}, d7);
             sell(c, 1.3, d7);
         }},
    };
    for (const StockStep& step : steps) {
        step.run();
        for (qint64 id : {a, b, c})
            expect_running_equals_replay(id, step.what);
    }
    EXPECT_EQ(se->on_hand(c), 0.0);
}

TEST_F(StockStateTest, AStoreFileFromBeforeTheRunningStockGetsItOnOpen)
{
    const qint64 a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
    se->receive_grn(sup, {{a, 10, 2}, {b, 4, 1.25}}, QStringLiteral("2026-04-01"));
    sell(a, 3, QStringLiteral("2026-04-03"));
    // Entered after the sale but dated before it, so the rebuild meets a history whose entry order
    // differs from its date order.
    se->receive_grn(sup, {{a, 5, 3}}, QStringLiteral("2026-04-02"));
    // The file as it was before: no running stock at all.
    s->execute(QStringLiteral("DROP TABLE store_item_stock"));
    s->execute(QStringLiteral("DROP TABLE store_stock_upto"));
    s->commit();
    open_store();
    for (qint64 id : {a, b})
        expect_running_equals_replay(id, "after the open");
    // The mark must stand at the newest movement, or the rebuilt rows would count as behind.
    EXPECT_EQ(store_count(QStringLiteral("SELECT movement_id FROM store_stock_upto")),
              store_count(QStringLiteral("SELECT MAX(id) FROM store_stock_movements")));
    // And it keeps up from there.
    sell(a, 1, QStringLiteral("2026-04-01"));
    // The sale of a above is dated before its latest movement, while this one follows b's only
    // receipt, so both a back-dated and an in-order movement come after the rebuild.
    sell(b, 1, QStringLiteral("2026-04-04"));
    for (qint64 id : {a, b})
        expect_running_equals_replay(id, "after sales");
}

class StockStateCrashTest : public StockStateTest, public ::testing::WithParamInterface<FrameStep> {};

TEST_P(StockStateCrashTest, ASaleKilledAtAnyStepLeavesTheRunningStockWithItsMovements)
{
    const qint64 a = item(QStringLiteral("A"));
    se->receive_grn(sup, {{a, 10, 2}}, QStringLiteral("2026-04-01"));
    const qint64 before = movements();
    const FrameStep failing = GetParam();
    store::frame_fault = [&](FrameStep step) {
        if (step == failing)
            throw store::FrameCrash();
    };
    EXPECT_THROW(sell(a, 4, QStringLiteral("2026-04-02")), store::FrameCrash);
    // Cleared before the restart, so that neither settling nor the next sale can crash at the same
    // step.
    store::frame_fault = nullptr;
    // The program starts again.
    open_store();
    store::settle_pending(*s, *books);
    // Relies on the enum's order. With one receipt before, a crash at company_committed leaves 1
    // movement, and one at store_committed or later leaves 2.
    EXPECT_EQ(movements(), failing >= FrameStep::store_committed ? before + 1 : before);
    expect_running_equals_replay(a, "after the restart");
    sell(a, 1, QStringLiteral("2026-04-02"));
    expect_running_equals_replay(a, "after the next sale");
    // After a crash at company_committed the store holds 9 at 2, worth 18, so the books agree only
    // if settling took back the killed sale's cost of 8.
    expect_books_agree();
}

// A step added to FrameStep is covered only once it is listed in every_frame_step().
INSTANTIATE_TEST_SUITE_P(Steps, StockStateCrashTest, every_frame_step());

namespace {

// SQLite virtual-machine steps run on one connection while `f` runs: the
// work of the store file's side of an operation, whatever the machine's speed.
template <typename F>
long long stock_state_vm_steps(Connection& conn, F&& f)
{
    long long steps = 0;
    // An interval of 1 calls the handler for each virtual-machine instruction. It must return 0,
    // as any other value interrupts the running statement.
    sqlite3_progress_handler(
        conn.handle(), 1,
        [](void* n) {
            ++*static_cast<long long*>(n);
            return 0;
        },
        &steps);
    // The handler holds a pointer to the local counter, so it is removed on both ways out;
    // otherwise later statements would write to a dead stack slot.
    try {
        f();
    } catch (...) {
        sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
        throw;
    }
    sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
    return steps;
}

} // namespace

TEST_F(StockStateTest, ASaleCostsTheSameWhateverTheItemsHistory)
{
    const qint64 fresh = item(QStringLiteral("NEW")), seller = item(QStringLiteral("BEST")),
                 warm = item(QStringLiteral("W"));
    se->receive_grn(sup, {{fresh, 10, 2}, {seller, 10, 2}, {warm, 10, 2}}, QStringLiteral("2026-01-01"));
    {
        // Two years of a best seller's receipts and sales, as an older file holds them.
        Transaction tx(s->connect());
        QVector<QVariantList> rows;
        // Each three rows are a receipt of 3 and two sales of 1, so the seller gains 2,000 in all.
        // Ten rows a day end on 2027-08-24, before the measured sales, which are therefore not
        // back-dated.
        for (int m = 0; m < 6000; ++m)
            rows << QVariantList{seller, QDate(2026, 1, 2).addDays(m / 10).toString(Qt::ISODate),
                                 m % 3 ? -1.0 : 3.0, m % 3 ? 0.0 : 2.0 + m % 5, m % 3 ? QStringLiteral("SALE")
                                                                                     : QStringLiteral("GRN")};
        tx.conn().executemany(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, "
                                             "move_type) VALUES (?,?,?,?,?)"),
                              rows);
        tx.commit();
    }
    open_store();
    // Reopening and this sale come before measuring, so catching up with the 6,000 rows falls into
    // neither count.
    sell(warm, 1, QStringLiteral("2027-09-01"));
    // Taken after open_store(), which replaces the store and its connection.
    Connection& conn = s->connect();
    const long long on_fresh = stock_state_vm_steps(conn, [&] { sell(fresh, 1, QStringLiteral("2027-09-01")); });
    // Same quantity, price and date as the fresh item's sale, so only the history differs. The
    // margin is a quarter: 1,000 steps for the fresh item would allow at most 1,249 here.
    const long long on_seller = stock_state_vm_steps(conn, [&] { sell(seller, 1, QStringLiteral("2027-09-01")); });
    // A replay of the 6,000 movements alone would take tens of thousands of steps.
    EXPECT_LT(on_seller, on_fresh + on_fresh / 4) << on_fresh << " vs " << on_seller;
    expect_running_equals_replay(seller, "after the sale");
}
