// DuesService: dues figures, payments against demands and their
// conversion into booked tax invoices.

#include "app/services/dues/dues_service.h"

#include "app/models/rwa_schema.h"
#include "app/services/billing/billing_common.h"
#include "app/services/billing/member_month.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/register/flat_dues.h"
#include "app/services/users/audit.h"
#include "core/books/bill_wise.h"
#include "core/books/voucher_followers.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/voucher_validator.h"

#include <algorithm>
#include <tuple>

using namespace billing_detail;
using namespace auto_billing;

namespace {

// Only the ledger: a payment needs nothing else of the flat's record.
qint64 companion_ledger_of(const DuesService& svc, const InvoiceRecord& d)
{
    const auto r = svc.db().execute(QStringLiteral("SELECT ledger_id FROM rwa_flats WHERE id = ? AND company_id = ?"),
                                  {d.flat_id, svc.company_id()})
                       .fetchone();
    // A flat that is not found and a flat without a ledger both come out as 0 here, and both are
    // refused, so callers can post to the returned id without testing it.
    const qint64 ledger = r && !(*r)[0].isNull() ? (*r)[0].toLongLong() : 0;
    if (ledger == 0)
        throw UserError(QStringLiteral("flat has no companion ledger"));
    return ledger;
}

// The rate a demand's payable carries: none for one raised GST-free under
// the housing-society exemption, else the schedule's.
double demand_gst_rate(const DuesService& svc, const InvoiceRecord& d)
{
    // The schedule's rate is read at the time of conversion, not as it stood when the demand was
    // raised; conversion_sales therefore compares the resulting tax with the payable before it
    // trusts the demand's own base.
    return d.gst_exempt ? 0.0 : svc.runs().schedule_gst_rate();
}

// The sales voucher of `base` at `rate`, and the sum of its tax lines.
VoucherDraft conversion_draft(VoucherEngine& engine, const QString& date, qint64 party, qint64 income, double base,
                              double rate, const QString& narration, const QString& reference, double* tax_out)
{
    VoucherDraft d = engine.build_sales(date, party, income, base, rate, narration, reference);
    double tax = 0.0;
    for (const VoucherLine& l : d.lines)
        if (l.is_tax_line)
            tax += l.cr_amount;
    *tax_out = round2(tax);
    return d;
}

// The tax invoice of a payable that already includes GST at `rate`. While
// the demand still asks its own base and the tax lines the posting core
// writes for it, those are booked as they stand; otherwise (the payable was
// reduced, or the rate changed since) the base is worked back from the
// payable, base = payable / (1 + rate), GST = payable - base, and the last
// tax line takes the rounding difference. Either way the flat is debited
// exactly the payable. A demand raised under the housing-society exemption
// becomes an exempt supply of the payable.
VoucherDraft conversion_sales(VoucherEngine& engine, const InvoiceRecord& demand, const QString& date, qint64 party,
                              qint64 income, double payable, double rate, const QString& narration,
                              const QString& reference, double* gst_out)
{
    if (demand.gst_exempt) {
        *gst_out = 0.0;
        return engine.build_exempt_sales(date, party, income, payable, narration, reference);
    }
    // First try: the demand's amount as the base. With an amount of 1000, a payable of 1180 and 18
    // percent, tax lines summing to 180 match the payable and the draft is kept. If a waiver has
    // brought the payable down to 1100, 1180 no longer matches and the base is worked back below.
    double base = round2(demand.amount);
    double tax = 0.0;
    VoucherDraft d;
    bool own = false;
    if (rate != 0.0 && to_cents(base) > 0) {
        d = conversion_draft(engine, date, party, income, base, rate, narration, reference, &tax);
        // Compared in whole paise, as two doubles that print the same may still differ in their
        // last bits.
        own = to_cents(round2(base + tax)) == to_cents(payable);
    }
    if (!own) {
        // At a rate of 0 the whole payable becomes the base and the GST comes out as 0. Otherwise
        // a payable of 100 at 18 percent gives a base of 84.75 and GST of 15.25.
        base = rate != 0.0 ? round2(payable / (1.0 + rate / 100.0)) : payable;
        d = conversion_draft(engine, date, party, income, base, rate, narration, reference, &tax);
    }
    const double gst = round2(payable - base);
    int last_tax = -1;
    for (int i = 0; i < d.lines.size(); ++i)
        if (d.lines[i].is_tax_line)
            last_tax = i;
    // Tax lines are rounded one by one, so their sum can miss the GST by a paisa. For GST of 15.25
    // written as two lines of 7.63, the sum is 15.26 and the last line becomes 7.62. Without a tax
    // line there is nothing to correct.
    if (last_tax >= 0)
        d.lines[last_tax].cr_amount = round2(d.lines[last_tax].cr_amount + round2(gst - tax));
    // The engine's debit was the base plus its own rounded tax, 100.01 in that case. It has to
    // follow the corrected tax line, or the voucher would no longer balance and the flat would owe
    // a paisa more than the demand asked.
    for (VoucherLine& l : d.lines)
        if (l.ledger_id == party && l.dr_amount > 0)
            l.dr_amount = payable;
    *gst_out = gst;
    return d;
}

// Stores the sales voucher's id on the demand, which is how dues_oldest_first and booked_and_owed
// later find the tax invoice. It tests no lifecycle itself: the callers must have made sure that
// the demand was not converted before.
void mark_converted(Transaction& tx, const DuesService& svc, qint64 invoice_id, const QString& tax_no,
                    double gst, double paid, qint64 sales_voucher_id, const QString& date)
{
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET lifecycle = 'CONVERTED', tax_invoice_number = ?, gst_amount = ?, "
                              "paid_amount = ?, voucher_id = ?, converted_at = ? WHERE id = ? AND company_id = ?"),
               {tax_no, gst, paid, sales_voucher_id, date, invoice_id, svc.company_id()});
}

