// The bills a society raises are settled by the money its members pay, on a
// society grown month by month through the services: Bill-wise Outstanding
// and the Dues register agree under either billing basis, a lump sum that
// pays a charge settles it, a cancelled receipt gives back what it paid (to
// its bills and its demand), books written before receipts were set against
// bills are set right once, and a cancel, an edit, a late fee's tax or an
// invoice made ready to send costs no more in a society ten times the size.

#include "tests/app/acting_users.h"
#include "tests/app/services/grown_society.h"

#include "app/services/society/society_books.h"
#include "app/services/dues/billing_reports.h"
#include "app/services/dues/dues_service.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/messaging/invoice_delivery.h"
#include "app/services/register/flat_dues.h"
#include "app/services/users/audit.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "tests/support/credits_from_lines.h"
#include "tests/support/test_env.h"
#include "tests/support/vm_steps.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cmath>
#include <functional>

namespace {

using Basis = GrownBasis;

using CreditCents = QVector<std::pair<qint64, qint64>>; // voucher, cents

CreditCents credit_cents(const QVector<PartyCredit>& credits)
{
    CreditCents out;
    for (const PartyCredit& c : credits)
        out.append({c.voucher_id, to_cents(c.amount)});
    return out;
}

class BillSettlementTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
    }
    std::unique_ptr<GrownSociety> grow(int accrual, int proforma, const QString& file = QStringLiteral("grown.db"))
    {
        GrownSocietyOptions o;
        o.accrual_months = accrual;
        o.proforma_months = proforma;
        return GrownSociety::grow(Database::at_path(env.path(file)), o);
    }
    static qint64 count(const GrownSociety& s, const QString& sql, const QVariantList& params = {})
    {
        return s.db.execute(sql, params).scalar().toLongLong();
    }
    static InvoiceRecord demand(const GrownSociety& s, qint64 id)
    {
        return InvoiceRecord::from_row(
            *s.db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ?"), {id}).fetchone());
    }
    // Bill-wise Outstanding says of every flat what the Dues register says
    // the flat owes in the books.
    static void expect_bill_wise_agrees(const GrownSociety& s)
    {
        for (const GrownSociety::Flat& f : s.flats) {
            const FlatDues d = s.flat_dues(f.id);
            EXPECT_EQ(to_cents(s.bill_wise_of(f.id)), to_cents(s.booked_dues_of(f.id))) << qPrintable(f.no);
            if (to_cents(d.owed) == 0) {
                EXPECT_TRUE(s.open_bills_of(f.id).isEmpty()) << qPrintable(f.no) << " owes nothing";
            }
            if (to_cents(d.advance) == 0) {
                EXPECT_EQ(to_cents(s.bill_wise_of(f.id)), to_cents(d.owed - d.open_demands)) << qPrintable(f.no);
            }
        }
        EXPECT_EQ(to_cents(s.bill_wise().total), to_cents(s.booked_dues_total()));
    }
};

class BillWiseBasisTest : public BillSettlementTest, public ::testing::WithParamInterface<Basis> {};

