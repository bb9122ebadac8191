#pragma once
// The posting engine of one company: builds drafts of every voucher type,
// posts them, edits, cancels and reads vouchers, and writes their audit rows.
// Every write operation is one transaction that also holds the voucher's
// number, its financial-year row and its bill-wise records.

#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/books/gst_engine.h"
#include "core/books/tds_engine.h"
#include "core/books/voucher_numbering.h"
#include "core/books/voucher_types.h"
#include "core/books/voucher_validator.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <optional>

// A voucher as read back: every column of its row, and its lines (every column
// of voucher_lines plus "ledger_name"), in line-id order.
struct VoucherRecord {
    Row voucher;
    QVector<Row> lines;

    // The voucher's columns plus "lines", a list of line maps.
    QVariantMap to_map() const;
};

// One voucher of a list of vouchers (VoucherEngine::list_vouchers).
struct VoucherListEntry {
    qint64 id = 0;
    QString voucher_date;
    QString voucher_number;
    QString voucher_type;
    QString narration;
    QString reference;
    double total_amount = 0.0;
    bool cancelled = false;

    // Whether the narration, number or reference holds `lowered` (a search
    // text in lower case), in any case.
    bool matches(const QString& lowered) const;
};

// A voucher as the voucher form loads it to be edited: its head, and its
// lines in line-id order, each with its stored id, its ledger's name and the
// date a bank statement cleared it (empty while uncleared).
struct VoucherForEdit {
    struct Line {
        qint64 id = 0;
        VoucherLine line;
        QString cleared_date;
    };
    VoucherListEntry voucher;
    QVector<Line> lines;
};

// The reconciliation-safe edit: only what is set is changed.
struct ConstrainedEdit {
    QMap<qint64, qint64> ledger_changes;   // line id -> new ledger id
    std::optional<QString> narration;
    std::optional<QString> reference;
    QMap<qint64, QString> line_narrations; // line id -> text (empty clears)
};

// A live voucher of the books that already books (or pays) the supplier
// bill a new draft books (or pays).
struct SameBill {
    qint64 voucher_id = 0;
    QString voucher_number;
    QString voucher_type;
    QString voucher_date;
    double total_amount = 0.0;
    QString party;
    QString reference;
    bool paid = false; // the earlier voucher pays the bill rather than books it

    // "PUR/2025-26/00001 of 12-May-2025 already books bill SOS/2025/0412 of
    // Sharma Office Supplies for ₹ 2,360.00."
    QString sentence() const;
};

// The post of a draft whose supplier bill the books hold already, refused
// until the user's answer names that voucher (VoucherDraft::same_bill_accepted).
class SameBillBooked : public UserError {
public:
    explicit SameBillBooked(const SameBill& same);
    SameBill same;
};

class VoucherEngine {
public:
    // Every write needs "edit_accounts" of `acting` (a signed-in society user,
    // the books' owner when the engine runs alone, or the program itself);
    // its user id, when it has one, goes into the audit rows.
    VoucherEngine(Database db, qint64 company_id, const Actor& acting);

    Database db;
    qint64 company_id;
    std::optional<qint64> user_id;
    Actor actor;
    GSTEngine gst;
    TDSEngine tds;
    VoucherNumberer numberer;
    VoucherValidator validator;
    QString fy_start; // read once, when the engine is built

    // ---- builders: drafts only, nothing is posted
    VoucherDraft build_payment(const QString& voucher_date, qint64 expense_ledger_id, qint64 bank_ledger_id,
                               double amount, const QString& narration = {}, const QString& reference = {},
                               std::optional<bool> tds_override = {});
    // A payment with the TDS the user settled on: `tds_amount` to TDS Payable
    // (none at 0), the rest from the bank. UserError when the amount is
    // negative or not below the payment.
    VoucherDraft build_payment_with_tds(const QString& voucher_date, qint64 party_ledger_id, qint64 bank_ledger_id,
                                        double amount, double tds_amount, const QString& narration = {},
                                        const QString& reference = {});
    VoucherDraft build_receipt(const QString& voucher_date, qint64 party_ledger_id, qint64 bank_ledger_id,
                               double amount, const QString& narration = {}, const QString& reference = {});
    // party_lines: maps with "ledger_id" (required), "amount" (number or
    // numeric text; missing, empty or zero means nothing) and "narration".
    VoucherDraft build_payment_multi(const QString& voucher_date, qint64 bank_ledger_id,
                                     const QVariantList& party_lines, const QString& narration = {},
                                     const QString& reference = {});
    VoucherDraft build_receipt_multi(const QString& voucher_date, qint64 bank_ledger_id,
                                     const QVariantList& party_lines, const QString& narration = {},
                                     const QString& reference = {});
    VoucherDraft build_contra(const QString& voucher_date, qint64 from_ledger_id, qint64 to_ledger_id,
                              double amount, const QString& narration = {});
    VoucherDraft build_journal(const QString& voucher_date, const QVector<VoucherLine>& lines,
                               const QString& narration = {}, const QString& reference = {});
    VoucherDraft build_sales(const QString& voucher_date, qint64 party_ledger_id, qint64 sales_ledger_id,
                             double base_amount, double gst_rate_pct = 18.0, const QString& narration = {},
                             const QString& reference = {});
    // A SALES voucher of a supply exempt from GST: no tax lines, its income
    // line marked GSTEngine::EXEMPT_SUPPLY.
    VoucherDraft build_exempt_sales(const QString& voucher_date, qint64 party_ledger_id, qint64 sales_ledger_id,
                                    double amount, const QString& narration = {}, const QString& reference = {});
    // A SALES voucher whose tax lines carry `tax_amount` as given (worked out
    // by the caller, at `gst_rate_pct`): one US sales-tax or IGST line whole,
    // else CGST round2(tax / 2) and SGST the rest. The party is debited base + tax.
    VoucherDraft build_sales_with_tax(const QString& voucher_date, qint64 party_ledger_id, qint64 sales_ledger_id,
                                      double base_amount, double tax_amount, double gst_rate_pct,
                                      const QString& narration = {}, const QString& reference = {});
    VoucherDraft build_purchase(const QString& voucher_date, qint64 party_ledger_id, qint64 purchase_ledger_id,
                                double base_amount, double gst_rate_pct = 18.0, const QString& narration = {},
                                const QString& reference = {});
    VoucherDraft build_debit_note(const QString& voucher_date, qint64 party_ledger_id,
                                  qint64 purchase_return_ledger_id, double base_amount, double gst_rate_pct = 18.0,
                                  const QString& narration = {}, const QString& reference = {});
    VoucherDraft build_credit_note(const QString& voucher_date, qint64 party_ledger_id,
                                   qint64 sales_return_ledger_id, double base_amount, double gst_rate_pct = 18.0,
                                   const QString& narration = {}, const QString& reference = {});

