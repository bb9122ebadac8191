// DuesService: dues figures, payments against demands and their
// conversion into booked tax invoices.

#include "app/services/dues/dues_service.h"

#include "app/services/billing/billing_common.h"
#include "app/services/billing/member_month.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/register/flat_dues.h"
#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/voucher_validator.h"

#include <algorithm>

using namespace billing_detail;
using namespace auto_billing;

namespace {

// Only the ledger: a payment needs nothing else of the flat's record.
qint64 companion_ledger_of(const DuesService& svc, const InvoiceRecord& d)
{
    const auto r = svc.db.execute(QStringLiteral("SELECT ledger_id FROM rwa_flats WHERE id = ? AND company_id = ?"),
                                  {d.flat_id, svc.company_id})
                       .fetchone();
    const qint64 ledger = r && !(*r)[0].isNull() ? (*r)[0].toLongLong() : 0;
    if (ledger == 0)
        throw UserError(QStringLiteral("flat has no companion ledger"));
    return ledger;
}

// The rate a demand's payable carries: none for one raised GST-free under
// the housing-society exemption, else the schedule's.
double demand_gst_rate(const DuesService& svc, const InvoiceRecord& d)
{
    return d.gst_exempt ? 0.0 : svc.schedule_gst_rate();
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
    double base = round2(demand.amount);
    double tax = 0.0;
    VoucherDraft d;
    bool own = false;
    if (rate != 0.0 && to_cents(base) > 0) {
        d = conversion_draft(engine, date, party, income, base, rate, narration, reference, &tax);
        own = to_cents(round2(base + tax)) == to_cents(payable);
    }
    if (!own) {
        base = rate != 0.0 ? round2(payable / (1.0 + rate / 100.0)) : payable;
        d = conversion_draft(engine, date, party, income, base, rate, narration, reference, &tax);
    }
    const double gst = round2(payable - base);
    int last_tax = -1;
    for (int i = 0; i < d.lines.size(); ++i)
        if (d.lines[i].is_tax_line)
            last_tax = i;
    if (last_tax >= 0)
        d.lines[last_tax].cr_amount = round2(d.lines[last_tax].cr_amount + round2(gst - tax));
    for (VoucherLine& l : d.lines)
        if (l.ledger_id == party && l.dr_amount > 0)
            l.dr_amount = payable;
    *gst_out = gst;
    return d;
}

void mark_converted(Transaction& tx, const DuesService& svc, qint64 invoice_id, const QString& tax_no,
                    double gst, double paid, qint64 sales_voucher_id, const QString& date)
{
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET lifecycle = 'CONVERTED', tax_invoice_number = ?, gst_amount = ?, "
                              "paid_amount = ?, voucher_id = ?, converted_at = ? WHERE id = ? AND company_id = ?"),
               {tax_no, gst, paid, sales_voucher_id, date, invoice_id, svc.company_id});
}

void prevalidate(VoucherEngine& engine, const VoucherDraft& draft)
{
    engine.validator.validate(draft);
    engine.check_period_lock(draft.voucher_date);
}

} // namespace

// -------------------------------------------------------------- dues figures

double DuesService::flat_ledger_net(qint64 ledger_id, const QString& as_of_date) const
{
    const auto r = db.execute(QStringLiteral("SELECT l.opening_balance, l.opening_type, "
                                             "SUM(CASE WHEN v.id IS NOT NULL THEN vl.dr_amount END), "
                                             "SUM(CASE WHEN v.id IS NOT NULL THEN vl.cr_amount END) "
                                             "FROM ledgers l LEFT JOIN voucher_lines vl ON vl.ledger_id = l.id "
                                             "LEFT JOIN vouchers v ON v.id = vl.voucher_id AND v.voucher_date <= ? "
                                             "AND v.is_cancelled = 0 "
                                             "WHERE l.id = ? AND l.company_id = ? GROUP BY l.id"),
                              {as_of_date, ledger_id, company_id})
                       .fetchone();
    if (!r)
        return 0.0;
    const double opening = (*r)[0].toDouble();
    const QString type = (*r)[1].isNull() ? QStringLiteral("Dr") : (*r)[1].toString();
    const double signed_opening = type == QLatin1String("Dr") ? opening : -opening;
    return round2(signed_opening + (*r)[2].toDouble() - (*r)[3].toDouble());
}

double DuesService::flat_outstanding(const FlatRecord& flat, const QString& as_of_date) const
{
    if (!flat.ledger_id || *flat.ledger_id == 0)
        return 0.0;
    const double net = flat_ledger_net(*flat.ledger_id, as_of_date);
    return net > 0 ? round2(net) : 0.0;
}

