#pragma once
// Per-vendor memory of the voucher type and ledgers the accountant accepted
// for an AI-drafted voucher, so the next document from that vendor can be
// pre-filled the same way.
//
// Switched off: while VENDOR_CACHE_ENABLED is false, recall() finds nothing and
// remember() writes nothing. The trailing `enabled` argument exists so the
// memory itself can be exercised; callers leave it at its default.

#include "core/platform/database.h"

#include <QString>

#include <optional>

namespace vendor_memory {

inline constexpr bool VENDOR_CACHE_ENABLED = false;

// What remember() stores; pass by name:
// remember(db, cid, vendor, {.voucher_type = "PURCHASE", .dr_ledger = ..., .cr_ledger = ...}).
struct RememberArgs {
    QString voucher_type = {};
    QString dr_ledger = {};
    QString cr_ledger = {};
    double gst_rate = 0.0;
};

// A remembered mapping.
struct VendorMapping {
    QString voucher_type; // "" when none was remembered
    QString dr_ledger;    // ledger names, not ids
    QString cr_ledger;
    double gst_rate = 0.0;
    qint64 hits = 0;
};

// The vendor key: trimmed, lower-cased, every run of whitespace made one
// space; empty for an empty or blank name.
QString key(const QString& vendor);

// Inserts the vendor's mapping, or replaces it and counts one more hit.
// Does nothing for a blank vendor or an empty debit or credit ledger.
void remember(const Database& db, qint64 company_id, const QString& vendor, const RememberArgs& args,
              bool enabled = VENDOR_CACHE_ENABLED);

// The vendor's mapping, or nothing.
std::optional<VendorMapping> recall(const Database& db, qint64 company_id, const QString& vendor,
                                    bool enabled = VENDOR_CACHE_ENABLED);

} // namespace vendor_memory