TEST_P(BillWiseBasisTest, BillWiseOutstandingAgreesWithTheDuesRegister)
{
    const std::unique_ptr<GrownSociety> s = grow(GetParam().accrual, GetParam().proforma);
    ASSERT_GT(s->dues_totals().owing_flats, 0);
    expect_bill_wise_agrees(*s);
    // The aging counts what the flats' bills count: part payments of open
    // demands wait for their tax invoice in either.
    EXPECT_EQ(to_cents(s->receivables_aging_total()), to_cents(s->booked_dues_total()));
    if (GetParam().proforma == 0) {
        // By invoice, the Dues register is all in the books.
        EXPECT_EQ(to_cents(s->bill_wise().total), to_cents(s->dues_totals().owed));
        EXPECT_EQ(to_cents(s->receivables_aging_total()), to_cents(s->dues_totals().owed));
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, BillWiseBasisTest,
                         ::testing::Values(Basis{"accrual", 24, 0}, Basis{"proforma", 0, 24}, Basis{"mix", 12, 12}),
                         [](const ::testing::TestParamInfo<Basis>& p) { return std::string(p.param.name); });

// A member pays all he owes: this month's demand and last month's late fee.
TEST_F(BillSettlementTest, ALumpSumThatPaysALateFeeSettlesItInsteadOfBookingAnAdvance)
{
    const std::unique_ptr<GrownSociety> s = grow(2, 2);
    const QString period = auto_billing::add_months(s->last_period, 1);
    const AutoBillingService svc = s->billing();
    ASSERT_EQ(svc.acting_for(s->treasurer).run_period(period, make_voucher_poster(CompanySession::through(s->engine())))
                  .status,
              auto_billing::RUN_OK);
    const QString cutoff = svc.dues().late_fee_cutoff_date(period);
    svc.acting_for(s->treasurer).dues().run_late_fees(period, make_late_fee_voucher_poster(CompanySession::through(s->engine())), std::nullopt, QDate::fromString(cutoff, Qt::ISODate).addDays(1));
    const GrownSociety::Flat& f = s->flats[1];
    const double owed = s->dues_of(f.id);
    const double late_fee = count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_late_fees WHERE flat_id = ? AND period = ?"),
                                  {f.id, period}) *
                            GrownSociety::LATE_FEE;
    ASSERT_GT(late_fee, 0);
    const qint64 advances_before =
        count(*s, QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE narration = 'Advance on account'"));

    const FifoResult paid = svc.acting_for(s->treasurer).dues().apply_payment_fifo(f.id, owed, QDate::fromString(cutoff, Qt::ISODate).addDays(3)
                                                                   .toString(Qt::ISODate),
                                                   s->bank);
    EXPECT_EQ(to_cents(paid.on_account), 0);
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE narration = 'Advance on account'")),
              advances_before);
    EXPECT_EQ(to_cents(s->dues_of(f.id)), 0);
    EXPECT_TRUE(s->open_bills_of(f.id).isEmpty());
    expect_bill_wise_agrees(*s);
}

// The cheque bounced: the receipt is cancelled from the Day Book (the
// engine's cancel), and what it paid comes off the demand it paid.
TEST_F(BillSettlementTest, ACancelledReceiptReopensItsBillAndTakesItsAmountOffItsDemand)
{
    const std::unique_ptr<GrownSociety> s = grow(2, 2);
    const QString period = auto_billing::add_months(s->last_period, 1);
    const AutoBillingService svc = s->billing();
    svc.acting_for(s->treasurer).run_period(period, {});
    const GrownSociety::Flat& full = s->flats[2];
    const GrownSociety::Flat& part = s->flats[3];
    const auto demand_of = [&](qint64 flat) {
        return count(*s, QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND doc_type = 'PROFORMA' "
                                        "ORDER BY id DESC LIMIT 1"),
                     {flat});
    };
    const qint64 d_full = demand_of(full.id);
    const qint64 d_part = demand_of(part.id);
    const double owed_full = s->dues_of(full.id);
    const double owed_part = s->dues_of(part.id);
    const QString day = period + QStringLiteral("-05");
    const PaymentResult paid =
        svc.acting_for(s->treasurer).dues().record_payment(d_full, demand(*s, d_full).outstanding(), day, s->bank, QStringLiteral("CHQ-1"));
    ASSERT_TRUE(paid.converted);
    const PaymentResult half = svc.acting_for(s->treasurer).dues().record_payment(d_part, std::floor(demand(*s, d_part).outstanding() / 2), day,
                                                  s->bank);
    ASSERT_FALSE(half.converted);

    s->engine().cancel_voucher(paid.receipt_voucher_id, QStringLiteral("Cheque bounced"));
    s->engine().cancel_voucher(half.receipt_voucher_id, QStringLiteral("Cheque bounced"));

    const InvoiceRecord after_full = demand(*s, d_full);
    EXPECT_EQ(after_full.lifecycle, QStringLiteral("CONVERTED")) << "its tax invoice stays issued";
    EXPECT_EQ(to_cents(after_full.paid_amount), 0);
    EXPECT_EQ(to_cents(demand(*s, d_part).paid_amount), 0);
    EXPECT_EQ(to_cents(s->dues_of(full.id)), to_cents(owed_full));
    EXPECT_EQ(to_cents(s->dues_of(part.id)), to_cents(owed_part));
    // The Dues register lists the demand the flat owes again.
    bool listed = false;
    for (const DuesRegisterRow& row : BillingReports(s->billing().session()).dues_register().rows)
        if (row.id == d_full)
            listed = to_cents(row.outstanding) == to_cents(after_full.payable());
    EXPECT_TRUE(listed);
    expect_bill_wise_agrees(*s);

    // Paid again from the register: it settles the tax invoice that stayed.
    svc.acting_for(s->treasurer).dues().record_payment(d_full, after_full.payable(), period + QStringLiteral("-09"), s->bank);
    EXPECT_EQ(to_cents(demand(*s, d_full).paid_amount), to_cents(after_full.payable()));
    EXPECT_EQ(to_cents(s->dues_of(full.id)), to_cents(owed_full - after_full.payable()));
    expect_bill_wise_agrees(*s);
}

