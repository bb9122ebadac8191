/*
 * Turns aged open bills into one table of bills and, when the parties' accounts are passed, adds
 * what is owed as notes and a second table for balances not in bills. The figures come ready from
 * the report; only their layout is decided here.
 */
#include "core/reports/bill_wise_export.h"

#include "core/books/bill_wise.h"
#include "core/reports/party_accounts.h"
#include "core/reports/report_export.h"

namespace report_export {

ReportExport bill_wise_aging_export(const BillAging& data, const PartyAccounts* accounts)
{
    Table t;
    // Party and bill number whole on the page too: a society's bill is known
    // by both its numbers ("TAXINV INV-10017 vs PI-5040"); a longer one wraps
    // in its cell.
    t.columns = {{"Party", 28, 7},
                 {"Bill No", 16, 6.2},
                 {"Bill Date", 14, 2.4},
                 {Label("Age (days)", "Age"), 12, 1.6},
                 {Label("Bill Amount", "Bill Amt"), 16, 3},
                 {"Pending", 16, 3}};
    for (const bill_wise::AgingRow& r : data.rows)
        t.rows << TableRow{{r.party, r.bill_number, r.bill_date, Cell::count(r.age_days), Cell::money(r.bill_amount),
                       Cell::money(r.pending_amount)}};
    const bill_wise::AgingBuckets& b = data.buckets;
    t.rows << TableRow{{}, Shown::Sheet};
    // The buckets borrow the bill columns as pairs of caption and amount, so each of these rows
    // still has six cells: the amounts fall under Bill Date and Bill Amount.
    t.rows << TableRow{{"Buckets", "0-30", Cell::money(b.b0_30), "31-60", Cell::money(b.b31_60), Cell()}, Shown::Sheet};
    t.rows << TableRow{{Cell(), "61-90", Cell::money(b.b61_90), "90+", Cell::money(b.b90p), Cell()}, Shown::Sheet};
    t.rows << TableRow{{"TOTAL", Cell(), Cell(), Cell(), Cell(), Cell::money(data.total)}};
    ReportExport out{
        QStringLiteral("Bill-wise Outstanding"),
        QString(QStringLiteral("Bill-wise Outstanding (") + data.group + QStringLiteral(") as on ") + data.as_of),
        true,
        {}};
    // The notes must be set before the table is appended, because the list keeps its own copy of
    // it.
    if (accounts)
        t.notes = owed_notes(*accounts, true);
    out.tables << t;
    // Without accounts, or with no such balances, the export holds the bills table alone.
    if (accounts && !accounts->not_in_bills.isEmpty())
        out.tables << not_in_bills_table(*accounts);
    return out;
}

} // namespace report_export
