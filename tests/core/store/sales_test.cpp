/*
 * Runs the store's sales from the counter to the books: counter sales, the close of the day,
 * credit invoices, returns, payments received and customers. A counter sale posts its cost at
 * once, while its revenue and tax reach the books when close_day gathers the day's open sales into
 * one voucher; an invoice posts on its own. The fixture stocks two items, one of them taxable.
 * Some tests inject faults through the global hook store::frame_fault to see that store and books
 * land together or not at all.
 */
#include "tests/core/store/store_fixture.h"

#include "core/books/bill_wise.h"
#include "core/platform/money.h"
#include "core/store/sales.h"

using store::FrameStep;
using store::SaleLine;
using store::Tender;

class StoreSalesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        a = item(QStringLiteral("A"), 10.0, true);
        b = item(QStringLiteral("B"), 5.5, false);
        // Ten of each in stock, at a cost of 4 for a and 2 for b. The expected cost of goods sold
        // rests on these figures.
        se->receive_grn(supplier(), {{a, 10, 4}, {b, 10, 2}}, QStringLiteral("2026-04-01"));
    }
    // Built from the engine that se holds now. A test that needs open_store has to call it first,
    // or its StoreSales belongs to the engine before.
    store::StoreSales sales(std::optional<double> rate) { return store::StoreSales(*se, rate); }
    double tax_credits()
    {
        // Cancelled vouchers are left out, and COALESCE turns the NULL that SUM gives over no rows
        // into 0. Only credits are summed, so the tax a return takes back does not lower the
        // figure.
        return scalar(QStringLiteral("SELECT COALESCE(SUM(vl.cr_amount), 0) FROM voucher_lines vl "
                                     "JOIN vouchers v ON v.id = vl.voucher_id WHERE v.is_cancelled = 0 AND vl.is_tax_line = 1"))
            .toDouble();
    }
    qint64 a = 0, b = 0;
};

struct DayCase {
    const char* name;
    const char* country;
    double rate;
    double tax1, tax2; // the two sales' own taxes
};

class DayCloseTest : public StoreSalesTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(DayCloseTest, TheDayBooksExactlyTheTaxCharged)
{
    const DayCase& c = GetParam();
    country::set_active(QString::fromLatin1(c.country));
    open_store();
    auto ss = sales(c.rate);
    // Only the taxable item carries tax.
    const store::CounterSale s1 = ss.record_counter_sale({{a, 2, 10.0}, {b, 1, QStringLiteral("5.50")}},
                                                         {{QStringLiteral("cash"), 25.5 + c.tax1}},
                                                         QStringLiteral("2026-04-10"));
    EXPECT_EQ(s1.sale_no, QStringLiteral("SALE-00001"));
    EXPECT_EQ(s1.subtotal, 25.5);
    EXPECT_EQ(s1.tax, c.tax1);
    const store::CounterSale s2 =
        ss.record_counter_sale({{a, 1, 10.05}}, {{QStringLiteral("upi"), 10.05 + c.tax2}}, QStringLiteral("2026-04-10"));
    EXPECT_EQ(s2.tax, c.tax2);
    // Already booked before the day is closed: three of a at 4 and one of b at 2.
    EXPECT_EQ(balance(QStringLiteral("Cost of Goods Sold")), 14.0);

