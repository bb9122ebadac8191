// Payments against proforma demands, their conversion into booked tax
// invoices, settlement from a flat's advance and the dues figures.

#include "core/country/money_text.h"
#include "tests/app/services/billing_fixture.h"

class DemandPaymentsTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        a = add_flat(QStringLiteral("A-1"));
        b = add_flat(QStringLiteral("A-2"));
        schedule({{QStringLiteral("gst_rate"), 18}, {QStringLiteral("gst_exempt_enabled"), 0}});
    }
    PaymentResult pay(qint64 demand, double amount, const QString& date = QStringLiteral("2026-02-10"),
                      qint64 ledger = 0)
    {
        return svc->acting_for(manager).dues().record_payment(demand, amount, date, ledger ? ledger : bank);
    }
    // Sum of the receipts that credit the flat's ledger.
    double receipts(qint64 flat) const
    {
        return scalar(QStringLiteral("SELECT COALESCE(SUM(vl.cr_amount), 0) FROM voucher_lines vl JOIN vouchers v "
                                     "ON v.id = vl.voucher_id WHERE v.voucher_type = 'RECEIPT' AND vl.ledger_id = ?"),
                      {ledger_of(flat)})
            .toDouble();
    }
    qint64 a = 0, b = 0;
};

// Decision: every payment books its own receipt on its own date and ledger;
// the conversion posts only the sales voucher, which takes up that credit.
TEST_F(DemandPaymentsTest, EveryPaymentBooksItsOwnReceiptAndConversionPostsOnlyTheSale)
{
    const qint64 d = raise_demand(a, 1000);
    const PaymentResult first = pay(d, 500, QStringLiteral("2026-02-10"), cash);
    EXPECT_FALSE(first.converted);
    EXPECT_DOUBLE_EQ(first.outstanding, 680.0);
    EXPECT_DOUBLE_EQ(net(a), -500.0) << "the part payment is in the books at once";
    EXPECT_EQ(scalar(QStringLiteral("SELECT voucher_date FROM vouchers WHERE id = ?"), {first.receipt_voucher_id})
                  .toString(),
              "2026-02-10");
    // The number the member is given is the receipt's own, part payment or last.
    const auto number_of = [&](qint64 voucher) {
        return scalar(QStringLiteral("SELECT voucher_number FROM vouchers WHERE id = ?"), {voucher}).toString();
    };
    EXPECT_EQ(first.receipt_number, number_of(first.receipt_voucher_id));

    const PaymentResult last = pay(d, 680, QStringLiteral("2026-03-01"), bank);
    ASSERT_TRUE(last.converted);
    EXPECT_EQ(last.receipt_number, number_of(last.receipt_voucher_id));
    EXPECT_NE(last.receipt_number, first.receipt_number);
    EXPECT_EQ(last.tax_invoice_number, "INV-0001");
    EXPECT_EQ(vouchers(QStringLiteral("RECEIPT")), 2);
    EXPECT_EQ(vouchers(QStringLiteral("SALES")), 1);
    EXPECT_DOUBLE_EQ(net(a), 0.0);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(dr_amount) FROM voucher_lines WHERE ledger_id = ?"), {cash})
                         .toDouble(),
                     500.0);

    const InvoiceRecord r = invoice(d);
    EXPECT_EQ(r.lifecycle, "CONVERTED");
    EXPECT_EQ(r.converted_at, "2026-03-01");
    EXPECT_EQ(r.voucher_id, last.tax_voucher_id);
    EXPECT_DOUBLE_EQ(r.paid_amount, receipts(a));
    EXPECT_DOUBLE_EQ(r.gst_amount, 180.0);
}

