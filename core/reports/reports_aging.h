#pragma once
// Receivables and payables aging: what each party owes or is owed at a date,
// by age of the unsettled charges. Settlement is first in, first out over the
// party ledger's postings (not bill-wise references): everything received
// settles the oldest charges first.

#include "core/reports/reports_engine.h"

class PartyAging {
public:
    explicit PartyAging(ReportsEngine engine) : engine_(std::move(engine)) {}

    // Customers: active ledgers of "Sundry Debtors" and the groups below it;
    // debits are charges, a "Dr" opening balance the oldest charge; credits
    // and a "Cr" opening settle.
    AgingReport receivables_aging(const QString& as_of) const;
    // Suppliers: active ledgers of "Sundry Creditors" and the groups below
    // it, sides exchanged.
    AgingReport payables_aging(const QString& as_of) const;

    enum class ChargeSide { Debit, Credit };
    // The one routine behind both: the active ledgers of the group named
    // `group` and of every group below it. Throws UserError for a malformed
    // `as_of` or voucher date.
    // Its notes say what the parties hold on account, what the books do not
    // hold (report_notes::unbooked) and what they owe in all.
    AgingReport aging(const QString& as_of, const QString& group, ChargeSide charges) const;

private:
    // The aging's rows and totals.
    AgingReport aged(const QString& as_of, const QString& group, ChargeSide charges) const;

    ReportsEngine engine_;
};

// The aging reports' exports (core/reports/report_export.h): customers and
// suppliers.
struct ReportExport;
namespace report_export {
ReportExport receivables_aging_export(const AgingReport& report);
ReportExport payables_aging_export(const AgingReport& report);
} // namespace report_export