    const store::DayClose d = ss.close_day(QStringLiteral("2026-04-10"));
    EXPECT_EQ(d.day_no, QStringLiteral("DAY-00001"));
    EXPECT_EQ(d.subtotal, 35.55);
    // The sales' own rounded taxes are added up, 1.65 + 0.83 = 2.48 in the US case. Tax worked out
    // anew on a day's total can differ by a cent from what the customers paid.
    EXPECT_EQ(d.tax, round2(c.tax1 + c.tax2));
    // Rung up as upi, reported as UPI: the tender's name is brought to capitals, so one kind does
    // not split into two sums.
    EXPECT_EQ(d.tenders.value(QStringLiteral("UPI")), s2.total);
    // Cash counts as received when the day closes; the UPI sale stays owed until a payment comes
    // in.
    EXPECT_EQ(d.outstanding, s2.total);
    EXPECT_NEAR(tax_credits(), d.tax, 1e-9);
    EXPECT_NEAR(balance(QStringLiteral("Sales")), -35.55, 1e-9);
    EXPECT_NEAR(balance(QStringLiteral("Cash")), s1.total, 1e-9);
    EXPECT_EQ(ss.counter_receivable_balance(), s2.total);
    // The day's cash settled the day's bill: what stays open is what the ledger says.
    const qint64 counter = db->execute(QStringLiteral("SELECT id FROM ledgers WHERE name = 'Counter Sales'")).scalar().toLongLong();
    const BillOutstanding open = BillWiseEngine(*db, company).bill_outstanding();
    ASSERT_EQ(open.rows.size(), 1);
    EXPECT_EQ(open.rows[0].ledger_id, counter);
    EXPECT_EQ(open.rows[0].bill_number, d.day_no);
    EXPECT_EQ(to_cents(open.total), to_cents(s2.total));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales WHERE day_closed = 1 AND voucher_no = ?"),
                          {d.voucher_no}),
              2);
    EXPECT_EQ(db->execute(QStringLiteral("SELECT narration FROM vouchers WHERE voucher_number = ?"), {d.voucher_no})
                  .scalar()
                  .toString(),
              QStringLiteral("Counter sales 2026-04-10 (DAY-00001)"));
    expect_books_agree();

    // A sale rung up after the close is a batch of its own.
    EXPECT_EQ(user_error_of([&] { ss.close_day(QStringLiteral("2026-04-11")); }),
              QStringLiteral("no open counter sales on 2026-04-11"));
    ss.record_counter_sale({{b, 1, 5.5}}, {{QStringLiteral("CARD"), 5.5}}, QStringLiteral("2026-04-10"));
    // A second close of the same date takes a new number and only the sale still open, since the
    // first close marked its two sales day_closed.
    const store::DayClose again = ss.close_day(QStringLiteral("2026-04-10"));
    EXPECT_EQ(again.day_no, QStringLiteral("DAY-00002"));
    EXPECT_EQ(again.total, 5.5);
    // What the first batch left owing is still there: 10.88 + 5.50 = 16.38 in the US case.
    EXPECT_EQ(ss.counter_receivable_balance(), round2(s2.total + 5.5));
}