// Decision: an amount above the outstanding is refused before any write.
TEST_F(DemandPaymentsTest, AnAmountAboveTheOutstandingIsRefusedBeforeAnyWrite)
{
    const qint64 d = raise_demand(a, 1000);
    pay(d, 1000);
    EXPECT_EQ(user_error_of([&] { pay(d, 180.01); }),
              QStringLiteral("amount exceeds the outstanding amount (paying %1, outstanding %2)")
                  .arg(fmt_money(180.01), fmt_money(180)));
    EXPECT_EQ(vouchers(), 1);
    EXPECT_DOUBLE_EQ(invoice(d).paid_amount, 1000.0);
    EXPECT_EQ(user_error_of([&] { pay(d, std::numeric_limits<double>::quiet_NaN()); }),
              "The payment amount must be a finite number, not NaN.");
    EXPECT_EQ(user_error_of([&] { pay(d, 1e300); }), "The payment amount is larger than the books can hold (at most 13 digits before the decimal point).");
    EXPECT_EQ(user_error_of([&] { pay(d, 0.001); }), "amount must be positive");
}

// Decision: base = round2(payable / (1 + r)), GST = payable - base, so the
// booked tax invoice equals the payable exactly.
TEST_F(DemandPaymentsTest, ConversionSplitsThePayableExactly)
{
    const qint64 d = raise_demand(a, 1001);
    exec(QStringLiteral("UPDATE rwa_invoices SET settled_amount = 1001.0, gst_amount = 0 WHERE id = ?"), {d});
    const PaymentResult p = pay(d, 1001);
    ASSERT_TRUE(p.converted);
    const qint64 income = ledger_named(QStringLiteral("Maintenance Income"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT cr_amount FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                            {p.tax_voucher_id, income})
                         .toDouble(),
                     848.31);
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SUM(cr_amount) FROM voucher_lines WHERE voucher_id = ? AND is_tax_line = 1"),
               {p.tax_voucher_id})
            .toDouble(),
        152.69);
    EXPECT_DOUBLE_EQ(invoice(d).gst_amount, 152.69);
    EXPECT_DOUBLE_EQ(net(a), 0.0) << "the flat is debited exactly what it paid";
}

// Decision: the receipt and the sales voucher of a conversion are written in
// one transaction: either failing its checks leaves nothing written.
TEST_F(DemandPaymentsTest, AConversionThatCannotBeBookedWritesNothing)
{
    const qint64 d = raise_demand(a, 1000);
    const qint64 rent = ledger_named(QStringLiteral("Rent"));
    EXPECT_EQ(user_error_of([&] {
                  try {
                      pay(d, 1180, QStringLiteral("2026-02-10"), rent);
                  } catch (const VoucherValidationError& e) {
                      throw UserError(e.message());
                  }
              }),
              "Receipt: debit side must be a bank or cash account.");
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(invoice(d).lifecycle, "RAISED");
    EXPECT_EQ(svc->billing.next_invoice_number(), "INV-0001") << "the drawn number went back";

    exec(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to, reason) "
                        "VALUES (?, '2026-02-01', '2026-02-28', 'audit')"),
         {cid});
    EXPECT_THROW(pay(d, 1180, QStringLiteral("2026-02-10")), PeriodLockedError);
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(pay(d, 1180, QStringLiteral("2026-03-02")).converted, true);
}

// Decision: a write-off after part payments covers only the unpaid rest; the
// received money stays booked.
TEST_F(DemandPaymentsTest, WriteOffAfterPartPaymentsCoversOnlyTheUnpaidRest)
{
    const qint64 d = raise_demand(a, 1000);
    exec(QStringLiteral("UPDATE rwa_invoices SET settled_amount = 1000.0 WHERE id = ?"), {d});
    pay(d, 400);
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).dues().cancel(d); }), "demand has payments; write off instead");
    svc->acting_for(manager).dues().write_off(d, QStringLiteral("left the society"));
    EXPECT_EQ(invoice(d).lifecycle, "WRITTEN_OFF");
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT amount FROM rwa_invoice_adjustments WHERE type = 'WRITE_OFF'"))
                         .toDouble(),
                     600.0);
    EXPECT_DOUBLE_EQ(receipts(a), 400.0);
    EXPECT_DOUBLE_EQ(invoice(d).paid_amount, 400.0);
    EXPECT_EQ(vouchers(QStringLiteral("SALES")), 0);
}

