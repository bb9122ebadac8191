#pragma once
// AutoBillingService, the maintenance billing engine whole: its billing half
// (the schedule, overrides and billing runs, billing/auto_billing.h) and its
// dues half (payments, adjustments and late fees, dues_service.h), on one
// company session. Screens and tools that work on both hold this one; what
// works on one half may hold that half alone.

#include "app/services/billing/auto_billing.h"
#include "app/services/dues/dues_service.h"
#include "core/books/company_session.h"

class AutoBillingService : public BillingRunService {
public:
    explicit AutoBillingService(const CompanySession& session) : BillingRunService(session), dues_(session) {}

    // The dues half, on the same session.
    const DuesService& dues() const { return dues_; }

    // ---- dues, payments and conversion
    double flat_outstanding(const FlatRecord& flat, const QString& as_of_date) const
    {
        return dues_.flat_outstanding(flat, as_of_date);
    }
    double flat_ledger_net(qint64 ledger_id, const QString& as_of_date) const
    {
        return dues_.flat_ledger_net(ledger_id, as_of_date);
    }
    double flat_demand_outstanding(qint64 flat_id) const { return dues_.flat_demand_outstanding(flat_id); }
    InvoiceRecord load_demand(qint64 invoice_id) const { return dues_.load_demand(invoice_id); }
    QVector<PickListEntry> bank_ledgers() const { return dues_.bank_ledgers(); }
    PaymentResult record_payment(qint64 invoice_id, double amount, const QString& receipt_date, qint64 bank_ledger_id,
                                 const Actor& actor, const QString& reference = {}) const
    {
        return dues_.record_payment(invoice_id, amount, receipt_date, bank_ledger_id, actor, reference);
    }
    PaymentResult settle_from_advance(qint64 invoice_id, const QString& settle_date, const Actor& actor) const
    {
        return dues_.settle_from_advance(invoice_id, settle_date, actor);
    }
    FifoResult apply_payment_fifo(qint64 flat_id, double amount, const QString& receipt_date, qint64 bank_ledger_id,
                                  const Actor& actor) const
    {
        return dues_.apply_payment_fifo(flat_id, amount, receipt_date, bank_ledger_id, actor);
    }

    // ---- adjustments and closure
    void set_dispute(qint64 invoice_id, bool disputed, const Actor& actor, const QString& reason = {}) const
    {
        dues_.set_dispute(invoice_id, disputed, actor, reason);
    }
    AdjustmentResult adjust(qint64 invoice_id, const QString& adj_type, double amount, const Actor& actor,
                            const QString& reason = {}) const
    {
        return dues_.adjust(invoice_id, adj_type, amount, actor, reason);
    }
    AdjustmentResult approve_adjustment(qint64 adj_id, const Actor& actor, bool approve = true) const
    {
        return dues_.approve_adjustment(adj_id, actor, approve);
    }
    void write_off(qint64 invoice_id, const Actor& actor, const QString& reason = {}) const
    {
        dues_.write_off(invoice_id, actor, reason);
    }
    void cancel(qint64 invoice_id, const Actor& actor, const QString& reason = {}) const
    {
        dues_.cancel(invoice_id, actor, reason);
    }

    // ---- late fees
    QString late_fee_cutoff_date(const QString& period) const { return dues_.late_fee_cutoff_date(period); }
    LateFeeCutoffs late_fee_cutoffs(const QString& period) const { return dues_.late_fee_cutoffs(period); }
    LateFeeTax late_fee_tax(const BillingSchedule& schedule, qint64 flat_id, const QString& as_of, double fee) const
    {
        return dues_.late_fee_tax(schedule, flat_id, as_of, fee);
    }
    static double compute_late_fee(const BillingSchedule& schedule, double outstanding)
    {
        return DuesService::compute_late_fee(schedule, outstanding);
    }
    QSet<qint64> late_fee_done_flats(const QString& period) const { return dues_.late_fee_done_flats(period); }
    bool late_fee_due(const QString& period, const QDate& today) const { return dues_.late_fee_due(period, today); }
    LateFeeAssessment assess_late_fees(const QString& period, std::optional<QDate> today = std::nullopt) const
    {
        return dues_.assess_late_fees(period, today);
    }
    QVector<LateFeeAssessment> assess_late_fees_due(std::optional<QDate> today = std::nullopt,
                                                    const CancelToken& stop = CancelToken(),
                                                    const std::function<void(int, int)>& progress = {}) const
    {
        return dues_.assess_late_fees_due(today, stop, progress);
    }
    RunSummary run_late_fees(const QString& period, const VoucherPoster& voucher_poster, const Actor& actor,
                             const std::optional<LateFeeAssessment>& confirmed = std::nullopt,
                             std::optional<QDate> today = std::nullopt,
                             const std::function<void(int, int)>& progress = {}) const
    {
        return dues_.run_late_fees(period, voucher_poster, actor, confirmed, today, progress);
    }
    static QString resolve_late_fee_narration(const BillingSchedule& schedule, const QString& period)
    {
        return DuesService::resolve_late_fee_narration(schedule, period);
    }

private:
    DuesService dues_;
};