// Checks a draft before it is posted and writes nothing. No result is looked at, so a refusal
// reaches the caller only as an exception, which also rolls back the caller's transaction.
void prevalidate(VoucherEngine& engine, const VoucherDraft& draft)
{
    engine.validator.validate(draft);
    engine.check_period_lock(draft.voucher_date);
}

// While a payment of this service books its receipt on this thread: the
// payment settles the receipt itself, the rule for receipts of other roads
// leaves it alone.
thread_local int g_own_receipts = 0;

// Marks a scope in which this thread posts a receipt that is already being settled. The destructor
// lowers the count even when the post throws; a count left raised would make settle_receipt and
// resettle_receipt skip every later receipt on this thread. Copying is barred because a copy would
// lower the count without having raised it.
class OwnReceipt {
public:
    OwnReceipt() { ++g_own_receipts; }
    ~OwnReceipt() { --g_own_receipts; }
    OwnReceipt(const OwnReceipt&) = delete;
    OwnReceipt& operator=(const OwnReceipt&) = delete;
};

// One thing a flat owes: a demand (open, or converted and still owed) or
// another open bill of its ledger.
struct Due {
    // Compared as text when sorting, which gives date order for year-first dates.
    QString date;
    // When set, the due is paid through this demand and `bill` stays empty; when not set, `bill`
    // is the thing owed.
    std::optional<InvoiceRecord> demand;
    OpenBill bill;
};

// What the flat owes, oldest first: its open demands (disputed ones wait),
// tax invoices still owed, and its other open bills (months billed by
// invoice, late fees). A tax invoice is paid through its demand.
QVector<Due> dues_oldest_first(const DuesService& svc, qint64 flat_id, qint64 ledger)
{
    QVector<Due> dues;
    QSet<qint64> tax_invoices;
    for (const Row& r :
         svc.db().execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                       "AND doc_type = 'PROFORMA' AND lifecycle IN ('RAISED', 'CONVERTED') "
                                       "ORDER BY invoice_date, id"),
                        {svc.company_id(), flat_id})
             .rows()) {
        const InvoiceRecord d = InvoiceRecord::from_row(r);
        // Noted before the test for an outstanding amount, so the bill of every listed tax invoice
        // is kept out of the second loop, including that of one whose demand is fully paid.
        // Otherwise the same debt could appear once as a demand and again as a bill.
        if (d.voucher_id)
            tax_invoices.insert(*d.voucher_id);
        // A converted demand without a voucher id has no tax invoice to pay, so it is passed over
        // even if its figures show something outstanding.
        if (to_cents(d.outstanding()) > 0 && (d.is_open() || d.voucher_id))
            dues << Due{d.invoice_date, d, {}};
    }
    for (const OpenBill& b : BillWiseEngine(svc.db(), svc.company_id()).open_bills(ledger))
        if (to_cents(b.pending_amount) > 0 && !(b.voucher_id && tax_invoices.contains(*b.voucher_id)))
            dues << Due{b.bill_date, std::nullopt, b};
    // Being stable, the sort keeps demands ahead of other bills of the same date, and demands of
    // one date in id order.
    std::stable_sort(dues.begin(), dues.end(), [](const Due& a, const Due& b) { return a.date < b.date; });
    return dues;
}

// A converted demand whose tax invoice is owed again (its receipt was cancelled).
bool booked_and_owed(const InvoiceRecord& d)
{
    return d.lifecycle.toUpper() == QLatin1String("CONVERTED") && d.voucher_id && to_cents(d.outstanding()) > 0;
}

// The company's flat whose ledger this is; 0 for any other ledger.
qint64 flat_of_ledger(const DuesService& svc, qint64 ledger_id)
{
    // If two flats share a ledger, the one with the lowest id is taken, so the answer does not
    // vary between calls.
    return svc.db().execute(QStringLiteral("SELECT id FROM rwa_flats WHERE company_id = ? AND ledger_id = ? "
                                         "ORDER BY id LIMIT 1"),
                          {svc.company_id(), ledger_id})
        .scalar()
        .toLongLong();
}