TEST_F(DemandPaymentsTest, SettleFromAdvanceUsesTheFlatsCredit)
{
    const qint64 d = raise_demand(a, 1000);
    post(QStringLiteral("RECEIPT"), QStringLiteral("2026-01-02"), {{bank, 1179.99, 0}, {ledger_of(a), 0, 1179.99}});
    EXPECT_EQ(user_error_of([&] {
                  svc->acting_for(manager).dues().settle_from_advance(d, QStringLiteral("2026-02-01"));
              }),
              QStringLiteral("Not enough advance in the flat's ledger: available %1, need %2. Use Record payment "
                             "to bring in the balance instead.")
                  .arg(fmt_money(1179.99), fmt_money(1180)));
    post(QStringLiteral("RECEIPT"), QStringLiteral("2026-01-03"), {{bank, 0.01, 0}, {ledger_of(a), 0, 0.01}});
    const PaymentResult r = svc->acting_for(manager).dues().settle_from_advance(d, QStringLiteral("2026-02-01"));
    EXPECT_TRUE(r.settled_from_advance);
    EXPECT_DOUBLE_EQ(net(a), 0.0);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT reference FROM vouchers WHERE id = ?"), {r.tax_voucher_id})
                    .toString()
                    .endsWith(QLatin1String("(from advance)")));
    EXPECT_EQ(user_error_of([&] {
                  svc->acting_for(manager).dues().settle_from_advance(d, QStringLiteral("2026-02-01"));
              }),
              "cannot settle a CONVERTED demand");
}

// Part payments on another open demand are that demand's money: settling
// from the advance may not spend them, so the ledger and the register agree.
TEST_F(DemandPaymentsTest, SettleFromAdvanceLeavesOtherDemandsPartPaymentsAlone)
{
    schedule({{QStringLiteral("gst_rate"), 0}});
    const qint64 da = raise_demand(a, 800, QStringLiteral("2026-01"));
    const qint64 db_ = raise_demand(a, 1180, QStringLiteral("2026-02"));
    pay(da, 500);
    pay(db_, 300);
    EXPECT_EQ(user_error_of([&] {
                  svc->acting_for(manager).dues().settle_from_advance(da, QStringLiteral("2026-02-11"));
              }),
              QStringLiteral("Not enough advance in the flat's ledger: available %1, need %2. Use Record payment "
                             "to bring in the balance instead.")
                  .arg(fmt_money(0), fmt_money(300)));
    EXPECT_EQ(invoice(da).lifecycle, "RAISED");

    // Free credit beyond the part payments is spent, and no more than that.
    post(QStringLiteral("RECEIPT"), QStringLiteral("2026-02-11"), {{bank, 300, 0}, {ledger_of(a), 0, 300}});
    EXPECT_TRUE(svc->acting_for(manager).dues().settle_from_advance(da, QStringLiteral("2026-02-12")).converted);
    pay(db_, 880);
    EXPECT_EQ(invoice(db_).lifecycle, "CONVERTED");
    EXPECT_DOUBLE_EQ(net(a), 0.0) << "the ledger owes nothing once both demands are converted";
    EXPECT_DOUBLE_EQ(svc->dues().flat_demand_outstanding(a), 0.0);
}

TEST_F(DemandPaymentsTest, ADemandReducedToWhatWasPaidIsSettledAgainstItsPayments)
{
    const qint64 d = raise_demand(a, 1000);
    pay(d, 1000);
    svc->acting_for(manager).dues().adjust(d, QStringLiteral("WAIVER"), 180);
    EXPECT_EQ(user_error_of([&] { pay(d, 1); }),
              QStringLiteral("amount exceeds the outstanding amount (paying %1, outstanding %2)")
                  .arg(fmt_money(1), fmt_money(0)));
    const PaymentResult r = svc->acting_for(manager).dues().settle_from_advance(d, QStringLiteral("2026-02-11"));
    EXPECT_TRUE(r.converted);
    EXPECT_DOUBLE_EQ(net(a), 0.0);
}

