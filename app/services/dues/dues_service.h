#pragma once
// The maintenance billing engine, its dues half: what a flat owes on its
// demands, payments against them and their conversion into booked tax
// invoices, adjustments and closure of demands, and late fees; with the
// voucher posters of billing runs and late-fee runs. It holds the billing
// half (billing/auto_billing.h): it charges by the same schedule, draws the
// same document numbers and logs its late-fee runs beside the billing runs.
//
// A payment books its receipt as it is recorded, and a conversion's vouchers
// and the demand's update are one transaction, posted through the session's
// voucher engine and chart. Every write needs the service's user to hold
// "edit_accounts"; held reductions are decided by another user with
// "approve_adjustments".

#include "app/services/billing/auto_billing.h"
#include "app/services/common/society_service.h"
#include "app/services/users/audit.h"
#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/books/voucher_engine.h"
#include "core/platform/actor.h"
#include "core/platform/cancel_token.h"
#include "core/platform/database.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

struct PaymentResult {
    bool converted = false;
    double paid_amount = 0.0;
    double outstanding = 0.0;
    QString tax_invoice_number;
    qint64 tax_voucher_id = 0;
    qint64 receipt_voucher_id = 0; // the receipt of this payment
    QString receipt_number;        // and its number, as the member is given it
    bool settled_from_advance = false;
    // The demand's tax invoice was booked before this payment (its receipt
    // was cancelled): the payment went against it, tax_invoice_number.
    bool paid_booked_invoice = false;
};

struct FifoResult {
    QStringList converted_invoices;
    QStringList settled_bills; // other charges paid: bill numbers, oldest first
    double on_account = 0.0;
};

struct AdjustmentResult {
    qint64 adjustment_id = 0;
    QString status;
    std::optional<double> settled_amount; // none for a rejection
};

struct LateFeeLine {
    qint64 flat_id = 0;
    QString flat_no;
    double outstanding = 0.0; // what the flat's bills of the period still asked on `as_of`
    double fee = 0.0;
    double gst = 0.0;         // the GST the fee carries (LateFeeTax)
    QString as_of;            // the last day of their grace
    QString date;             // the fee's date: the day after, the first they are overdue
};

struct LateFeeAssessment {
    QString period;
    int flat_count = 0;
    double total = 0.0; // the fees
    double gst = 0.0;   // their GST: the flats are charged total + gst
    QVector<LateFeeLine> lines;
    // The society bills GST: the fees are supplies of its returns, taxed or
    // exempt as their dues.
    bool in_gst_returns = false;
};

// How a late fee is taxed: as the dues it is charged on, the flat's newest
// bill. A fee on a taxable supply is part of its value (GST at the rate), one
// on dues billed under the housing-society exemption is exempt while the
// member's month with the fee stays within the limit (member_month.h); both
// are sales in the books, and a taxable fee has a tax invoice of the
// society's series. A society that bills no GST posts a plain journal.
struct LateFeeTax {
    bool supply = false;
    bool exempt = false;
    double rate = 0.0;
};

// The last day of grace of each flat's bills of a period: the grace days
// counted from the day its bill of the period was raised, or from the bill's
// date when that is later. A flat without a bill of the period goes with the
// last. A bill still unpaid at the end of that day is overdue from the next.
struct LateFeeCutoffs {
    QString last; // every bill of the period is overdue from the day after
    QHash<qint64, QString> flats;
    QString of(qint64 flat_id) const { return flats.value(flat_id, last); }
    // The first day a flat's bills are overdue: its late fee's date.
    static QString overdue_from(const QString& cutoff);
};

// The dues half: it holds its session, and with it the billing half it
// charges by; what it posts goes through the session's voucher engine and
// chart, and its user is the one its writes check, post as and name.
class DuesService : public SocietyServiceBase<DuesService> {
public:
    explicit DuesService(const CompanySession& session) : SocietyServiceBase(session), runs_(session) {}

    // The same half acting for `who`: checked, posting and named as that user.
    DuesService acting_for(const Actor& who) const { return DuesService(session_.acting_for(who)); }

    // The billing half the dues are charged by (its schedule and run log).
    const BillingRunService& runs() const { return runs_; }