// The first sale has 20.00 taxable and the second 10.05. At 8.25% that is 1.65 and 0.829125,
// rounded to 0.83; at 18% it is 3.60 and 1.809, rounded to 1.81.
INSTANTIATE_TEST_SUITE_P(Profiles, DayCloseTest,
                         ::testing::Values(DayCase{"US", "US", 8.25, 1.65, 0.83}, DayCase{"India", "IN", 18.0, 3.6, 1.81}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreSalesTest, SalesThatCannotBeRightAreRefusedBeforeAnythingIsWritten)
{
    auto ss = sales(8.25);
    // A tender of 10.00 falls short of 10.82, the price with tax. The message has to name both
    // sums.
    const QString off = user_error_of(
        [&] { ss.record_counter_sale({{a, 1, 10.0}}, {{QStringLiteral("CASH"), 10.0}}, QStringLiteral("2026-04-10")); });
    EXPECT_TRUE(off.contains(QStringLiteral("10.00")) && off.contains(QStringLiteral("10.82"))) << off.toStdString();
    EXPECT_FALSE(user_error_of([&] { ss.record_counter_sale({}, {}, QStringLiteral("2026-04-10")); }).isEmpty());
    EXPECT_FALSE(user_error_of([&] {
                     ss.record_counter_sale({{a, 1, 0.0}}, {{QStringLiteral("CASH"), 0.0}}, QStringLiteral("2026-04-10"));
                 }).isEmpty());
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales")), 0);
    // No row for the series means that no number was drawn: the checks come before the first
    // write, so a refused sale leaves no gap.
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_series WHERE name = 'SALE'")), 0);
    // 8.25% of 10.00 is 0.825, held as slightly less: 0.82. Within half a cent is paid.
    EXPECT_NO_THROW(ss.record_counter_sale({{a, 1, 10.0}}, {{QStringLiteral("CASH"), 10.824}}, QStringLiteral("2026-04-10")));
}

// The day's close posts the day's counter sales as one voucher: a sale it
// could not post never reaches the counter's day.
TEST_F(StoreSalesTest, ASaleBeyondTheBooksLimitIsRefusedAtTheCounter)
{
    auto ss = sales(std::nullopt);
    const QString day = QStringLiteral("2026-04-10");
    // The limit is 13 digits before the point, so 1e13 is the first whole amount beyond it. 1e300
    // x 1e300 overflows to infinity, which must be refused too and not slip past a comparison.
    const struct {
        const char* name;
        double qty;
        double price;
    } beyond[] = {{"ten lakh crore", 1, 1e13}, {"the counter's largest line", 1e6, 1e7}, {"far beyond", 1, 1e300},
                  {"overflowing", 1e300, 1e300}};
    for (const auto& c : beyond) {
        SCOPED_TRACE(c.name);
        const QString why = user_error_of([&] {
            const double total = c.qty * c.price;
            ss.record_counter_sale({{b, c.qty, c.price}}, {{QStringLiteral("CASH"), total}}, day);
        });
        EXPECT_TRUE(why.contains(QStringLiteral("The sale's subtotal")) || why.contains(QStringLiteral("The sale's total")))
            << why.toStdString();
    }
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales")), 0);

    // Each within the limit, two together beyond it: the second waits for the close.
    const double big = 6e12;
    ss.record_counter_sale({{b, 1, big}}, {{QStringLiteral("CASH"), big}}, day);
    // 6e12 + 6e12 = 1.2e13 has 14 digits. The first sale was paid in cash and this one by card, so
    // the limit is on the day's sum over the tenders.
    const QString why = user_error_of([&] { ss.record_counter_sale({{b, 1, big}}, {{QStringLiteral("CARD"), big}}, day); });
    EXPECT_EQ(why, QStringLiteral("With this sale the counter sales of 2026-04-10 would come to more than the books can "
                                  "hold (at most 13 digits before the decimal point), so the day could not be closed. "
                                  "Close the day first, then record this sale."));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales")), 1);
    EXPECT_EQ(ss.close_day(day).total, big);
    // The close emptied the open batch, so the very sale refused above now goes through under the
    // same date.
    ss.record_counter_sale({{b, 1, big}}, {{QStringLiteral("CARD"), big}}, day);
    EXPECT_EQ(ss.close_day(day).total, big);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales WHERE day_closed = 0")), 0);
}

TEST_F(StoreSalesTest, AZeroBatchFromAnOlderFileClosesWithoutPosting)
{
    // Written straight to the table, because record_counter_sale refuses a sale that comes to
    // zero. The amounts not given take the columns' defaults.
    s->execute(QStringLiteral("INSERT INTO store_sales (sale_no, sale_type, sale_date) VALUES ('SALE-00009', 'COUNTER', '2026-04-12')"));
    s->commit();
    const qint64 before = live_vouchers();
    const store::DayClose d = sales(0.0).close_day(QStringLiteral("2026-04-12"));
    // Nothing to post means no voucher and an empty voucher number, yet the day's row is written
    // and the sale marked closed; left open, it would turn up in the next close.
    EXPECT_EQ(d.voucher_no, QString());
    EXPECT_EQ(live_vouchers(), before);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_day_close")), 1);
    EXPECT_EQ(store_count(QStringLiteral("SELECT day_closed FROM store_sales")), 1);
}

TEST_F(StoreSalesTest, TheRoundedFeeDecidesTheChargesLine)
{
    auto ss = sales(0.0);
    const qint64 recv = ss.counter_recv();
    // 0.004 rounds to 0.00, so the payment has no charges line and the Collection Charges ledger
    // is not even made.
    ss.receive_payment(recv, 10.0, QStringLiteral("2026-04-10"), {}, 0.004);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Collection Charges'")), 0);
    // The amount is what reaches the bank and the fee comes on top: 975 + 25 takes 1000 off the
    // receivable, and the bank stands at 10 + 975 = 985.
    ss.receive_payment(recv, 975.0, QStringLiteral("2026-04-10"), {}, 25.0, QStringLiteral("payout"));
    EXPECT_EQ(balance(QStringLiteral("Collection Charges")), 25.0);
    EXPECT_EQ(balance(QStringLiteral("Bank Account")), 985.0);
    // More than the books hold is refused with the field's sentence, and nothing lands.
    EXPECT_EQ(user_error_of([&] { ss.receive_payment(recv, 1e300, QStringLiteral("2026-04-10")); }),
              QStringLiteral("The payment amount is larger than the books can hold (at most 13 digits before the "
                             "decimal point)."));
    EXPECT_EQ(balance(QStringLiteral("Bank Account")), 985.0);
}

struct ReceiptCase {
    const char* name;
    FrameStep failing;
    bool crash; // the program dies there, else the step throws
    bool landed;
};

// Unlike a goods receipt, a payment cut off right after the store's commit is still undone: it
// counts as landed only once the intent is removed.
class ReceiptFrameTest : public StoreSalesTest, public ::testing::WithParamInterface<ReceiptCase> {};

TEST_P(ReceiptFrameTest, APaymentCutOffBeforeItReportsIsUndone)
{
    const ReceiptCase& c = GetParam();
    auto ss = sales(0.0);
    const qint64 recv = ss.counter_recv();
    store::frame_fault = [&](FrameStep step) {
        if (step != c.failing)
            return;
        // FrameCrash stands for the program dying, so the call does not clean up after itself; a
        // runtime_error is undone before it gets back to the test.
        if (c.crash)
            throw store::FrameCrash();
        throw std::runtime_error("injected");
    };
    EXPECT_ANY_THROW(ss.receive_payment(recv, 50.0, QStringLiteral("2026-04-10")));
    store::frame_fault = nullptr;
    if (c.crash) {
        open_store();
        EXPECT_TRUE(store::settle_pending(*s, *books));
    }
    EXPECT_EQ(balance(QStringLiteral("Bank Account")), c.landed ? 50.0 : 0.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 1")), c.landed ? 0 : 1);
    expect_books_agree();
}

INSTANTIATE_TEST_SUITE_P(Steps, ReceiptFrameTest,
                         ::testing::Values(ReceiptCase{"ErrorAfterCompanyCommit", FrameStep::company_committed, false, false},
                                           ReceiptCase{"ErrorAfterStoreCommit", FrameStep::store_committed, false, false},
                                           ReceiptCase{"ErrorAfterIntentRemoved", FrameStep::intent_removed, false, true},
                                           ReceiptCase{"CrashAfterCompanyCommit", FrameStep::company_committed, true, false},
                                           ReceiptCase{"CrashAfterStoreCommit", FrameStep::store_committed, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreSalesTest, TheReceivableIsTheChartBalance)
{
    auto ss = sales(0.0);
    const qint64 recv = ss.counter_recv();
    // An opening balance that no store document knows of. The receivable must still count it: 100
    // + 10 = 110, and back to 100 once the day's voucher is cancelled.
    db->execute(QStringLiteral("UPDATE ledgers SET opening_balance = 100, opening_type = 'Dr' WHERE id = ?"), {recv});
    db->commit();
    ss.record_counter_sale({{a, 1, 10.0}}, {{QStringLiteral("CARD"), 10.0}}, QStringLiteral("2026-04-10"));
    const store::DayClose d = ss.close_day(QStringLiteral("2026-04-10"));
    EXPECT_EQ(ss.counter_receivable_balance(), 110.0);
    const qint64 vid = scalar(QStringLiteral("SELECT id FROM vouchers WHERE voucher_number = ?"), {d.voucher_no}).toLongLong();
    // Cancelled in the books directly, not through the store; the receivable follows because it is
    // read from the ledger and not from the store's sales.
    books->cancel_voucher(vid, QStringLiteral("test"));
    EXPECT_EQ(ss.counter_receivable_balance(), 100.0);
}

TEST_F(StoreSalesTest, CustomersAreKeptOnceAndLinkOnlyDebtorLedgers)
{
    auto ss = sales(0.0);
    store::CustomerFields f;
    f.phone = QStringLiteral("111");
    const store::CustomerAdded first = ss.add_customer(QStringLiteral("Ravi"), f);
    EXPECT_FALSE(first.linked_existing_ledger);
    f.phone = QStringLiteral("222");
    // Same name again: the first customer's ledger is handed back and the new phone is ignored, so
    // adding does not overwrite. Changes go through update_customer.
    const store::CustomerAdded again = ss.add_customer(QStringLiteral("Ravi"), f);
    EXPECT_EQ(again.ledger_id, first.ledger_id);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_customers")), 1);
    EXPECT_EQ(s->execute(QStringLiteral("SELECT phone FROM store_customers")).scalar().toString(), QStringLiteral("111"));
    EXPECT_TRUE(ss.add_customer(QStringLiteral("Flat A-101")).linked_existing_ledger); // a Sundry Debtors ledger
    // A supplier's creditor ledger is not a customer's.
    EXPECT_FALSE(user_error_of([&] { ss.add_customer(QStringLiteral("Fresh Farms")); }).isEmpty());
    // The ledger that carries the counter's own receivable cannot double as a customer's.
    EXPECT_FALSE(user_error_of([&] { ss.add_customer(QStringLiteral("Counter Sales")); }).isEmpty());

    const qint64 id = s->execute(QStringLiteral("SELECT id FROM store_customers WHERE name = 'Ravi'")).scalar().toLongLong();
    ss.update_customer(id, {{"credit_limit", QString()}, {"active", 0}});
    const Row r = *s->execute(QStringLiteral("SELECT credit_limit, active FROM store_customers WHERE id = ?"), {id}).fetchone();
    EXPECT_EQ(r.real(u"credit_limit"), 0.0);
    EXPECT_EQ(r.integer(u"active"), 0);
    EXPECT_EQ(user_error_of([&] { ss.update_customer(id, {{"phone", QStringLiteral("9")}, {"balance", 1}}); }),
              QStringLiteral("unknown customer field: balance"));
}

struct CreditInvoiceCase {
    const char* name;
    const char* country;
    double rate;
    std::vector<const char*> tax_ledgers;
};

class InvoiceTest : public StoreSalesTest, public ::testing::WithParamInterface<CreditInvoiceCase> {};

TEST_P(InvoiceTest, TheCustomerOwesTheTotalAndAReturnTakesTheTaxBackOffTheSameLedgers)
{
    country::set_active(QString::fromLatin1(GetParam().country));
    open_store();
    auto ss = sales(GetParam().rate);
    // Invoices and returns take the customer's ledger id, not the id of the store_customers row.
    const qint64 cust = ss.add_customer(QStringLiteral("Ravi")).ledger_id;
    const store::Invoice inv = ss.create_invoice(cust, {{a, 3, 3.35}, {b, 1, 5.5}}, QStringLiteral("2026-04-10"));
    EXPECT_EQ(inv.invoice_no, QStringLiteral("INV-00001"));
    EXPECT_EQ(inv.subtotal, 15.55);
    // Only a is taxable: 3 x 3.35 = 10.05 of the 15.55. At 18% that is 1.809, so 1.81.
    EXPECT_EQ(inv.tax, round2(10.05 * GetParam().rate / 100.0));
    EXPECT_EQ(balance(QStringLiteral("Ravi")), inv.total);
    EXPECT_NEAR(tax_credits(), inv.tax, 1e-9);
    EXPECT_EQ(s->execute(QStringLiteral("SELECT voucher_no FROM store_sales WHERE id = ?"), {inv.sale_id}).scalar().toString(),
              inv.voucher_no);

    const store::SaleReturn ret = ss.return_sale({{a, 3, 3.35}, {b, 1, 5.5}}, QStringLiteral("2026-04-11"), cust);
    EXPECT_EQ(ret.return_no, QStringLiteral("RET-00001"));
    EXPECT_NEAR(balance(QStringLiteral("Ravi")), 0.0, 1e-9);
    EXPECT_NEAR(balance(QStringLiteral("Sales")), 0.0, 1e-9);
    // 1.81 does not halve evenly, so in the India case the return has to split it between CGST and
    // SGST/UTGST just as the invoice did, or a cent would stay on each ledger.
    for (const char* ledger : GetParam().tax_ledgers)
        EXPECT_NEAR(balance(QString::fromLatin1(ledger)), 0.0, 1e-9) << ledger;
    expect_books_agree();
}

INSTANTIATE_TEST_SUITE_P(Profiles, InvoiceTest,
                         ::testing::Values(CreditInvoiceCase{"US", "US", 8.25, {"Sales Tax Payable"}},
                                           CreditInvoiceCase{"India", "IN", 18.0, {"CGST", "SGST/UTGST"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreSalesTest, ARefundCountsAsLocal)
{
    auto ss = sales(18.0);
    // With no customer the refund is paid from the ledger given. No party tells the state, so the
    // tax is split as for a local sale: 1.80 into 0.90 and 0.90, both debits.
    const store::SaleReturn ret = ss.return_sale(
        {{a, 1, 10.0}}, QStringLiteral("2026-04-11"), std::nullopt,
        store::MoneyLedger{QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"), QStringLiteral("cash")});
    EXPECT_EQ(ret.total, 11.8);
    EXPECT_EQ(balance(QStringLiteral("CGST")), 0.9);
    EXPECT_EQ(balance(QStringLiteral("SGST/UTGST")), 0.9);
    EXPECT_EQ(balance(QStringLiteral("Cash")), -11.8);
    expect_books_agree();
}

class CounterSaleFrameTest : public StoreSalesTest, public ::testing::WithParamInterface<FrameStep> {};

TEST_P(CounterSaleFrameTest, ASaleAndItsCostLandTogetherOrNotAtAll)
{
    auto ss = sales(8.25);
    const FrameStep failing = GetParam();
    store::frame_fault = [&](FrameStep step) {
        if (step == failing)
            throw std::runtime_error("injected");
    };
    EXPECT_THROW(ss.record_counter_sale({{a, 2, 10.0}}, {{QStringLiteral("CASH"), 21.65}}, QStringLiteral("2026-04-10")),
                 std::runtime_error);
    store::frame_fault = nullptr;
    const bool landed = failing >= FrameStep::store_committed;
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales")), landed ? 1 : 0);
    expect_books_agree();
    // The sale number is drawn in the store's transaction and rolls back with it, so the next sale
    // takes SALE-00001 again if the first did not land.
    EXPECT_EQ(ss.record_counter_sale({{a, 1, 10.0}}, {{QStringLiteral("CASH"), 10.82}}, QStringLiteral("2026-04-10")).sale_no,
              landed ? QStringLiteral("SALE-00002") : QStringLiteral("SALE-00001"));
    expect_books_agree();
}

INSTANTIATE_TEST_SUITE_P(Steps, CounterSaleFrameTest, every_frame_step());

struct LinesCase {
    const char* name;
    std::vector<std::pair<double, double>> lines; // qty, unit price
    double subtotal;
    std::vector<double> line_totals;
};

class SaleLinesTest : public StoreSalesTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(SaleLinesTest, TheStoredLinesAddUpToTheSubtotalAndTheVouchersBalance)
{
    const LinesCase& c = GetParam();
    country::set_active(QStringLiteral("IN"));
    open_store();
    auto ss = sales(18.0);
    QVector<SaleLine> lines;
    for (const auto& [qty, price] : c.lines)
        lines << SaleLine{a, qty, price};
    // The quote's figures serve as the yardstick for what the counter sale, the invoice and the
    // vouchers hold later, so these paths must round alike.
    const store::Quote q = ss.quote(lines);
    EXPECT_EQ(q.subtotal, c.subtotal);
    EXPECT_EQ(q.line_totals, QVector<double>(c.line_totals.begin(), c.line_totals.end()));

    const qint64 counter = ss.record_counter_sale(lines, {{QStringLiteral("CASH"), q.total}}, QStringLiteral("2026-04-10")).sale_id;
    const qint64 cust = ss.add_customer(QStringLiteral("Ravi")).ledger_id;
    const store::Invoice inv = ss.create_invoice(cust, lines, QStringLiteral("2026-04-10"));
    // The invoice has the same date but posted on its own, so the day's voucher holds the counter
    // sale alone; otherwise its sides would come to twice the expected sum.
    const store::DayClose day = ss.close_day(QStringLiteral("2026-04-10"));
    for (const qint64 sale : {counter, inv.sale_id}) {
        QVector<double> stored;
        for (const Row& r : s->execute(QStringLiteral("SELECT line_total FROM store_sale_lines WHERE sale_id = ? ORDER BY id"),
                                       {sale})
                                .rows())
            stored << r.real(u"line_total");
        EXPECT_EQ(stored, q.line_totals) << sale;
        const Row head = *s->execute(QStringLiteral("SELECT subtotal, tax, total FROM store_sales WHERE id = ?"), {sale}).fetchone();
        EXPECT_EQ(head.real(u"subtotal"), c.subtotal);
        EXPECT_EQ(head.real(u"tax"), q.tax);
        EXPECT_EQ(head.real(u"total"), q.total);
    }
    EXPECT_EQ(balance(QStringLiteral("Ravi")), inv.total);
    for (const QString& vno : {inv.voucher_no, day.voucher_no}) {
        const Row sides = *db->execute(QStringLiteral("SELECT SUM(vl.dr_amount) AS dr, SUM(vl.cr_amount) AS cr, v.total_amount "
                                                      "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                                      "WHERE v.voucher_number = ?"),
                                       {vno})
                               .fetchone();
        EXPECT_NEAR(sides.real(u"dr"), round2(c.subtotal + q.tax), 1e-9) << vno.toStdString();
        EXPECT_NEAR(sides.real(u"cr"), sides.real(u"dr"), 1e-9) << vno.toStdString();
    }
    expect_books_agree();
}

// Lines are rounded one by one, then moved by a cent where needed to meet the rounded subtotal.
// MostCut: 1.33 + 2.33 + 0.33 = 3.99 against 4.00, and 2.334 lost the most, 0.004, so it becomes
// 2.34. CentOver: 3 x 0.34 = 1.02 against 1.01, so one line gives up a cent; among equal lines it
// is the first.
INSTANTIATE_TEST_SUITE_P(
    Lines, SaleLinesTest,
    ::testing::Values(
        // Each 0.495 is held as slightly less: 0.49 alone, 0.99 together.
        LinesCase{"CentShort", {{1.5, 0.33}, {1.5, 0.33}}, 0.99, {0.50, 0.49}},
        // Each 0.335 is held as slightly more: 0.34 alone, 1.01 for three.
        LinesCase{"CentOver", {{1, 0.335}, {1, 0.335}, {1, 0.335}}, 1.01, {0.33, 0.34, 0.34}},
        // The cent goes to the line that rounding cut most.
        LinesCase{"MostCut", {{1, 1.333}, {1, 2.334}, {1, 0.333}}, 4.0, {1.33, 2.34, 0.33}},
        LinesCase{"Even", {{2, 10.0}, {1, 5.5}}, 25.5, {20.0, 5.5}}),
    [](const auto& info) { return std::string(info.param.name); });