TEST_F(DemandPaymentsTest, LumpSumGoesToOpenDemandsOldestFirstPassingDisputedOnes)
{
    const qint64 d1 = raise_demand(a, 100, QStringLiteral("2026-01"));
    const qint64 d2 = raise_demand(a, 100, QStringLiteral("2026-02"));
    const qint64 d3 = raise_demand(a, 100, QStringLiteral("2026-03"));
    svc->acting_for(manager).dues().set_dispute(d2, true, QStringLiteral("wrong area"));
    const FifoResult r =
        svc->acting_for(manager).dues().apply_payment_fifo(a, 300, QStringLiteral("2026-04-01"), bank);
    EXPECT_EQ(r.converted_invoices, (QStringList{"INV-0001", "INV-0002"}));
    EXPECT_DOUBLE_EQ(r.on_account, 64.0);
    EXPECT_EQ(invoice(d1).lifecycle, "CONVERTED");
    EXPECT_EQ(invoice(d2).lifecycle, "DISPUTED");
    EXPECT_EQ(invoice(d3).lifecycle, "CONVERTED");
    // The rest is booked as the flat's advance: every rupee handed over is in
    // the bank and on the flat's account.
    EXPECT_DOUBLE_EQ(receipts(a), 300.0);
    EXPECT_DOUBLE_EQ(net(a), -64.0);
}

// With nothing open, the whole sum is the flat's advance, and a later demand
// can be settled from it.
TEST_F(DemandPaymentsTest, LumpSumWithNothingOpenIsBookedAsAdvance)
{
    const FifoResult r =
        svc->acting_for(manager).dues().apply_payment_fifo(a, 1180, QStringLiteral("2026-01-05"), bank);
    EXPECT_TRUE(r.converted_invoices.isEmpty());
    EXPECT_DOUBLE_EQ(r.on_account, 1180.0);
    EXPECT_EQ(vouchers(QStringLiteral("RECEIPT")), 1);
    EXPECT_DOUBLE_EQ(net(a), -1180.0);
    const qint64 d = raise_demand(a, 1000);
    EXPECT_TRUE(svc->acting_for(manager).dues().settle_from_advance(d, QStringLiteral("2026-02-01")).converted);
    EXPECT_DOUBLE_EQ(net(a), 0.0);
}

TEST_F(DemandPaymentsTest, DuesFiguresReadTheLedgerAndTheRegister)
{
    raise_demand(a, 1000);
    EXPECT_DOUBLE_EQ(svc->dues().flat_demand_outstanding(a), 1180.0);
    post(QStringLiteral("JOURNAL"), QStringLiteral("2026-01-05"), {{ledger_of(b), 300, 0}, {bank, 0, 300}});
    post(QStringLiteral("JOURNAL"), QStringLiteral("2026-02-05"), {{ledger_of(b), 0, 500}, {bank, 500, 0}});
    post(QStringLiteral("JOURNAL"), QStringLiteral("2026-01-06"), {{ledger_of(b), 50, 0}, {bank, 0, 50}}, 0, true);
    const FlatRecord fb = *reader().get_flat(b);
    EXPECT_DOUBLE_EQ(svc->dues().flat_outstanding(fb, QStringLiteral("2026-01-31")), 300.0);
    EXPECT_DOUBLE_EQ(svc->dues().flat_outstanding(fb, QStringLiteral("2026-02-28")), 0.0);
    EXPECT_DOUBLE_EQ(svc->dues().flat_ledger_net(ledger_of(b), QStringLiteral("2026-02-28")), -200.0);
    FlatRecord none = fb;
    none.ledger_id.reset();
    EXPECT_DOUBLE_EQ(svc->dues().flat_outstanding(none, QStringLiteral("2026-02-28")), 0.0);
}

TEST_F(DemandPaymentsTest, DemandOperationsRefuseWhatIsNotAnOpenDemand)
{
    const qint64 d = raise_demand(a, 1000);
    pay(d, 1180);
    EXPECT_EQ(user_error_of([&] { pay(d, 1); }), "cannot pay a CONVERTED demand");
    EXPECT_EQ(user_error_of([&] { pay(9999, 1); }), "invoice not found");
    monthly(100);
    svc->acting_for(manager).run_period(QStringLiteral("2026-01"), {});
    const qint64 tax = scalar(QStringLiteral("SELECT id FROM rwa_invoices WHERE doc_type = 'TAX_INVOICE' LIMIT 1"))
                           .toLongLong();
    EXPECT_EQ(user_error_of([&] { pay(tax, 1); }), "not a proforma demand");
    EXPECT_EQ(user_error_of([&] { svc->acting_for(auditor).dues().record_payment(d, 1, QStringLiteral("2026-02-10"), bank); }),
              "You do not have permission to record payments.");
}