// The ledgers a voucher's lines credit, each once, in line order.
QVector<qint64> credited_ledgers(const VoucherDraft& draft)
{
    QVector<qint64> out;
    for (const VoucherLine& l : draft.lines)
        if (to_cents(l.cr_amount) > 0 && !out.contains(l.ledger_id))
            out << l.ledger_id;
    return out;
}


// The demand as its audit entries record it.
AuditSnapshot snapshot_of(const InvoiceRecord& d)
{
    AuditSnapshot s{{QStringLiteral("demand_id"), d.id},
                    {QStringLiteral("pi_number"), d.invoice_number},
                    {QStringLiteral("lifecycle"), d.lifecycle},
                    {QStringLiteral("amount"), round2(d.amount)},
                    {QStringLiteral("payable"), d.payable()},
                    {QStringLiteral("paid"), round2(d.paid_amount)},
                    {QStringLiteral("outstanding"), d.outstanding()}};
    if (!d.tax_invoice_number.isEmpty())
        s << qMakePair(QStringLiteral("tax_invoice_number"), QVariant(d.tax_invoice_number));
    return s;
}

} // namespace

// -------------------------------------------------------------- dues figures

double DuesService::flat_ledger_net(qint64 ledger_id, const QString& as_of_date) const
{
    // The date and cancellation tests stand in the join, not in WHERE, so a ledger without any
    // matching voucher still returns its opening balance. Lines of later or cancelled vouchers
    // then remain in the result with a null v.id, and the CASE keeps them out of the sums.
    const auto r = db_.execute(QStringLiteral("SELECT l.opening_balance, l.opening_type, "
                                             "SUM(CASE WHEN v.id IS NOT NULL THEN vl.dr_amount END), "
                                             "SUM(CASE WHEN v.id IS NOT NULL THEN vl.cr_amount END) "
                                             "FROM ledgers l LEFT JOIN voucher_lines vl ON vl.ledger_id = l.id "
                                             "LEFT JOIN vouchers v ON v.id = vl.voucher_id AND v.voucher_date <= ? "
                                             "AND v.is_cancelled = 0 "
                                             "WHERE l.id = ? AND l.company_id = ? GROUP BY l.id"),
                              {as_of_date, ledger_id, company_id_})
                       .fetchone();
    if (!r)
        return 0.0;
    const double opening = (*r)[0].toDouble();
    const QString type = (*r)[1].isNull() ? QStringLiteral("Dr") : (*r)[1].toString();
    const double signed_opening = type == QLatin1String("Dr") ? opening : -opening;
    // Positive means the flat owes, negative means it is in credit: an opening of 500 Dr with
    // debits of 1000 and credits of 1800 gives -300. Sums over no lines are null and count as 0.
    return round2(signed_opening + (*r)[2].toDouble() - (*r)[3].toDouble());
}

double DuesService::flat_outstanding(const FlatRecord& flat, const QString& as_of_date) const
{
    if (!flat.ledger_id || *flat.ledger_id == 0)
        return 0.0;
    const double net = flat_ledger_net(*flat.ledger_id, as_of_date);
    // A flat in credit owes nothing here; its advance is not reported as a negative due.
    return net > 0 ? round2(net) : 0.0;
}

// Disputed demands are included, since they are still asked. Converted ones are not, because their
// tax invoice is already a debit in the flat's ledger and would be counted twice beside
// flat_outstanding.
double DuesService::flat_demand_outstanding(qint64 flat_id) const
{
    return round2(db_.execute(QStringLiteral("SELECT SUM(COALESCE(settled_amount, amount) - COALESCE(paid_amount, 0)) "
                                            "FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                            "AND doc_type = 'PROFORMA' AND lifecycle IN ('RAISED', 'DISPUTED')"),
                              {company_id_, flat_id})
                      .scalar()
                      .toDouble());
}

// The company is part of the lookup, so an id belonging to another company is simply not found.
// Callers that go on to change the demand call this inside their transaction, so that the state
// they test is the state they update.
InvoiceRecord DuesService::load_demand(qint64 invoice_id) const
{
    const auto r = db_.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ? AND company_id = ?"),
                              {invoice_id, company_id_})
                       .fetchone();
    if (!r)
        throw UserError(QStringLiteral("invoice not found"));
    InvoiceRecord d = InvoiceRecord::from_row(*r);
    if (d.doc_type.toUpper() != QLatin1String("PROFORMA"))
        throw UserError(QStringLiteral("not a proforma demand"));
    return d;
}

