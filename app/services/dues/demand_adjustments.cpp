// DuesService: disputes, reductions with their approval, write-offs
// and cancellations of demands. None of them posts: a demand is not in the
// books until it is converted.

#include "app/services/dues/dues_service.h"

#include "app/services/users/auth.h"
#include "app/services/billing/billing_common.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

using namespace billing_detail;

namespace {

// Changes what a demand asks, or closes it, by updating its rwa_invoices row and adding a row to
// rwa_invoice_adjustments within one transaction. The public operations check the actor's
// permission first, then load the record inside the transaction and throw a UserError when its
// state does not allow the change, before anything is written. A reduction either lowers the
// payable at once or is logged as pending, and then the payable stays as it was until
// approve_adjustment decides it.
const QString ADJUSTMENT_APPLIED = QStringLiteral("APPLIED");
const QString PENDING_APPROVAL = QStringLiteral("PENDING_APPROVAL");
const QStringList REDUCTIONS = {QStringLiteral("WAIVER"), QStringLiteral("CONCESSION"), QStringLiteral("SETTLEMENT")};


void set_lifecycle(Transaction& tx, qint64 company_id_, qint64 invoice_id, const QString& lifecycle)
{
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET lifecycle = ? WHERE id = ? AND company_id = ?"),
               {lifecycle, invoice_id, company_id_});
}

// settled_amount holds the whole payable after reductions, not what has been paid: dues queries
// read COALESCE(settled_amount, amount) and subtract paid_amount. The original amount column stays
// as raised.
void set_payable(Transaction& tx, qint64 company_id_, qint64 invoice_id, double payable)
{
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET settled_amount = ? WHERE id = ? AND company_id = ?"),
               {payable, invoice_id, company_id_});
}

} // namespace

qint64 DuesService::log_adjustment(qint64 invoice_id, const QString& adj_type, double amount,
                                           const QString& reason, const QString& status,
                                           const QString& created_by) const
{
    Transaction tx(db_);
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO rwa_invoice_adjustments (company_id, invoice_id, type, amount, reason, "
                                  "status, created_by) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {company_id_, invoice_id, adj_type, round2(amount), reason.isNull() ? QStringLiteral("") : reason,
                    status, created_by})
            .lastrowid();
    tx.commit();
    return id;
}

// Only two moves exist, RAISED to DISPUTED and back, so disputing twice is refused. While
// disputed, a demand is passed over by dues_oldest_first, and so by payments spread over a flat's
// dues, though flat_demand_outstanding still counts it.
void DuesService::set_dispute(qint64 invoice_id, bool disputed,
                                     const QString& reason) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("change demands"));
    Transaction tx(db_);
    const InvoiceRecord d = load_demand(invoice_id);
    const QString current = d.lifecycle.toUpper();
    if (disputed && current != QLatin1String("RAISED"))
        throw UserError(QStringLiteral("cannot dispute a %1 demand").arg(current));
    if (!disputed && current != QLatin1String("DISPUTED"))
        throw UserError(QStringLiteral("demand is not disputed (=%1)").arg(current));
    set_lifecycle(tx, company_id_, invoice_id, disputed ? QStringLiteral("DISPUTED") : QStringLiteral("RAISED"));
    log_adjustment(invoice_id, disputed ? QStringLiteral("DISPUTE") : QStringLiteral("DISPUTE_CLEAR"), 0.0, reason,
                    ADJUSTMENT_APPLIED, actor_.name);
    tx.commit();
}

AdjustmentResult DuesService::adjust(qint64 invoice_id, const QString& adj_type, double amount, const QString& reason) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("change demands"));
    const QString type = adj_type.toUpper();
    if (!REDUCTIONS.contains(type))
        throw UserError(QStringLiteral("adjust() handles ('WAIVER', 'CONCESSION', 'SETTLEMENT')"));
    require_amount(amount, QStringLiteral("The adjustment amount"));
    Transaction tx(db_);
    const InvoiceRecord d = load_demand(invoice_id);
    if (!d.is_open())
        throw UserError(QStringLiteral("cannot adjust a %1 demand").arg(d.lifecycle));
    const double value = round2(amount);
    // The sign is tested on the rounded value, because an amount such as 0.004 is above zero but
    // would be logged as 0.00.
    if (value <= 0)
        throw UserError(QStringLiteral("amount must be positive"));
    const double payable = d.payable();
    // A reduction can take away only what is unpaid: with a payable of 1000 and 400 paid, 600
    // passes and 601 is refused. The half paisa absorbs floating-point noise at the exact limit.
    if (value > payable - round2(d.paid_amount) + billing_detail::HALF_PAISA)
        throw UserError(QStringLiteral("adjustment exceeds the outstanding amount"));
    const BillingSchedule s = runs_.get_schedule();
    const double cap = round2(s.waiver_cap_amount);
    // The cap itself is still allowed: with a cap of 500, a reduction of 500 applies at once and
    // 500.01 waits. A cap of 0 sets no limit, so only the schedule's approval flag can then hold a
    // reduction.
    const bool held = s.waiver_requires_approval || (cap > 0 && value > cap);

    AdjustmentResult result;
    result.status = held ? PENDING_APPROVAL : ADJUSTMENT_APPLIED;
    result.adjustment_id = log_adjustment(invoice_id, type, value, reason, result.status, actor_.name);
    // A held reduction reports the unchanged payable, since nothing has been taken off yet.
    result.settled_amount = payable;
    if (!held) {
        result.settled_amount = round2(payable - value);
        set_payable(tx, company_id_, invoice_id, *result.settled_amount);
    }
    tx.commit();
    return result;
}