// What a flat's bills may take of its money: its unsettled credits less
// what its unbooked demands (open, disputed, written off) hold of each, as
// the register reads it from every demand of the flat and every payment of
// each. Checked on grown books, after part payments, a written-off demand and
// a cancelled receipt, and after a billing run whose failed flat was rolled
// back.
TEST_F(BillSettlementTest, AFlatsFreeCreditIsWhatItsDemandsDoNotHoldOfItsCredits)
{
    const std::unique_ptr<GrownSociety> s = grow(2, 3);
    using Credits = CreditCents;
    const auto from_register = [&](qint64 ledger) {
        QHash<qint64, double> held;
        for (const Row& r : s->db.execute(QStringLiteral("SELECT r.voucher_id, SUM(r.amount) FROM rwa_flats f "
                                                         "JOIN rwa_invoices i ON i.flat_id = f.id "
                                                         "JOIN rwa_demand_receipts r ON r.invoice_id = i.id "
                                                         "WHERE f.company_id = ? AND f.ledger_id = ? "
                                                         "AND i.lifecycle IN ('RAISED', 'DISPUTED', 'WRITTEN_OFF') "
                                                         "GROUP BY r.voucher_id"),
                                          {s->company_id, ledger})
                                  .rows())
            held.insert(r[0].toLongLong(), round2(r[1].toDouble()));
        Credits out;
        for (const PartyCredit& c : BillWiseEngine(s->db, s->company_id).unsettled_credits(ledger))
            if (const qint64 left = to_cents(round2(c.amount - held.value(c.voucher_id))); left > 0)
                out.append({c.voucher_id, left});
        return out;
    };
    // Returns how many flats have a credit that a demand holds whole.
    const auto same = [&](const char* step) {
        int held_whole = 0;
        for (const GrownSociety::Flat& f : s->flats) {
            const Credits free = credit_cents(DuesSettlement(s->db, s->company_id).free_credits(f.ledger_id));
            EXPECT_EQ(free, from_register(f.ledger_id)) << step << ", flat " << qPrintable(f.no);
            const int credits = int(BillWiseEngine(s->db, s->company_id).unsettled_credits(f.ledger_id).size());
            held_whole += credits > free.size() ? 1 : 0;
        }
        return held_whole;
    };
    EXPECT_GT(same("grown"), 0) << "the books hold demands' part payments";

    const QString period = auto_billing::add_months(s->last_period, 1);
    const AutoBillingService svc = s->billing();
    svc.acting_for(s->treasurer).run_period(period, {});
    const auto demand_of = [&](const GrownSociety::Flat& f) {
        return count(*s, QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND doc_type = 'PROFORMA' "
                                        "ORDER BY id DESC LIMIT 1"),
                     {f.id});
    };
    const QString day = period + QStringLiteral("-05");
    const qint64 written_off = demand_of(s->flats[1]);
    svc.acting_for(s->treasurer).dues().record_payment(written_off, std::floor(demand(*s, written_off).outstanding() / 3), day, s->bank);
    svc.acting_for(s->treasurer).dues().write_off(written_off, QStringLiteral("Left the society"));
    const qint64 part = demand_of(s->flats[2]);
    svc.acting_for(s->treasurer).dues().record_payment(part, std::floor(demand(*s, part).outstanding() / 2), day, s->bank);
    const qint64 bounced = demand_of(s->flats[3]);
    const PaymentResult paid =
        svc.acting_for(s->treasurer).dues().record_payment(bounced, std::floor(demand(*s, bounced).outstanding() / 2), day, s->bank);
    s->engine().cancel_voucher(paid.receipt_voucher_id, QStringLiteral("Cheque bounced"));
    same("paid, written off and cancelled");

    // The next month billed by tax invoice, each flat's advance settling its
    // bill; one flat fails after its voucher and is rolled back whole.
    const GrownSociety::Flat& failing = s->flats[2];
    const VoucherPoster real = make_voucher_poster(CompanySession::through(s->engine()));
    const VoucherPoster flaky = [&](const FlatListRow& f, double amount, const QString& narration,
                                    const QString& p, const QString& date) {
        const qint64 id = real(f, amount, narration, p, date);
        if (f.id == failing.id)
            throw UserError(QStringLiteral("printer on fire"));
        return id;
    };
    RunOptions accrual;
    accrual.basis_override = auto_billing::BASIS_ACCRUAL;
    const Credits failing_before = from_register(failing.ledger_id);
    const RunSummary run = svc.acting_for(s->treasurer).run_period(auto_billing::add_months(period, 1), flaky, accrual);
    EXPECT_EQ(run.invoices_created, int(s->flats.size()) - 1);
    same("billed");
    EXPECT_EQ(from_register(failing.ledger_id), failing_before) << "the failed flat's settlement went with it";
    expect_bill_wise_agrees(*s);
}