QVector<PickListEntry> DuesService::bank_ledgers() const
{
    QVector<PickListEntry> out;
    for (const Row& r : db_.execute(QStringLiteral("SELECT l.id, l.name, l.is_bank, l.is_cash, g.name AS group_name, "
                                                  "g.nature FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                                  "WHERE l.company_id = ? ORDER BY l.name, l.id"),
                                   {company_id_})
                            .rows()) {
        // Filled by hand so that the voucher validator's own rule decides what counts as a bank or
        // cash ledger; a separate rule here could offer ledgers which that one does not recognise.
        VoucherValidator::LedgerInfo info;
        info.found = true;
        info.id = r.integer(u"id");
        info.name = r.text(u"name");
        info.is_bank = r.integer(u"is_bank") != 0;
        info.is_cash = r.integer(u"is_cash") != 0;
        info.group_name = r.text(u"group_name");
        info.nature = r.text(u"nature");
        if (!VoucherValidator::is_bank_cash(info))
            continue;
        out << PickListEntry{info.id, info.name, info.is_cash, info.is_bank, info.group_name, info.nature};
    }
    // The society's own bank accounts first, then cash, then the accounts
    // every new chart is seeded with (its overdraft): members pay into the
    // society's account.
    const auto rank = [](const PickListEntry& e) {
        // Seeded accounts are recognised by name alone, so a renamed one counts as the society's
        // own. A ledger under any other name ranks 0, seeded cash 1 and the remaining seeded
        // accounts 2; within a rank the stable sort keeps the query's name order.
        const bool seeded = std::any_of(AccountTree::DEFAULT_LEDGERS.cbegin(), AccountTree::DEFAULT_LEDGERS.cend(),
                                        [&e](const DefaultLedger& d) { return e.name == QLatin1String(d.name); });
        return seeded ? (e.is_cash ? 1 : 2) : 0;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&rank](const PickListEntry& a, const PickListEntry& b) { return rank(a) < rank(b); });
    return out;
}

// ------------------------------------------------------------------ payments

PaymentResult DuesService::record_payment(qint64 invoice_id, double amount, const QString& receipt_date,
                                          qint64 bank_ledger_id, const QString& reference) const
{
    return pay_demand(invoice_id, amount, receipt_date, bank_ledger_id, reference, true);
}

AuditSnapshot DuesService::demand_snapshot(qint64 demand_id) const
{
    try {
        return snapshot_of(load_demand(demand_id));
    } catch (const UserError&) {
        // A demand that has gone is recorded by its id alone.
        return {{QStringLiteral("demand_id"), demand_id}};
    }
}

void DuesService::audit_payment(const InvoiceRecord& before, const PaymentResult& result, double amount,
                                const QString& receipt_date, qint64 bank_ledger_id) const
{
    // Read back from the database, so this has to run after the payment's updates; called earlier,
    // the entry would show the same figures before and after.
    AuditSnapshot after = demand_snapshot(before.id);
    after << qMakePair(QStringLiteral("payment"), QVariant(amount))
          << qMakePair(QStringLiteral("receipt_date"), QVariant(receipt_date))
          << qMakePair(QStringLiteral("bank_ledger_id"), QVariant(bank_ledger_id))
          << qMakePair(QStringLiteral("receipt_voucher_id"), QVariant(result.receipt_voucher_id));
    const QString flat_no =
        db_.execute(QStringLiteral("SELECT flat_no FROM rwa_flats WHERE id = ?"), {before.flat_id}).scalar().toString();
    // An entry that cannot be written is logged and left out; the payment stands.
    AuditLogService(session_).record(actor_, QStringLiteral("record_demand_payment"), QStringLiteral("demand"),
                                     before.id,
                                     QStringLiteral("%1 (flat %2): payment of %3 on %4")
                                         .arg(before.invoice_number, flat_no, fmt_money(amount), receipt_date),
                                     snapshot_of(before), after);
}