// The demand is checked again as it stands now, because payments or other reductions may have come
// since the request. Two pending waivers of 600 on a demand of 1000 were both valid when asked;
// once the first is approved the payable is 400, and approving the second throws and leaves it
// pending.
AdjustmentResult DuesService::approve_adjustment(qint64 adj_id, bool approve) const
{
    require_permission(actor_, QString::fromLatin1(auth::APPROVE_ADJUSTMENTS), QStringLiteral("approve adjustments"));
    Transaction tx(db_);
    const auto adj = db_.execute(QStringLiteral("SELECT * FROM rwa_invoice_adjustments WHERE id = ? AND company_id = ?"),
                                {adj_id, company_id_})
                         .fetchone();
    if (!adj)
        throw UserError(QStringLiteral("adjustment not found"));
    const QString status = adj->text(u"status");
    if (status != PENDING_APPROVAL)
        throw UserError(QStringLiteral("adjustment is %1, not pending").arg(status));
    // Tested ahead of the branch on `approve`, so it governs rejecting a request as well as
    // approving it.
    if (auto_billing::decides_own_request(actor_, adj->text(u"created_by")))
        throw UserError(QString::fromUtf8(auto_billing::OWN_REQUEST_REFUSED));
    AdjustmentResult result;
    result.adjustment_id = adj_id;
    // Rejecting never loads the demand, so a request can still be closed after its demand was
    // cancelled or written off; settled_amount then stays unset in the result.
    if (approve) {
        const InvoiceRecord d = load_demand(adj->integer(u"invoice_id"));
        if (!d.is_open())
            throw UserError(QStringLiteral("cannot adjust a %1 demand").arg(d.lifecycle));
        const double value = round2(adj->real(u"amount"));
        const double payable = d.payable();
        if (value > payable - round2(d.paid_amount) + billing_detail::HALF_PAISA)
            throw UserError(QStringLiteral("adjustment exceeds the outstanding amount"));
        result.settled_amount = round2(payable - value);
        set_payable(tx, company_id_, d.id, *result.settled_amount);
    }
    result.status = approve ? ADJUSTMENT_APPLIED : QStringLiteral("REJECTED");
    tx.execute(QStringLiteral("UPDATE rwa_invoice_adjustments SET status = ?, approved_by = ?, "
                              "decided_at = datetime('now') WHERE id = ? AND company_id = ?"),
               {result.status, actor_.name, adj_id, company_id_});
    tx.commit();
    return result;
}

void DuesService::write_off(qint64 invoice_id, const QString& reason) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("write off demands"));
    Transaction tx(db_);
    const InvoiceRecord d = load_demand(invoice_id);
    if (!d.is_open())
        throw UserError(QStringLiteral("cannot write off a %1 demand").arg(d.lifecycle));
    // Part payments are booked receipts and stay so; only the unpaid rest is
    // written off.
    const double rest = d.outstanding();
    // Neither paid_amount nor the payable is changed. With a payable of 1000 and 400 paid, the log
    // records 600 as written off and the row still shows the 400.
    set_lifecycle(tx, company_id_, invoice_id, QStringLiteral("WRITTEN_OFF"));
    log_adjustment(invoice_id, QStringLiteral("WRITE_OFF"), rest, reason, ADJUSTMENT_APPLIED, actor_.name);
    tx.commit();
}

void DuesService::cancel(qint64 invoice_id, const QString& reason) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("cancel demands"));
    Transaction tx(db_);
    const InvoiceRecord d = load_demand(invoice_id);
    if (!d.is_open())
        throw UserError(QStringLiteral("cannot cancel a %1 demand").arg(d.lifecycle));
    // Money already received has a booked receipt linked to this demand, so only an unpaid demand
    // can be cancelled; write_off takes the others.
    if (d.paid_amount > 0)
        throw UserError(QStringLiteral("demand has payments; write off instead"));
    set_lifecycle(tx, company_id_, invoice_id, QStringLiteral("CANCELLED"));
    log_adjustment(invoice_id, QStringLiteral("CANCEL"), 0.0, reason, ADJUSTMENT_APPLIED, actor_.name);
    tx.commit();
}