    // ---- dues, payments and conversion
    double flat_outstanding(const FlatRecord& flat, const QString& as_of_date) const;
    // The ledger's net debit on the day: its opening balance and the posted
    // vouchers up to then.
    double flat_ledger_net(qint64 ledger_id, const QString& as_of_date) const;
    double flat_demand_outstanding(qint64 flat_id) const;
    // Reads the company's demand (proforma invoice) of that id; anything else
    // is refused.
    InvoiceRecord load_demand(qint64 invoice_id) const;
    // The ledgers a payment can be received in: those the posting core takes
    // as bank or cash on a receipt's debit side (flagged bank or cash, or
    // placed directly in "Bank Accounts" or "Cash-in-Hand"), by name.
    QVector<PickListEntry> bank_ledgers() const;
    // Books a receipt of `amount` (Dr the bank or cash ledger, Cr the flat) at
    // once; the payment that completes the demand also books its tax invoice
    // and converts it, and the demand's payments settle that invoice's bill.
    // A converted demand still owed (its receipt was cancelled) is paid
    // against its tax invoice. Amounts above the outstanding are refused.
    // The payment's audit entry is written in its transaction.
    PaymentResult record_payment(qint64 invoice_id, double amount, const QString& receipt_date, qint64 bank_ledger_id,
                                 const QString& reference = {}) const;
    PaymentResult settle_from_advance(qint64 invoice_id, const QString& settle_date) const;
    // Pays what the flat owes oldest first: its open demands (disputed ones
    // are passed) and tax invoices still owed, through record_payment, and
    // its other open bills (months billed by invoice, late fees), settled by
    // one receipt that also books what none of them takes as the flat's
    // advance (on_account). All or nothing: one transaction for the sum.
    FifoResult apply_payment_fifo(qint64 flat_id, double amount, const QString& receipt_date,
                                  qint64 bank_ledger_id) const;

    // ---- receipts the books take on a flat's ledger
    // A receipt posted by any road (the voucher form, the inbox, a statement
    // line, a migration), not set against bills, inside its post: its credit
    // on each flat's ledger pays the flat's dues oldest first as
    // apply_payment_fifo does (its open demands, each it completes booked
    // and converted; tax invoices still owed; its other open bills) and
    // stays on account only for what is left. This service's own payments
    // settle their receipts themselves.
    void settle_receipt(qint64 voucher_id, const VoucherDraft& stored) const;
    // A receipt edited in full, inside the edit: what it paid on demands
    // comes off them as a cancel takes it, and what it credits beyond the
    // bills its edit names pays again, first the demands it paid in their
    // order, then the flat's dues oldest first, as a new receipt would.
    void resettle_receipt(qint64 voucher_id, const VoucherDraft& stored) const;
    // Has the posting core run both on every receipt of a society's books.
    static void follow_receipts();

    // ---- adjustments and closure
    void set_dispute(qint64 invoice_id, bool disputed, const QString& reason = {}) const;
    AdjustmentResult adjust(qint64 invoice_id, const QString& adj_type, double amount,
                            const QString& reason = {}) const;
    // Decides a held reduction (needs "approve_adjustments"). Approval
    // re-checks that the demand is open and the amount still fits its
    // outstanding; the approver must not be the person who asked for it.
    AdjustmentResult approve_adjustment(qint64 adj_id, bool approve = true) const;
    void write_off(qint64 invoice_id, const QString& reason = {}) const;
    void cancel(qint64 invoice_id, const QString& reason = {}) const;

    // ---- late fees
    // A late fee is charged on a bill of the period still unpaid when its
    // grace days have run: on that bill's own unpaid rest (never more than
    // the flat owed then), once per flat and period, dated the day after the
    // grace, and only from that day on.
    // The last day of grace of every bill of the period (late_fee_cutoffs).
    QString late_fee_cutoff_date(const QString& period) const;
    LateFeeCutoffs late_fee_cutoffs(const QString& period) const;
    // The tax of a fee of `fee` charged on `as_of`.
    LateFeeTax late_fee_tax(const BillingSchedule& schedule, qint64 flat_id, const QString& as_of, double fee) const;
    // The fee the schedule charges on `outstanding` dues.
    static double compute_late_fee(const BillingSchedule& schedule, double outstanding);
    // The flats already charged a late fee for the period.
    QSet<qint64> late_fee_done_flats(const QString& period) const;
    // True when a billing run of the period ended "OK" and its cutoff date is
    // before `today`: every bill of it is overdue.
    bool late_fee_due(const QString& period, const QDate& today) const;
    // Empty for a period that is not late_fee_due.
    LateFeeAssessment assess_late_fees(const QString& period, std::optional<QDate> today = std::nullopt) const;
    // One assessment per billed period whose cutoff has passed and whose late
    // fees have not been run "OK" yet, oldest first. `progress` (on the
    // calling thread) hears how many of the billed periods not yet charged it
    // has looked at, of all of them; a `stop` asked ends the work with a
    // UserError before the next period.
    QVector<LateFeeAssessment> assess_late_fees_due(std::optional<QDate> today = std::nullopt,
                                                    const CancelToken& stop = CancelToken(),
                                                    const std::function<void(int done, int total)>& progress = {}) const;
    // Charges `confirmed` (what the user was shown) when given, else a fresh
    // assessment; flats charged meanwhile, or billed anew for the period since
    // (not overdue yet), are skipped. `progress` (on the calling thread) hears
    // how many of the assessment's flats it has been through, of all of them.
    RunSummary run_late_fees(const QString& period, const VoucherPoster& voucher_poster,
                             const std::optional<LateFeeAssessment>& confirmed = std::nullopt,
                             std::optional<QDate> today = std::nullopt,
                             const std::function<void(int done, int total)>& progress = {}) const;
    static QString resolve_late_fee_narration(const BillingSchedule& schedule, const QString& period);