// The credit a flat has left to settle its bills is kept as receipts,
// settlements and cancels are written; flat by flat it must be what the
// register's lines and allocations leave, after every road the society's
// money takes: payments in full, in part and in a lump, a written-off
// demand, a bounced cheque, late fees, and billing runs that settle
// advances, one of them with a flat rolled back.
TEST_F(BillSettlementTest, AFlatsKeptCreditIsWhatItsLinesAndAllocationsLeave)
{
    const std::unique_ptr<GrownSociety> s = grow(3, 3);
    using Credits = CreditCents;
    const auto from_register = [&](qint64 ledger) {
        return credit_cents(credits_from_lines(s->db, s->company_id, ledger, 1));
    };
    // Returns how many flats have a credit left.
    const auto same = [&](const char* step) {
        int with_credit = 0;
        for (const GrownSociety::Flat& f : s->flats) {
            const Credits kept = credit_cents(BillWiseEngine(s->db, s->company_id).unsettled_credits(f.ledger_id));
            EXPECT_EQ(kept, from_register(f.ledger_id)) << step << ", flat " << qPrintable(f.no);
            with_credit += kept.isEmpty() ? 0 : 1;
        }
        return with_credit;
    };
    EXPECT_GT(same("grown"), 0) << "the books hold advances and part payments";

    const AutoBillingService svc = s->billing();
    const VoucherPoster real = make_voucher_poster(CompanySession::through(s->engine()));
    const QString period = auto_billing::add_months(s->last_period, 1);
    svc.acting_for(s->treasurer).run_period(period, {});
    same("demands raised");
    const auto demand_of = [&](const GrownSociety::Flat& f) {
        return count(*s, QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND doc_type = 'PROFORMA' "
                                        "ORDER BY id DESC LIMIT 1"),
                     {f.id});
    };
    const QString day = period + QStringLiteral("-05");
    svc.acting_for(s->treasurer).dues().record_payment(demand_of(s->flats[0]), demand(*s, demand_of(s->flats[0])).outstanding(), day, s->bank);
    svc.acting_for(s->treasurer).dues().record_payment(demand_of(s->flats[1]), std::floor(demand(*s, demand_of(s->flats[1])).outstanding() / 3), day,
                       s->bank);
    svc.acting_for(s->treasurer).dues().apply_payment_fifo(s->flats[4].id, s->dues_of(s->flats[4].id) + 2500, day, s->bank);
    same("paid in full, in part and in a lump");
    const qint64 written_off = demand_of(s->flats[1]);
    svc.acting_for(s->treasurer).dues().write_off(written_off, QStringLiteral("Left the society"));
    same("written off");
    const PaymentResult bounced = svc.acting_for(s->treasurer).dues().record_payment(
        demand_of(s->flats[3]), std::floor(demand(*s, demand_of(s->flats[3])).outstanding() / 2), day, s->bank);
    s->engine().cancel_voucher(bounced.receipt_voucher_id, QStringLiteral("Cheque bounced"));
    same("cancelled");
    const QString cutoff = svc.dues().late_fee_cutoff_date(period);
    svc.acting_for(s->treasurer).dues().run_late_fees(period, make_late_fee_voucher_poster(CompanySession::through(s->engine())), std::nullopt, QDate::fromString(cutoff, Qt::ISODate).addDays(1));
    same("late fees");

    // Billed by tax invoice, each flat's advance settling its bill; one
    // flat fails after its voucher and is rolled back whole.
    const GrownSociety::Flat& failing = s->flats[4];
    const VoucherPoster flaky = [&](const FlatListRow& f, double amount, const QString& narration, const QString& p,
                                    const QString& date) {
        const qint64 id = real(f, amount, narration, p, date);
        if (f.id == failing.id)
            throw UserError(QStringLiteral("printer on fire"));
        return id;
    };
    RunOptions accrual;
    accrual.basis_override = auto_billing::BASIS_ACCRUAL;
    const Credits failing_before = from_register(failing.ledger_id);
    ASSERT_FALSE(failing_before.isEmpty()) << "the failing flat paid ahead";
    const RunSummary run = svc.acting_for(s->treasurer).run_period(auto_billing::add_months(period, 1), flaky, accrual);
    EXPECT_EQ(run.invoices_created, int(s->flats.size()) - 1);
    same("billed, one flat rolled back");
    EXPECT_EQ(from_register(failing.ledger_id), failing_before);
}

