#pragma once
// The sums the books keep beside their lines, each described once (its
// tables, the triggers that keep them, how they are made from the lines) for
// the schema to apply (core/platform/schema.h): the ledgers' sums per day,
// month and voucher type (kept_ledger_sums.cpp), the GST returns' days and
// the sales documents' rows (kept_gst_sums.cpp), what each voucher brought
// and set against each party's bills (kept_voucher_credits.cpp), and each
// ledger's debits per day that the aging walks (kept_charge_days.cpp). Their
// readers are the books' too (ledger_sums.h).

#include "core/platform/schema.h"

#include <QtGlobal>

class Connection;

namespace kept_sums {

const KeptSums& ledger_sums();
// The GST returns' per-day sums; the kept row per sales document the register
// and the HSN table read; and the register's days, made from those rows.
const KeptSums& gst_day_sums();
const KeptSums& gst_documents();
const KeptSums& gst_document_days();
const KeptSums& voucher_credits();
// Each ledger's debits per day, and the newest of them kept in one row per
// ledger, up to RECENT_CHARGE_DAYS.
const KeptSums& charge_days();

} // namespace kept_sums

// The newest days that debited a ledger kept in its one row.
constexpr int RECENT_CHARGE_DAYS = 16;

// For a large import inside one transaction: every kept sum's triggers set
// aside while it writes its lines, then the company's sums made afresh from
// its lines and the triggers put back, before the transaction commits.
void set_aside_ledger_sums(Connection& conn);
void restore_ledger_sums(Connection& conn, qint64 company_id);