    // ---- posting
    // Validates and writes one voucher with its lines, audit row and bill-wise
    // records in one transaction. Throws VoucherValidationError,
    // PeriodLockedError, SameBillBooked (a supplier bill the books hold
    // already, not answered), UserError, or a database error; nothing is
    // left written when it throws.
    PostedVoucher post(const VoucherDraft& draft);

    // What the post of a purchase-side draft (a purchase, payment or journal
    // with a line to a Sundry Creditors party) meets, whatever road asks: a
    // live voucher with the same reference (case and outer blanks aside) and
    // a line on the same side of the same creditor, the earliest; none when
    // the draft has no reference or no creditor line. The post refuses the
    // draft with it (SameBillBooked) unless the draft carries the user's
    // answer naming that voucher; a road may ask before it posts.
    std::optional<SameBill> same_bill_booked(const VoucherDraft& draft) const;

    // Throws PeriodLockedError when the date lies in a closed financial year
    // or a locked period.
    void check_period_lock(const QString& voucher_date);

    // ---- editing
    // Replaces date, narration, reference and lines; keeps id, type and number.
    PostedVoucher update_voucher(qint64 voucher_id, const VoucherDraft& draft);
    // True when any line of the voucher is bank-cleared.
    bool is_voucher_locked(qint64 voucher_id);
    // Re-points ledgers of lines that are not bank-cleared and changes
    // narrations and the reference; amounts, date and line ids stay.
    void update_voucher_constrained(qint64 voucher_id, const ConstrainedEdit& edit);

    // ---- cancelling and reading
    void cancel_voucher(qint64 voucher_id, const QString& reason = {});
    std::optional<VoucherRecord> get_voucher(qint64 voucher_id);
    // The same voucher as the form's edit mode reads it; none when the
    // company has no voucher of that id.
    std::optional<VoucherForEdit> voucher_for_edit(qint64 voucher_id);
    // Newest first (date, then id, descending). Empty texts and a zero ledger
    // id mean "no filter".
    QVector<VoucherListEntry> list_vouchers(const QString& from_date = {}, const QString& to_date = {},
                               const QString& voucher_type = {}, qint64 ledger_id = 0,
                               bool include_cancelled = false, int limit = 500, int offset = 0);
    // The live vouchers of the range that match a search text (as
    // VoucherListEntry::matches), newest first, at most `limit` of them.
    QVector<VoucherListEntry> search_vouchers(const QString& from_date, const QString& to_date,
                                              const QString& voucher_type, const QString& text, int limit);
    // The count and the total of each voucher type over the whole range
    // (cancelled vouchers left out), whatever a list of it is capped at.
    struct RangeTotals {
        qint64 count = 0;
        QHash<QString, double> by_type;
    };
    RangeTotals range_totals(const QString& from_date = {}, const QString& to_date = {},
                             const QString& voucher_type = {});

private:
    // Makes sure the financial_years row of the date's year exists (inside the
    // caller's transaction, which post and update open after their checks).
    void ensure_fy_exists(const QString& voucher_date);
    VoucherDraft build_taxed(const QString& type, const QString& voucher_date, qint64 party_ledger_id,
                             qint64 item_ledger_id, double base_amount, double gst_rate_pct,
                             const QString& narration, const QString& reference);
    VoucherDraft build_multi(const QString& type, const QString& voucher_date, qint64 bank_ledger_id,
                             const QVariantList& party_lines, const QString& narration,
                             const QString& reference);
    Row voucher_row(qint64 voucher_id);
    void require_can_write() const;
    void write_audit(const QString& action, qint64 record_id, const QVariant& old_data, const QVariant& new_data);

    QSet<QString> known_fy_labels_; // financial_years rows seen committed
};