double DuesService::flat_demand_outstanding(qint64 flat_id) const
{
    return round2(db.execute(QStringLiteral("SELECT SUM(COALESCE(settled_amount, amount) - COALESCE(paid_amount, 0)) "
                                            "FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                            "AND doc_type = 'PROFORMA' AND lifecycle IN ('RAISED', 'DISPUTED')"),
                              {company_id, flat_id})
                      .scalar()
                      .toDouble());
}

InvoiceRecord DuesService::load_demand(qint64 invoice_id) const
{
    const auto r = db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ? AND company_id = ?"),
                              {invoice_id, company_id})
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
    for (const Row& r : db.execute(QStringLiteral("SELECT l.id, l.name, l.is_bank, l.is_cash, g.name AS group_name, "
                                                  "g.nature FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                                  "WHERE l.company_id = ? ORDER BY l.name, l.id"),
                                   {company_id})
                            .rows()) {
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
                                          qint64 bank_ledger_id, const Actor& actor, const QString& reference) const
{
    require_permission(actor, edit_permission(), QStringLiteral("record payments"));
    require_amount(amount, QStringLiteral("The payment amount"));
    VoucherEngine& engine = *session().engine;
    AccountTree& tree = *session().tree;
    // A demand's tax invoice is a charge of the demand's month, taxed as the
    // demand asks (member_month.h), not one of its own.
    const member_month::OwnPosting own_rule;

    Transaction tx(db);
    const InvoiceRecord d = load_demand(invoice_id);
    // A tax invoice whose receipt was cancelled is still owed, on its bill.
    const bool booked = d.lifecycle.toUpper() == QLatin1String("CONVERTED") && d.voucher_id
                        && to_cents(d.outstanding()) > 0;
    if (!d.is_open() && !booked)
        throw UserError(QStringLiteral("cannot pay a %1 demand").arg(d.lifecycle));
    const double paying = round2(amount);
    if (paying <= 0)
        throw UserError(QStringLiteral("amount must be positive"));
    const double payable = d.payable();
    const double already = round2(d.paid_amount);
    const double outstanding = round2(payable - already);
    if (paying > outstanding + billing_detail::HALF_PAISA)
        throw UserError(QStringLiteral("amount exceeds the outstanding amount (paying %1, outstanding %2)")
                            .arg(fmt_money(paying), fmt_money(outstanding)));
    const qint64 party = companion_ledger_of(*this, d);
    const QString demand_no = d.invoice_number;
    const double new_paid = round2(already + paying);
    const bool completes = !booked && new_paid >= payable - billing_detail::HALF_PAISA;
    const DuesSettlement settlement(db, company_id);

    VoucherDraft receipt =
        engine.build_receipt(receipt_date, party, bank_ledger_id, paying, QStringLiteral("Receipt vs ") + demand_no,
                             reference.isEmpty() ? demand_no : reference);
    if (booked) {
        if (const qint64 bill = settlement.tax_invoice_bill(*d.voucher_id))
            receipt.allocations = {Allocation{bill, paying, bill_wise::AGAINST}};
    }
    VoucherDraft sales;
    QString tax_no;
    double gst = 0.0;
    if (completes) {
        const qint64 income = ensure_maintenance_income_ledger(db, tree, company_id);
        tax_no = billing.draw_number(BillingService::Series::TaxInvoice);
        const QString narration = d.narration.isEmpty() ? QStringLiteral("Maintenance charges") : d.narration;
        sales = conversion_sales(engine, d, receipt_date, party, income, payable, demand_gst_rate(*this, d), narration,
                                 QStringLiteral("TAXINV %1 vs %2").arg(tax_no, demand_no), &gst);
    }
    // Each post checks its voucher; should the tax invoice fail, the receipt
    // goes with the rolled-back transaction.
    PaymentResult result;
    const PostedVoucher posted_receipt = engine.post(receipt);
    result.receipt_voucher_id = posted_receipt.voucher_id;
    result.receipt_number = posted_receipt.voucher_number;
    settlement.record_demand_receipt(invoice_id, result.receipt_voucher_id, paying);
    result.paid_amount = new_paid;
    if (!completes) {
        tx.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = ? WHERE id = ? AND company_id = ?"),
                   {new_paid, invoice_id, company_id});
        tx.commit();
        result.outstanding = round2(payable - new_paid);
        return result;
    }
    result.tax_voucher_id = engine.post(sales).voucher_id;
    mark_converted(tx, *this, invoice_id, tax_no, gst, new_paid, result.tax_voucher_id, receipt_date);
    // The demand's payments waited for its tax invoice: they settle it.
    settlement.settle_tax_invoice(invoice_id, party, result.tax_voucher_id, false);
    tx.commit();
    result.converted = true;
    result.tax_invoice_number = tax_no;
    return result;
}

PaymentResult DuesService::settle_from_advance(qint64 invoice_id, const QString& settle_date,
                                               const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("settle demands"));
    VoucherEngine& engine = *session().engine;
    AccountTree& tree = *session().tree;
    const member_month::OwnPosting own_rule;

    Transaction tx(db);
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
    const double own = FlatDuesService(db, company_id).for_flat(d.flat_id, settle_date).own_balance;
    const double available = own < 0 ? round2(-own) : 0.0;
    if (available + billing_detail::HALF_PAISA < need)
        throw UserError(QStringLiteral("Not enough advance in the flat's ledger: available %1, need %2. "
                                       "Use Record payment to bring in the balance instead.")
                            .arg(fmt_money(available), fmt_money(need)));

    const qint64 income = ensure_maintenance_income_ledger(db, tree, company_id);
    const QString tax_no = billing.draw_number(BillingService::Series::TaxInvoice);
    const QString narration = d.narration.isEmpty() ? QStringLiteral("Maintenance charges") : d.narration;
    double gst = 0.0;
    const VoucherDraft sales =
        conversion_sales(engine, d, settle_date, party, income, payable, demand_gst_rate(*this, d), narration,
                         QStringLiteral("TAXINV %1 vs %2 (from advance)").arg(tax_no, d.invoice_number), &gst);
    prevalidate(engine, sales);
    PaymentResult result;
    result.tax_voucher_id = engine.post(sales).voucher_id;
    mark_converted(tx, *this, invoice_id, tax_no, gst, payable, result.tax_voucher_id, settle_date);
    DuesSettlement(db, company_id).settle_tax_invoice(invoice_id, party, result.tax_voucher_id, true);
    tx.commit();
    result.converted = true;
    result.settled_from_advance = true;
    result.tax_invoice_number = tax_no;
    result.paid_amount = payable;
    return result;
}

