#pragma once
// Tax deducted at source on payments (Indian profile only).

#include "core/platform/database.h"

#include <QString>

#include <array>
#include <optional>

struct TdsSection {
    const char* section;
    const char* desc;
    double rate;      // default rate, percent
    double threshold; // shown in reports; no rule applies it
};

struct TdsDeduction {
    QString section; // the ledger's section as stored
    double rate = 0.0;
    double gross = 0.0; // the amount asked about, unrounded
    double tds_amount = 0.0;
    double net_amount = 0.0;
    // Of `gross`, what settles bills whose TDS was booked with them: no TDS
    // is due on it again.
    double already_taxed = 0.0;
};

class TDSEngine {
public:
    static constexpr std::array<TdsSection, 8> TDS_SECTIONS{{
        {"194C", "Contractor / Sub-contractor", 1.0, 30000},
        {"194H", "Commission / Brokerage", 5.0, 15000},
        {"194I", "Rent", 10.0, 240000},
        {"194J", "Professional / Technical fees", 10.0, 30000},
        {"194A", "Interest (other than bank)", 10.0, 5000},
        {"194B", "Lottery / Crossword", 30.0, 10000},
        {"194D", "Insurance commission", 5.0, 15000},
        {"194Q", "Purchase of goods", 0.1, 5000000},
    }};
    // The row of a section code, or nullptr.
    static const TdsSection* find_section(const QString& section);

    TDSEngine(Database db, qint64 company_id);

    // The deduction on a payment of `amount` to the ledger, or nothing when
    // the ledger (of this company) is not marked for TDS or has no usable rate.
    // No threshold is applied.
    std::optional<TdsDeduction> should_deduct(qint64 ledger_id, double amount);

    // The deduction a payment of `amount` to the ledger calls for: as
    // should_deduct, but not on the part of the payment that settles bills
    // which booked their TDS themselves (a journal or purchase crediting TDS
    // Payable); the oldest open bills are settled first. Its tds_amount may
    // be 0.
    std::optional<TdsDeduction> deduction_on_payment(qint64 ledger_id, double amount);

    // Id of the company's "TDS Payable" ledger; UserError when missing.
    qint64 get_tds_payable_ledger();

private:
    // In cents, the share of a payment to the ledger that settles bills
    // which booked their TDS (payments settle the oldest bills first).
    qint64 taxed_share_cents(qint64 ledger_id, qint64 payment_cents);

    Database db_;
    qint64 company_id_;
};
