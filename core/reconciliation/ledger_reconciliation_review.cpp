// Vouchers for party statement lines, the review lists, the book balance,
// finalising, history and deleting a statement.

#include "core/reconciliation/ledger_reconciliation.h"

#include "core/books/voucher_engine.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"

namespace lreco_d = ledger_reco::detail;

// ------------------------------------------------------------------ vouchers

PostedVoucher LedgerReconciler::create_voucher_for_line(qint64 statement_line_id, qint64 ledger_id,
                                                        const VoucherDraft& draft)
{
    // Comes before the transaction is opened, so a caller without write access is turned away with
    // no work begun.
    lreco_d::require_write(actor);
    Transaction tx(db);
    reco_core::ReconcilerCore lines = core();
    // Looked up before anything is posted: if the statement line cannot be used, the exception
    // leaves before a voucher exists.
    const Row line = lines.open_line(statement_line_id, ledger_id);
    // Posting runs inside this transaction (a savepoint), so a voucher that
    // cannot be linked is not left behind.
    VoucherEngine engine(db, company_id, actor);
    // The draft is posted as the caller gave it; this method compares neither its amount nor its
    // date with the statement line.
    const PostedVoucher posted = engine.post(draft);
    // A voucher may carry several lines on one ledger; the one first_line_on picks is linked. Null
    // means the draft never touched this ledger, and the throw below leaves before the commit,
    // which takes the posting back with it.
    const QVariant entry = lines.first_line_on(posted.voucher_id, ledger_id);
    if (entry.isNull())
        throw UserError(QStringLiteral("The voucher has no line on the ledger being reconciled, so it cannot be "
                                       "linked to the statement line; nothing was posted."));
    lines.link_voucher_line(tx, line, entry);
    // Posting and link become permanent together here, so no exit above leaves one without the
    // other.
    tx.commit();
    return posted;
}

// Links a voucher that is already in the books. The steps are those of create_voucher_for_line
// without the posting, so a failure costs the link alone and the voucher stays as it was.
void LedgerReconciler::link_voucher_to_stmt_line(qint64 statement_line_id, qint64 voucher_id, qint64 ledger_id)
{
    lreco_d::require_write(actor);
    Transaction tx(db);
    reco_core::ReconcilerCore lines = core();
    const Row line = lines.open_line(statement_line_id, ledger_id);
    const QVariant entry = lines.first_line_on(voucher_id, ledger_id);
    if (entry.isNull())
        throw UserError(
            QStringLiteral("Posted voucher %1 has no line for ledger %2 — cannot link.").arg(voucher_id).arg(ledger_id));
    // The same call that create_voucher_for_line ends with, so a change to how links are stored
    // reaches both paths.
    lines.link_voucher_line(tx, line, entry);
    tx.commit();
}

// ------------------------------------------------------------------ review, finalise, history
// The reconciler core's, over the party's statement world.

StatementLineRecords LedgerReconciler::matched_lines(qint64 statement_id) const { return core().matched_lines(statement_id); }

StatementLineRecords LedgerReconciler::unmatched_statement_lines(qint64 statement_id) const
{
    return core().unmatched_statement_lines(statement_id);
}

StatementLineRecords LedgerReconciler::ignored_statement_lines(qint64 statement_id) const
{
    return core().ignored_statement_lines(statement_id);
}

// Asks by ledger and period, not by statement: the caller passes the period, and the dates go on
// in the same order, unchecked here.
OpenBookLines LedgerReconciler::unmatched_book_lines(qint64 ledger_id, const QString& period_from,
                                                     const QString& period_to) const
{
    return core().unmatched_book_lines(ledger_id, period_from, period_to);
}

double LedgerReconciler::book_balance(qint64 ledger_id, const QString& as_of_date) const
{
    return core().book_balance(ledger_id, as_of_date);
}

qint64 LedgerReconciler::finalise(qint64 statement_id, const QString& notes)
{
    return core().finalise(statement_id, notes);
}

ReconciliationHistory LedgerReconciler::history_for_ledger(qint64 ledger_id) const
{
    return core().history_for_ledger(ledger_id);
}

ImportedStatements LedgerReconciler::recent_imports(qint64 ledger_id) const { return core().recent_imports(ledger_id); }

void LedgerReconciler::delete_statement(qint64 statement_id)
{
    core().delete_statement(statement_id);
}

std::optional<QString> LedgerReconciler::last_party_cleared_date(qint64 ledger_id) const
{
    return core().last_cleared_date(ledger_id);
}