// Books of the previous version: the same growth, with the rows it wrote
// and nothing more (no allocation, no bill for a late fee, no record of
// which receipt paid which demand).
TEST_F(BillSettlementTest, PastReceiptsOfOldBooksAreSetAgainstTheBillsOnce)
{
    const std::unique_ptr<GrownSociety> s = grow(12, 12);
    const double owed = s->dues_totals().owed;
    const double booked = s->booked_dues_total();
    s->forget_settlements();
    ASSERT_NE(to_cents(s->bill_wise().total), to_cents(booked));

    const DuesSettlement::PastSettlement done = DuesSettlement(s->db, s->company_id).settle_past_receipts_once();
    EXPECT_TRUE(done.ran);
    EXPECT_GT(done.receipts, 0);
    EXPECT_EQ(to_cents(done.open_amount), to_cents(booked));
    EXPECT_EQ(to_cents(s->dues_totals().owed), to_cents(owed));
    expect_bill_wise_agrees(*s);
    // A flat that never paid in full keeps bills open.
    EXPECT_FALSE(s->open_bills_of(s->flats[0].id).isEmpty());
    // Logged in the society's audit log.
    AuditFilter filter;
    filter.action_substr = QStringLiteral("settle_past_receipts");
    ASSERT_EQ(AuditLogService(test_session(s->db, s->company_id)).list(filter).size(), 1);
    EXPECT_TRUE(AuditLogService(test_session(s->db, s->company_id)).list(filter).first().summary.contains(QString::number(done.receipts)));

    // Once only.
    const qint64 allocations = count(*s, QStringLiteral("SELECT COUNT(*) FROM bill_allocations"));
    EXPECT_FALSE(DuesSettlement(s->db, s->company_id).settle_past_receipts_once().ran);
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(*) FROM bill_allocations")), allocations);
}