PaymentResult DuesService::pay_demand(qint64 invoice_id, double amount, const QString& receipt_date,
                                      qint64 bank_ledger_id, const QString& reference, bool audited) const
{
    // There are three outcomes. With a payable of 1180 and 500 paid, a payment of 300 only raises
    // paid_amount to 800, while one of 680 also converts the demand into a tax invoice. A demand
    // that is already converted but owed again gets its receipt set against the existing tax
    // invoice.
    require_permission(actor_, edit_permission(), QStringLiteral("record payments"));
    require_amount(amount, QStringLiteral("The payment amount"));
    VoucherEngine& engine = *session().engine;

    Transaction tx(db_);
    const InvoiceRecord d = load_demand(invoice_id);
    // A tax invoice whose receipt was cancelled is still owed, on its bill.
    const bool booked = booked_and_owed(d);
    if (!d.is_open() && !booked)
        throw UserError(QStringLiteral("cannot pay a %1 demand").arg(d.lifecycle));
    const double paying = round2(amount);
    if (paying <= 0)
        throw UserError(QStringLiteral("amount must be positive"));
    const double payable = d.payable();
    const double already = round2(d.paid_amount);
    const double outstanding = round2(payable - already);
    // Overpayment is refused here rather than kept as an advance; apply_payment_fifo is the way in
    // for sums larger than one demand, and it never passes more than the outstanding amount.
    if (paying > outstanding + billing_detail::HALF_PAISA)
        throw UserError(QStringLiteral("amount exceeds the outstanding amount (paying %1, outstanding %2)")
                            .arg(fmt_money(paying), fmt_money(outstanding)));
    const qint64 party = companion_ledger_of(*this, d);
    const QString demand_no = d.invoice_number;
    const double new_paid = round2(already + paying);
    // A booked demand never completes, however much is paid: it already has its tax invoice, and
    // converting again would draw a second number and charge the flat twice.
    const bool completes = !booked && new_paid >= payable - billing_detail::HALF_PAISA;
    const DuesSettlement settlement(db_, company_id_);

    VoucherDraft receipt =
        engine.build_receipt(receipt_date, party, bank_ledger_id, paying, QStringLiteral("Receipt vs ") + demand_no,
                             reference.isEmpty() ? demand_no : reference);
    PaymentResult result;
    if (booked) {
        // Points the receipt at the open bill of the tax invoice. A demand that is not yet
        // converted has no bill to name, so its receipt goes without an allocation until
        // convert_paid_demand settles the new invoice. If no bill is found, the receipt is
        // likewise posted without one.
        if (const qint64 bill = settlement.tax_invoice_bill(*d.voucher_id))
            receipt.allocations = {Allocation{bill, paying, bill_wise::AGAINST}};
        result.paid_booked_invoice = true;
        result.tax_invoice_number = d.tax_invoice_number;
    }
    // Each post checks its voucher; should the tax invoice fail, the receipt
    // goes with the rolled-back transaction.
    {
        // Posting triggers the step set up in follow_receipts, which would spread this same
        // receipt over the flat's dues a second time. The guard covers the post alone and ends
        // with this block.
        const OwnReceipt own;
        const PostedVoucher posted_receipt = engine.post(receipt);
        result.receipt_voucher_id = posted_receipt.voucher_id;
        result.receipt_number = posted_receipt.voucher_number;
    }
    // The link between receipt and demand has to exist before the conversion below, where the
    // demand's payments settle its tax invoice. It is also what lets an edited receipt be taken
    // off its demands again.
    settlement.record_demand_receipt(invoice_id, result.receipt_voucher_id, paying);
    result.paid_amount = new_paid;
    if (!completes) {
        tx.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = ? WHERE id = ? AND company_id = ?"),
                   {new_paid, invoice_id, company_id_});
        if (audited)
            audit_payment(d, result, amount, receipt_date, bank_ledger_id);
        tx.commit();
        result.outstanding = round2(payable - new_paid);
        return result;
    }
    // `d` was loaded before the payment, so its paid_amount is out of date; the new total is
    // passed separately.
    std::tie(result.tax_voucher_id, result.tax_invoice_number) = convert_paid_demand(d, receipt_date, party, new_paid);
    if (audited)
        audit_payment(d, result, amount, receipt_date, bank_ledger_id);
    tx.commit();
    result.converted = true;
    return result;
}

std::pair<qint64, QString> DuesService::convert_paid_demand(const InvoiceRecord& d, const QString& date, qint64 party,
                                                            double paid) const
{
    // Shared by pay_demand and pay_dues_with, and run inside their transaction, so a failed sales
    // post also undoes the receipt's links. It does not check that the demand is open or fully
    // paid: the caller decides that.
    VoucherEngine& engine = *session().engine;
    // A demand's tax invoice is a charge of the demand's month, taxed as the
    // demand asks (member_month.h), not one of its own.
    const member_month::OwnPosting own_rule;
    Transaction tx(db_);
    const qint64 income = ensure_maintenance_income_ledger(db_, *session().tree, company_id_);
    // Drawn before the voucher is built because the voucher's reference carries the number.
    const QString tax_no = runs_.billing.draw_number(BillingService::Series::TaxInvoice);
    const QString narration = d.narration.isEmpty() ? QStringLiteral("Maintenance charges") : d.narration;
    double gst = 0.0;
    // Charged at the payable and not at the sum paid, so a difference within the half-paisa
    // tolerance does not reach the tax invoice.
    const VoucherDraft sales =
        conversion_sales(engine, d, date, party, income, d.payable(), demand_gst_rate(*this, d), narration,
                         QStringLiteral("TAXINV %1 vs %2").arg(tax_no, d.invoice_number), &gst);
    const qint64 sales_voucher = engine.post(sales).voucher_id;
    mark_converted(tx, *this, d.id, tax_no, gst, paid, sales_voucher, date);
    // The demand's payments waited for its tax invoice: they settle it.
    DuesSettlement(db_, company_id_).settle_tax_invoice(d.id, party, sales_voucher, false);
    tx.commit();
    return {sales_voucher, tax_no};
}