    // The demand as its audit entries record it: its id, number, state and
    // amounts (the id alone for one that has gone).
    AuditSnapshot demand_snapshot(qint64 demand_id) const;

private:
    // record_payment, with its audit entry when `audited`: each demand a sum
    // pays oldest first is part of that sum's payment, audited as one.
    PaymentResult pay_demand(qint64 invoice_id, double amount, const QString& receipt_date, qint64 bank_ledger_id,
                             const QString& reference = {}, bool audited = false) const;
    // The payment's audit entry, inside its transaction: the demand as it
    // was (`before`) and as the payment left it.
    void audit_payment(const InvoiceRecord& before, const PaymentResult& result, double amount,
                       const QString& receipt_date, qint64 bank_ledger_id) const;
    // Books the tax invoice of demand `d`, paid `paid` in all by now, on
    // `date` to the flat's ledger `party`, converts the demand and settles
    // the invoice with the demand's payments. The invoice's voucher and number.
    std::pair<qint64, QString> convert_paid_demand(const InvoiceRecord& d, const QString& date, qint64 party,
                                                   double paid) const;
    // Receipt `receipt_id`'s free credit on the flat's ledger pays the flat's
    // dues: the demands of `first` in their order, then oldest first.
    void pay_dues_with(qint64 receipt_id, qint64 flat_id, qint64 ledger, const QString& date,
                       const QVector<qint64>& first) const;
    // The assessment of a billed period with these cutoffs: empty until the
    // day after its last cutoff.
    LateFeeAssessment assess_due_late_fees(const BillingSchedule& schedule, const QString& period,
                                           const LateFeeCutoffs& cutoffs, const QDate& today) const;
    // What each flat's bills of the period still asked at the end of its
    // cutoff day: a month billed by invoice, its bill less what was settled
    // of it by receipts dated by then; a demand, its payable less its
    // payments dated by then. A flat without a bill of the period has no
    // entry; one whose bill the books keep no bill-wise record of is in
    // `unreckoned` (it is charged on what it owed).
    QHash<qint64, double> unpaid_at_cutoffs(const QString& period, const LateFeeCutoffs& cutoffs,
                                            QSet<qint64>* unreckoned) const;
    // Writes one adjustment row; the public operations check the actor first.
    qint64 log_adjustment(qint64 invoice_id, const QString& adj_type, double amount, const QString& reason,
                          const QString& status, const QString& created_by) const;

    BillingRunService runs_;
};

// ---- income ledgers and the standard posters

qint64 ensure_maintenance_income_ledger(const Database& db, AccountTree& tree, qint64 company_id);
qint64 ensure_late_fee_income_ledger(const Database& db, AccountTree& tree, qint64 company_id);
// The maintenance poster posts one SALES voucher (flat Dr, "Maintenance
// Income" Cr, GST at the schedule's rate when the poster was made, none for
// a bill the member's month stays within the exemption limit with; a poster
// bills a flat once a month), through the session's engine, as its user;
// a session without an engine (a proforma run needs none) gives a poster that
// refuses to post. The flat's advance, if it has one, settles the new bill.
VoucherPoster make_voucher_poster(const CompanySession& books);
// The late-fee poster posts the fee (flat Dr, "Late Fee Income" Cr) as its
// LateFeeTax says: a SALES voucher with GST on a taxable flat's fee, an exempt
// SALES voucher on exempt dues, else a JOURNAL that opens its bill,
// "LATE-FEE <period>". An advance settles it.
VoucherPoster make_late_fee_voucher_poster(const CompanySession& books);