FifoResult DuesService::apply_payment_fifo(qint64 flat_id, double amount, const QString& receipt_date,
                                           qint64 bank_ledger_id, const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("record payments"));
    require_amount(amount, QStringLiteral("The payment amount"));
    double left = round2(amount);
    if (left <= 0)
        throw UserError(QStringLiteral("amount must be positive"));
    VoucherEngine& engine = *session().engine;
    Transaction tx(db);
    FifoResult out;
    const auto flat = FlatsService(session()).get_flat(flat_id);
    if (!flat || !flat->ledger_id || *flat->ledger_id == 0)
        throw UserError(QStringLiteral("flat has no companion ledger"));
    const qint64 ledger = *flat->ledger_id;

    // What the flat owes, oldest first: its open demands (disputed ones
    // wait), tax invoices still owed, and its other open bills (months billed
    // by invoice, late fees). A tax invoice is paid through its demand.
    struct Due {
        QString date;
        std::optional<InvoiceRecord> demand;
        OpenBill bill;
    };
    QVector<Due> dues;
    QSet<qint64> tax_invoices;
    for (const Row& r :
         db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                   "AND doc_type = 'PROFORMA' AND lifecycle IN ('RAISED', 'CONVERTED') "
                                   "ORDER BY invoice_date, id"),
                    {company_id, flat_id})
             .rows()) {
        const InvoiceRecord d = InvoiceRecord::from_row(r);
        if (d.voucher_id)
            tax_invoices.insert(*d.voucher_id);
        if (to_cents(d.outstanding()) > 0 && (d.is_open() || d.voucher_id))
            dues << Due{d.invoice_date, d, {}};
    }
    for (const OpenBill& b : BillWiseEngine(db, company_id).open_bills(ledger))
        if (to_cents(b.pending_amount) > 0 && !(b.voucher_id && tax_invoices.contains(*b.voucher_id)))
            dues << Due{b.bill_date, std::nullopt, b};
    std::stable_sort(dues.begin(), dues.end(), [](const Due& a, const Due& b) { return a.date < b.date; });

    QVector<Allocation> against;
    QStringList bills_paid;
    for (const Due& due : std::as_const(dues)) {
        if (left <= billing_detail::HALF_PAISA)
            break;
        if (due.demand) {
            const double pay = round2(std::min(left, due.demand->outstanding()));
            const PaymentResult p = record_payment(due.demand->id, pay, receipt_date, bank_ledger_id, actor);
            left = round2(left - pay);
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
    if (rest > billing_detail::HALF_PAISA) {
        const bool advance_only = against.isEmpty();
        const QString narration =
            advance_only ? QStringLiteral("Advance on account")
                         : QStringLiteral("Receipt vs ") + bills_paid.join(QStringLiteral(", "))
                               + (out.on_account > billing_detail::HALF_PAISA ? QStringLiteral(" and advance on account")
                                                                             : QString());
        VoucherDraft receipt = engine.build_receipt(receipt_date, ledger, bank_ledger_id, rest, narration,
                                                    advance_only ? QStringLiteral("ADVANCE") : bills_paid.first());
        receipt.allocations = against;
        if (out.on_account > billing_detail::HALF_PAISA)
            receipt.allocations << Allocation{std::nullopt, out.on_account, bill_wise::ON_ACCOUNT};
        prevalidate(engine, receipt);
        engine.post(receipt);
    }
    tx.commit();
    return out;
}