PaymentResult DuesService::settle_from_advance(qint64 invoice_id, const QString& settle_date) const
{
    // Converts a demand without a new receipt, using credit the flat already has. With a payable
    // of 1180 and 500 already paid, 680 is needed: an own balance of -700 covers it, while -600 is
    // refused and nothing is posted.
    require_permission(actor_, edit_permission(), QStringLiteral("settle demands"));
    VoucherEngine& engine = *session().engine;
    AccountTree& tree = *session().tree;
    const member_month::OwnPosting own_rule;

    Transaction tx(db_);
    const InvoiceRecord d = load_demand(invoice_id);
    if (!d.is_open())
        throw UserError(QStringLiteral("cannot settle a %1 demand").arg(d.lifecycle));
    const double payable = d.payable();
    const double already = round2(d.paid_amount);
    const double need = round2(payable - already);
    // Part payments are already in the flat's ledger; with nothing left to
    // pay, settling books the tax invoice against them.
    if (need <= 0 && (already <= 0 || payable <= 0))
        throw UserError(QStringLiteral("nothing outstanding on this demand"));
    const qint64 party = companion_ledger_of(*this, d);
    // Part payments in the ledger belong to their demands: this one's pay
    // for it, another open demand's are not this demand's to spend.
    const double own = FlatDuesService(db_, company_id_).for_flat(d.flat_id, settle_date).own_balance;
    // A negative own balance is credit in the flat's favour; a zero or positive one leaves no
    // advance to spend.
    const double available = own < 0 ? round2(-own) : 0.0;
    if (available + billing_detail::HALF_PAISA < need)
        throw UserError(QStringLiteral("Not enough advance in the flat's ledger: available %1, need %2. "
                                       "Use Record payment to bring in the balance instead.")
                            .arg(fmt_money(available), fmt_money(need)));

    const qint64 income = ensure_maintenance_income_ledger(db_, tree, company_id_);
    const QString tax_no = runs_.billing.draw_number(BillingService::Series::TaxInvoice);
    const QString narration = d.narration.isEmpty() ? QStringLiteral("Maintenance charges") : d.narration;
    double gst = 0.0;
    const VoucherDraft sales =
        conversion_sales(engine, d, settle_date, party, income, payable, demand_gst_rate(*this, d), narration,
                         QStringLiteral("TAXINV %1 vs %2 (from advance)").arg(tax_no, d.invoice_number), &gst);
    prevalidate(engine, sales);
    PaymentResult result;
    result.tax_voucher_id = engine.post(sales).voucher_id;
    // The paid amount becomes the full payable, not just the part paid earlier, because the
    // advance has covered the rest.
    mark_converted(tx, *this, invoice_id, tax_no, gst, payable, result.tax_voucher_id, settle_date);
    // The final argument is true here and false in convert_paid_demand: in this case the flat's
    // advance pays as well as the demand's own receipts.
    DuesSettlement(db_, company_id_).settle_tax_invoice(invoice_id, party, result.tax_voucher_id, true);
    tx.commit();
    result.converted = true;
    result.settled_from_advance = true;
    result.tax_invoice_number = tax_no;
    result.paid_amount = payable;
    return result;
}

FifoResult DuesService::apply_payment_fifo(qint64 flat_id, double amount, const QString& receipt_date,
                                           qint64 bank_ledger_id) const
{
    // Walks the dues once, oldest first. Each demand gets a receipt of its own through pay_demand,
    // while other bills and any remainder share one receipt at the end. Paying 2000 against a
    // demand of 1180 and a bill of 500 posts receipts of 1180 and 820, the second with 500 against
    // the bill and 320 on account. One transaction holds it all, so a failure at any due undoes
    // the earlier ones.
    require_permission(actor_, edit_permission(), QStringLiteral("record payments"));
    require_amount(amount, QStringLiteral("The payment amount"));
    double left = round2(amount);
    if (left <= 0)
        throw UserError(QStringLiteral("amount must be positive"));
    VoucherEngine& engine = *session().engine;
    Transaction tx(db_);
    FifoResult out;
    const auto flat = FlatsService(session()).get_flat(flat_id);
    if (!flat || !flat->ledger_id || *flat->ledger_id == 0)
        throw UserError(QStringLiteral("flat has no companion ledger"));
    const qint64 ledger = *flat->ledger_id;

    const QVector<Due> dues = dues_oldest_first(*this, flat_id, ledger);

    QVector<Allocation> against;
    QStringList bills_paid;
    for (const Due& due : std::as_const(dues)) {
        if (left <= billing_detail::HALF_PAISA)
            break;
        if (due.demand) {
            const double pay = round2(std::min(left, due.demand->outstanding()));
            // Capped at the outstanding amount, so pay_demand's overpayment check cannot refuse
            // it. A payment that reaches the full payable converts the demand on the spot.
            const PaymentResult p = pay_demand(due.demand->id, pay, receipt_date, bank_ledger_id);
            left = round2(left - pay);
            // Only invoices created by this payment are listed; a payment on an older tax invoice
            // that was owed again does not set `converted`.
            if (p.converted)
                out.converted_invoices << p.tax_invoice_number;
            continue;
        }
        const double take = round2(std::min(left, due.bill.pending_amount));
        against << Allocation{due.bill.id, take, bill_wise::AGAINST};
        bills_paid << (due.bill.bill_number.isEmpty() ? due.bill.bill_date : due.bill.bill_number);
        left = round2(left - take);
    }
    out.on_account = round2(left);
    out.settled_bills = bills_paid;
    // One receipt for the charges it pays and for what none takes, the
    // flat's advance (settling from the advance spends it later).
    double settled = 0.0;
    for (const Allocation& a : against)
        settled += a.amount;
    const double rest = round2(settled + out.on_account);
    // When demands have taken the whole amount nothing is left to book, and no zero receipt is
    // posted.
    if (rest > billing_detail::HALF_PAISA) {
        const bool advance_only = against.isEmpty();
        const QString narration =
            advance_only ? QStringLiteral("Advance on account")
                         : QStringLiteral("Receipt vs ") + bills_paid.join(QStringLiteral(", "))
                               + (out.on_account > billing_detail::HALF_PAISA ? QStringLiteral(" and advance on account")
                                                                             : QString());
        VoucherDraft receipt = engine.build_receipt(receipt_date, ledger, bank_ledger_id, rest, narration,
                                                    advance_only ? QStringLiteral("ADVANCE") : bills_paid.first());
        // The allocations add up to the receipt's amount: the bills' shares plus the remainder on
        // account.
        receipt.allocations = against;
        // At least one allocation is present whenever this receipt is posted, either a bill or the
        // remainder. That is why settle_receipt leaves it alone although no OwnReceipt guard is
        // held here.
        if (out.on_account > billing_detail::HALF_PAISA)
            receipt.allocations << Allocation{std::nullopt, out.on_account, bill_wise::ON_ACCOUNT};
        prevalidate(engine, receipt);
        engine.post(receipt);
    }
    tx.commit();
    return out;
}

