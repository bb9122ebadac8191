#pragma once
// How a member's money meets the society's bills in the books. Every charge
// on a flat (a month billed by invoice, a demand's tax invoice, a late fee)
// is a bill of its ledger, and every road that takes the member's money
// settles the bills it pays by the posting core's one rule
// (BillWiseEngine::settle_credits): oldest open bill first, unless the road
// names the bill. The payments of a demand not yet booked wait for its tax
// invoice and settle it when it is; a cancelled receipt gives back what it
// paid, to the bills and to the demands.

#include "core/books/bill_wise.h"
#include "core/platform/database.h"

#include <QString>

#include <functional>

class DuesSettlement {
public:
    DuesSettlement(const Database& db, qint64 company_id) : db_(db), company_id_(company_id) {}

    // A receipt that paid `amount` of a demand.
    void record_demand_receipt(qint64 invoice_id, qint64 voucher_id, double amount) const;
    // The flat ledger's unsettled credits less what its unbooked demands
    // (open, disputed, written off) hold of each, oldest first: what its
    // bills may take.
    QVector<PartyCredit> free_credits(qint64 ledger_id) const;
    // The flat ledger's credit that no unbooked demand holds, set against its
    // open bills oldest first. Returns what was settled.
    double settle_flat(qint64 ledger_id) const;
    // A demand's tax invoice, just booked on the flat's ledger: the demand's
    // own payments settle it; `from_advance`, the flat's free credit settles
    // the rest, each receipt recorded as paying the demand what it gave.
    void settle_tax_invoice(qint64 invoice_id, qint64 ledger_id, qint64 sales_voucher_id, bool from_advance) const;
    // The bill a demand's tax invoice opened, 0 when there is none.
    qint64 tax_invoice_bill(qint64 sales_voucher_id) const;

    // After a voucher of the books is cancelled: what it paid on demands
    // comes off them (a tax invoice already issued stays, and the flat owes
    // it), and the flats' free credit meets the bills it reopened.
    void after_cancel(qint64 voucher_id) const;
    // Has the posting core run after_cancel in every cancel's transaction.
    static void follow_cancellations();

    // Books written before receipts were set against bills, set right once:
    // late fees become bills of their flats, each demand's receipts settle
    // its tax invoice, and every other past receipt of a flat settles its
    // bills oldest first; bills no receipt reaches stay open. Logged.
    struct PastSettlement {
        bool ran = false; // false: done before
        int receipts = 0;
        int bills = 0;
        int flats = 0;
        double amount = 0.0;
        int open_bills = 0;
        double open_amount = 0.0;
    };
    // `progress(done, total)` is told as the flats are gone through (from
    // the calling thread).
    PastSettlement settle_past_receipts_once(const std::function<void(int, int)>& progress = {}) const;
    // True when settle_past_receipts_once has nothing left to do here.
    bool past_receipts_settled() const;

private:
    Database db_;
    qint64 company_id_;
};