// Cancelling or editing one flat's bill or receipt reads that voucher's own
// bills, settlements and flats; the bill a flat's late fee follows and an
// invoice's own bill are found among the flat's own, not among every bill,
// settlement and flat of the society: the work stays the same when the
// society has ten times the flats.
TEST_F(BillSettlementTest, OneFlatsCancelEditLateFeeOrInvoiceCostsNoMoreInASocietyTenTimesTheSize)
{
    struct Costs {
        qint64 cancel_bill = 0;
        qint64 edit_bill = 0;
        qint64 edit_receipt = 0;
        qint64 cancel_receipt = 0;
        qint64 late_fee_tax = 0;
        qint64 invoice = 0;
    };
    const auto costs_in = [&](int flats, const QString& file) {
        GrownSocietyOptions o;
        o.flats = flats;
        o.accrual_months = 4;
        o.proforma_months = 0;
        o.late_fees = false;
        const std::unique_ptr<GrownSociety> s = GrownSociety::grow(Database::at_path(env.path(file)), o);
        VoucherEngine& engine = s->engine();
        // A bill still owed, and a flat that paid at least twice against its bills.
        const auto id_of = [&](const char* sql, const QVariantList& params) {
            const qint64 id = count(*s, QString::fromLatin1(sql), params);
            EXPECT_GT(id, 0) << sql;
            return id;
        };
        const qint64 open_bill = id_of("SELECT voucher_id FROM bill_references WHERE company_id = ? AND "
                                       "pending_amount > 0 AND voucher_id IS NOT NULL ORDER BY id DESC LIMIT 1",
                                       {s->company_id});
        const qint64 payer = id_of("SELECT ledger_id FROM bill_allocations WHERE company_id = ? AND bill_ref_id IS "
                                   "NOT NULL GROUP BY ledger_id HAVING COUNT(DISTINCT voucher_id) > 1 ORDER BY "
                                   "ledger_id LIMIT 1",
                                   {s->company_id});
        const qint64 settled_bill = id_of("SELECT b.voucher_id FROM bill_references b JOIN bill_allocations a ON "
                                          "a.bill_ref_id = b.id WHERE b.company_id = ? AND b.ledger_id = ? AND "
                                          "b.voucher_id IS NOT NULL ORDER BY b.id LIMIT 1",
                                          {s->company_id, payer});
        const qint64 receipt = id_of("SELECT voucher_id FROM bill_allocations WHERE company_id = ? AND ledger_id = ? "
                                     "AND bill_ref_id IS NOT NULL ORDER BY id LIMIT 1",
                                     {s->company_id, payer});
        const qint64 other_receipt = id_of("SELECT voucher_id FROM bill_allocations WHERE company_id = ? AND "
                                           "ledger_id = ? AND bill_ref_id IS NOT NULL ORDER BY id DESC LIMIT 1",
                                           {s->company_id, payer});
        EXPECT_NE(open_bill, settled_bill);
        EXPECT_NE(receipt, other_receipt);
        const auto edited = [&](qint64 id) {
            const std::optional<VoucherForEdit> read = engine.voucher_for_edit(id);
            VoucherDraft d;
            d.voucher_type = read->voucher.voucher_type;
            d.voucher_date = read->voucher.voucher_date;
            d.narration = read->voucher.narration + QStringLiteral(" (corrected)");
            d.reference = read->voucher.reference;
            for (const VoucherForEdit::Line& l : read->lines)
                d.lines << l.line;
            return d;
        };
        const auto steps_of = [&](const std::function<void()>& step) {
            const VmSteps counted(s->db);
            step();
            return counted.steps();
        };
        Costs c;
        c.cancel_bill = steps_of([&] { engine.cancel_voucher(open_bill, QStringLiteral("raised in error")); });
        const VoucherDraft bill = edited(settled_bill);
        c.edit_bill = steps_of([&] { engine.update_voucher(settled_bill, bill); });
        const VoucherDraft paid = edited(receipt);
        c.edit_receipt = steps_of([&] { engine.update_voucher(receipt, paid); });
        c.cancel_receipt = steps_of([&] { engine.cancel_voucher(other_receipt, QStringLiteral("cheque bounced")); });
        // The bill a late fee follows for its tax: the flat's newest one.
        const AutoBillingService billing = s->billing();
        const BillingSchedule schedule = billing.get_schedule();
        EXPECT_GT(schedule.gst_rate, 0.0);
        c.late_fee_tax =
            steps_of([&] { EXPECT_TRUE(billing.dues().late_fee_tax(schedule, s->flats[1].id, s->end_date(), GrownSociety::LATE_FEE).supply); });
        // A billed invoice made ready to show or send, paid or not by its bill.
        const InvoiceDeliveryService delivery(CompanySession(s->db, s->company_id));
        const QVector<InvoiceDocument> docs = delivery.documents(
            {id_of("SELECT id FROM rwa_invoices WHERE company_id = ? AND voucher_id = ?", {s->company_id, settled_bill})});
        EXPECT_EQ(docs.size(), 1);
        if (!docs.isEmpty())
            c.invoice = steps_of([&] { delivery.context_for(docs[0]); });
        return c;
    };
    const Costs small = costs_in(6, QStringLiteral("six.db"));
    const Costs large = costs_in(60, QStringLiteral("sixty.db"));
    // Deeper indexes may cost a few steps more; a pass over every bill, every
    // settlement or every flat of the larger society cost a fifth to one and
    // a half times more.
    const auto expect_alike = [](qint64 in_small, qint64 in_large, const char* what) {
        EXPECT_GT(in_small, 0) << what;
        EXPECT_LT(in_large, in_small * 11 / 10) << what << ": " << in_small << " steps in 6 flats, " << in_large
                                              << " in 60";
    };
    expect_alike(small.cancel_bill, large.cancel_bill, "cancelling a bill");
    expect_alike(small.edit_bill, large.edit_bill, "editing a bill");
    expect_alike(small.edit_receipt, large.edit_receipt, "editing a receipt");
    expect_alike(small.cancel_receipt, large.cancel_receipt, "cancelling a receipt");
    expect_alike(small.late_fee_tax, large.late_fee_tax, "the bill a late fee follows");
    expect_alike(small.invoice, large.invoice, "an invoice made ready to send");
}

} // namespace