// ------------------------------------------------ receipts of the books' roads

void DuesService::pay_dues_with(qint64 receipt_id, qint64 flat_id, qint64 ledger, const QString& date,
                                const QVector<qint64>& first) const
{
    // Spends only the part of the receipt that is still free on this ledger, so anything already
    // set against a bill is not used twice. A receipt with no free credit returns without touching
    // a demand.
    const DuesSettlement settlement(db_, company_id_);
    double left = 0.0;
    for (const PartyCredit& c : settlement.free_credits(ledger))
        if (c.voucher_id == receipt_id)
            left = c.amount;
    if (to_cents(left) <= 0)
        return;
    QVector<Due> dues = dues_oldest_first(*this, flat_id, ledger);
    const auto rank = [&first](const Due& due) {
        // Demands named in `first` rank by their place in it; everything else ranks after them and
        // keeps its date order through the stable sort. With `first` empty all ranks are 0 and the
        // order stays oldest first.
        const qsizetype at = due.demand ? first.indexOf(due.demand->id) : -1;
        return at < 0 ? first.size() : at;
    };
    std::stable_sort(dues.begin(), dues.end(), [&rank](const Due& a, const Due& b) { return rank(a) < rank(b); });

    BillWiseEngine bills(db_, company_id_);
    // Offers exactly one credit and one bill, so that no other free credit of the flat is drawn
    // into the settlement.
    const auto settle = [&](qint64 bill, double amount) {
        bills.settle_credits(ledger, {PartyCredit{receipt_id, date, amount}}, QVector<qint64>{bill});
    };
    for (const Due& due : std::as_const(dues)) {
        if (to_cents(left) <= 0)
            break;
        if (!due.demand) {
            const double take = round2(std::min(left, due.bill.pending_amount));
            settle(due.bill.id, take);
            left = round2(left - take);
            continue;
        }
        const InvoiceRecord& d = *due.demand;
        const double pay = round2(std::min(left, d.outstanding()));
        const double paid = round2(d.paid_amount + pay);
        // Recorded for booked and open demands alike, and ahead of any conversion, which settles
        // the tax invoice from the demand's payments.
        settlement.record_demand_receipt(d.id, receipt_id, pay);
        if (booked_and_owed(d)) {
            if (const qint64 bill = settlement.tax_invoice_bill(*d.voucher_id))
                settle(bill, pay);
        }
        // `d` is a copy read before these writes, so the test gives the same answer as above. A
        // booked demand, or one still short of its payable, only has paid_amount raised. With a
        // payable of 1000 and 400 paid, 300 more gives 700 and stops there; 600 more converts the
        // demand.
        if (booked_and_owed(d) || paid < d.payable() - billing_detail::HALF_PAISA)
            db_.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = ? WHERE id = ? AND company_id = ?"),
                       {paid, d.id, company_id_});
        else
            convert_paid_demand(d, date, ledger, paid);
        // Whatever is left after the last due is written nowhere: it stays as free credit on the
        // flat's ledger, where it serves as an advance.
        left = round2(left - pay);
    }
}