// Decision: the ledgers offered for a payment are the ones the posting core
// accepts on a receipt's debit side, not a guess from group names.
TEST_F(DemandPaymentsTest, ReceivingLedgersFollowThePostingCoresBankCashRule)
{
    const auto names = [this] {
        QStringList out;
        for (const PickListEntry& e : svc->dues().bank_ledgers())
            out << e.name;
        return out;
    };
    EXPECT_EQ(names(), QStringList({"Cash", "Bank OD Account"}));

    // A bank account flagged as such outside the two groups is offered, and
    // a receipt into it posts; a plain ledger in a sub-group is not offered,
    // and the posting core refuses it too.
    LedgerFields flagged;
    flagged.is_bank = true;
    const qint64 hdfc = tree->add_ledger(QStringLiteral("HDFC Savings"), QStringLiteral("Current Assets"), flagged);
    exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) SELECT company_id, "
                        "'Fixed Deposits', id, nature FROM account_groups WHERE company_id = ? AND name = 'Bank Accounts'"),
         {cid});
    const qint64 fd = tree->add_ledger(QStringLiteral("FD 2026"), QStringLiteral("Fixed Deposits"));
    // The society's own account first, then cash, then the seeded overdraft.
    EXPECT_EQ(names(), QStringList({"HDFC Savings", "Cash", "Bank OD Account"}));

    const qint64 d = raise_demand(a, 1000);
    EXPECT_THROW(pay(d, 100, QStringLiteral("2026-02-10"), fd), VoucherValidationError);
    EXPECT_EQ(vouchers(), 0);
    pay(d, 100, QStringLiteral("2026-02-10"), hdfc);
    EXPECT_EQ(vouchers(QStringLiteral("RECEIPT")), 1);

    // Another society's ledgers never show.
    const qint64 other = insert(QStringLiteral("INSERT INTO companies (name) VALUES ('Elsewhere')"));
    AccountTree(*db, other).seed_defaults();
    EXPECT_EQ(names().size(), 3);
}

// One user per payment: the user the service acts for is the one checked,
// the one the receipt is posted as and the one its audit entry names, and
// that entry is written with the payment by whatever road records it.
TEST_F(DemandPaymentsTest, APaymentIsPostedAndAuditedAsTheUserTheServiceActsFor)
{
    const qint64 d = raise_demand(a, 1000);
    const Actor signed_in{insert(QStringLiteral("INSERT INTO rwa_users (company_id, username, password_hash, role) "
                                                "VALUES (?, 'treasurer', 'x', 'treasurer')"),
                                 {cid}),
                          QStringLiteral("treasurer"), treasurer.permissions};
    const DuesService treasurers = DuesService(svc->session()).acting_for(signed_in);
    const PaymentResult r = treasurers.record_payment(d, 500, QStringLiteral("2026-02-10"), bank);
    EXPECT_EQ(scalar(QStringLiteral("SELECT user_id FROM audit_log WHERE table_name = 'vouchers' AND record_id = ? "
                                    "ORDER BY id LIMIT 1"),
                     {r.receipt_voucher_id})
                  .toLongLong(),
              signed_in.user_id)
        << "the receipt is posted as the user who was checked";
    AuditFilter filter;
    filter.action_substr = QStringLiteral("record_demand_payment");
    const QList<AuditEntry> entries = AuditLogService(svc->session()).list(filter);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].username, signed_in.name);
    EXPECT_EQ(entries[0].entity_id, d);
    const std::optional<AuditEntry> entry = AuditLogService(svc->session()).detail(entries[0].id);
    ASSERT_TRUE(entry && entry->after_json);
    EXPECT_TRUE(entry->after_json->contains(QStringLiteral("\"paid\": 500.0"))) << entry->after_json->toStdString();

    // A payment refused for its amount leaves no entry behind.
    EXPECT_THROW(treasurers.record_payment(d, 5000, QStringLiteral("2026-02-11"), bank), UserError);
    EXPECT_EQ(AuditLogService(svc->session()).list(filter).size(), 1);
}
