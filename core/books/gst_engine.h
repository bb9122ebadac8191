#pragma once
// The tax lines of a sales or purchase amount: GST (CGST + SGST within the
// state, IGST across states) under the Indian profile, one sales-tax or use-tax
// line under the United States profile.

#include "core/platform/database.h"
#include "core/books/voucher_types.h"

#include <QMap>
#include <QString>
#include <QVector>

class GSTEngine {
public:
    // The rate choices offered on the voucher form: whole percent -> rate.
    static const QMap<int, double>& GST_RATES();

    // Output (sales) and input (purchase) ledger names by GST type.
    static QString tax_ledger_name(const QString& gst_type, bool output);

    inline static const QString US_SALES_TAX_LEDGER = QStringLiteral("Sales Tax Payable");
    inline static const QString US_USE_TAX_LEDGER = QStringLiteral("Use Tax Receivable");
    // The tax type of a sale's (or credit note's) income line whose supply is
    // exempt from GST: the returns count its value as exempt, not taxable.
    // The line stays a plain line (is_tax_line 0).
    inline static const QString EXEMPT_SUPPLY = QStringLiteral("EXEMPT");

    GSTEngine(Database db, qint64 company_id);

    // The company's GST state code ("07" when the company has no row), kept
    // once read.
    QString company_state();

    // Tax lines of `base_amount` at `gst_rate_pct` percent; none at a zero
    // rate. Sales credit output tax ledgers, purchases debit input ones.
    QVector<VoucherLine> compute_gst(double base_amount, double gst_rate_pct, qint64 party_ledger_id,
                                     bool is_sales = true);
    // The same lines without their ledgers (ledger_id 0): what a post would
    // carry, for a form to show before anything is written. Never writes.
    QVector<VoucherLine> tax_shares(double base_amount, double gst_rate_pct, qint64 party_ledger_id,
                                    bool is_sales = true);

    // Id of the company's GST ledger for "CGST", "SGST" or "IGST". UserError
    // when it is missing.
    qint64 get_tax_ledger(const QString& gst_type, bool output);

    // Id of the US sales-tax (output) or use-tax (input) ledger, created on
    // first use inside the caller's transaction (or its own when none is open).
    qint64 get_us_tax_ledger(bool output);

    // Two-digit form of a numeric state code ("7" -> "07"); other codes are
    // returned trimmed.
    static QString normalise_state_code(const QString& code);

private:
    QString party_state(qint64 party_ledger_id);

    Database db_;
    qint64 company_id_;
    QString company_state_;
};