void DuesService::settle_receipt(qint64 voucher_id, const VoucherDraft& stored) const
{
    // Leaves alone a receipt that names its own allocations, as well as one being posted under an
    // OwnReceipt guard.
    if (g_own_receipts > 0 || stored.voucher_type != voucher_type::RECEIPT || !stored.allocations.isEmpty())
        return;
    // A single receipt may credit several flats; each is settled from its own ledger's credit, and
    // ledgers that belong to no flat are skipped.
    for (const qint64 ledger : credited_ledgers(stored))
        if (const qint64 flat = flat_of_ledger(*this, ledger)) {
            Transaction tx(db_);
            pay_dues_with(voucher_id, flat, ledger, stored.voucher_date, {});
            tx.commit();
        }
}

void DuesService::resettle_receipt(qint64 voucher_id, const VoucherDraft& stored) const
{
    // Takes back everything the receipt had paid, then pays again from the voucher as it now
    // stands. Working out the difference instead would have to cover a changed amount, date and
    // flat separately.
    if (g_own_receipts > 0 || stored.voucher_type != voucher_type::RECEIPT)
        return;
    // What it paid, demand by demand, in the order it paid them.
    const QVector<Row> paid =
        db_.execute(QStringLiteral("SELECT r.invoice_id, r.amount, i.voucher_id, f.ledger_id FROM rwa_demand_receipts r "
                                  "JOIN rwa_invoices i ON i.id = r.invoice_id LEFT JOIN rwa_flats f ON f.id = i.flat_id "
                                  "WHERE r.company_id = ? AND r.voucher_id = ? ORDER BY r.id"),
                   {company_id_, voucher_id})
            .rows();
    const QVector<qint64> credited = credited_ledgers(stored);
    Transaction tx(db_);
    const DuesSettlement settlement(db_, company_id_);
    BillWiseEngine bills(db_, company_id_);
    // As a cancel takes it: off its demands, and off the tax invoices it settled.
    QVector<std::pair<qint64, qint64>> demands; // demand, its flat's ledger
    for (const Row& r : paid) {
        const qint64 demand = r[0].toLongLong();
        // The lifecycle is left as it is, so a converted demand stays CONVERTED and, with its
        // paid_amount lowered, becomes one that is booked and owed again. MAX keeps the figure
        // from going below zero.
        tx.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = MAX(0, ROUND(COALESCE(paid_amount, 0) - ?, 2)) "
                                  "WHERE id = ? AND company_id = ?"),
                   {round2(r[1].toDouble()), demand, company_id_});
        // Only a converted demand has a voucher id, and so a bill from which the settlement must
        // be released.
        if (!r[2].isNull())
            if (const qint64 bill = settlement.tax_invoice_bill(r[2].toLongLong()))
                bills.release_settlement(voucher_id, bill);
        // A receipt can have several rows for one demand; each pair is kept once, at its first
        // place, so the paying order survives.
        if (!demands.contains(std::pair{demand, r[3].toLongLong()}))
            demands.append({demand, r[3].toLongLong()});
    }
    // The old links have to go before pay_dues_with writes new ones, or the next edit would take
    // both sets off the demands.
    tx.execute(QStringLiteral("DELETE FROM rwa_demand_receipts WHERE company_id = ? AND voucher_id = ?"),
               {company_id_, voucher_id});
    // A flat it no longer pays: its free credit meets the bills it reopened.
    QSet<qint64> left_flats;
    for (const auto& [demand, ledger] : std::as_const(demands))
        if (ledger != 0 && !credited.contains(ledger) && !left_flats.contains(ledger)) {
            left_flats.insert(ledger);
            settlement.settle_flat(ledger);
        }
    // As a new receipt would: the demands it paid first, in their order.
    for (const qint64 ledger : credited)
        if (const qint64 flat = flat_of_ledger(*this, ledger)) {
            // Limited to demands of this ledger's flat, since a receipt over several flats has
            // paid demands that this ledger does not owe.
            QVector<qint64> first;
            for (const auto& [demand, of_ledger] : std::as_const(demands))
                if (of_ledger == ledger)
                    first << demand;
            pay_dues_with(voucher_id, flat, ledger, stored.voucher_date, first);
        }
    tx.commit();
}

// Connects receipts posted or edited elsewhere in the books to the dues. Both steps build the
// service from the engine that handled the voucher, so they work on its database and inside its
// session. The own-receipt count is per thread, so the guard holds only because a step runs on the
// thread that posts.
void DuesService::follow_receipts()
{
    voucher_followers::set_post_step(QStringLiteral("society_receipts"),
                                     [](VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored) {
                                         // The voucher type is tested first, so other vouchers
                                         // cost no look at the file, and files that are not a
                                         // society's are left alone.
                                         if (stored.voucher_type == voucher_type::RECEIPT && is_society_file(engine.db))
                                             DuesService(CompanySession::through(engine)).settle_receipt(voucher_id, stored);
                                     });
    voucher_followers::set_edit_step(QStringLiteral("society_receipts"),
                                     [](VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored) {
                                         if (stored.voucher_type == voucher_type::RECEIPT && is_society_file(engine.db))
                                             DuesService(CompanySession::through(engine)).resettle_receipt(voucher_id, stored);
                                     });
}
