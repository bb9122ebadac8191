// Vouchers for party statement lines, the review lists, the book balance,
// finalising, history and deleting a statement.

#include "core/reconciliation/ledger_reconciliation.h"

#include "core/books/voucher_engine.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"

namespace lreco_d = ledger_reco::detail;

namespace {

// The line of the company's statement for that ledger, still open for a
// voucher (unmatched or flagged); anything else is refused before posting.
Row ledger_reco_open_line(const Database& db, qint64 company_id, qint64 line_id, qint64 ledger_id)
{
    const auto line = lreco_d::company_line(db, company_id, line_id);
    if (!line || line->integer(u"ledger_id") != ledger_id)
        throw UserError(lreco_d::LINE_NOT_FOUND);
    const QString status = line->text(u"match_status");
    if (status != lreco_d::UNMATCHED && status != lreco_d::FLAGGED)
        throw UserError(QStringLiteral("Line %1 (%2): already resolved.").arg(line_id).arg(line->text(u"txn_date")));
    return *line;
}

void ledger_reco_link(Transaction& tx, qint64 line_id, qint64 voucher_line_id, const QString& cleared_on,
                      const QVariant& by_ref, const QVariant& by_id)
{
    tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'VOUCHER_CREATED', "
                              "matched_voucher_line_id = ?, resolved_at = datetime('now'), resolved_by_user_id = ? "
                              "WHERE id = ?"),
               {voucher_line_id, by_ref, line_id});
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = ?, ledger_statement_line_id = ?, "
                              "party_cleared_by_user_id = ? WHERE id = ?"),
               {cleared_on, line_id, by_id, voucher_line_id});
}

// The voucher's first line on the ledger, for a voucher of the company.
QVariant ledger_reco_first_line_on(const Database& db, qint64 company_id, qint64 voucher_id, qint64 ledger_id)
{
    return db
        .execute(QStringLiteral("SELECT MIN(vl.id) FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                "WHERE vl.voucher_id = ? AND vl.ledger_id = ? AND v.company_id = ?"),
                 {voucher_id, ledger_id, company_id})
        .scalar();
}

} // namespace

// ------------------------------------------------------------------ vouchers

PostedVoucher LedgerReconciler::create_voucher_for_line(qint64 statement_line_id, qint64 ledger_id,
                                                        const VoucherDraft& draft, const Actor& actor)
{
    lreco_d::require_write(actor);
    Transaction tx(db);
    const Row line = ledger_reco_open_line(db, company_id, statement_line_id, ledger_id);
    // Posting runs inside this transaction (a savepoint), so a voucher that
    // cannot be linked is not left behind.
    VoucherEngine engine(db, company_id, actor);
    const PostedVoucher posted = engine.post(draft);
    const QVariant entry = ledger_reco_first_line_on(db, company_id, posted.voucher_id, ledger_id);
    if (entry.isNull())
        throw UserError(QStringLiteral("The voucher has no line on the ledger being reconciled, so it cannot be "
                                       "linked to the statement line; nothing was posted."));
    ledger_reco_link(tx, statement_line_id, entry.toLongLong(), line.text(u"txn_date"), user_ref(actor),
                     lreco_d::acting_user_id(actor));
    tx.commit();
    return posted;
}

void LedgerReconciler::link_voucher_to_stmt_line(qint64 statement_line_id, qint64 voucher_id, qint64 ledger_id,
                                                 const Actor& actor)
{
    lreco_d::require_write(actor);
    Transaction tx(db);
    const Row line = ledger_reco_open_line(db, company_id, statement_line_id, ledger_id);
    const QVariant entry = ledger_reco_first_line_on(db, company_id, voucher_id, ledger_id);
    if (entry.isNull())
        throw UserError(
            QStringLiteral("Posted voucher %1 has no line for ledger %2 — cannot link.").arg(voucher_id).arg(ledger_id));
    ledger_reco_link(tx, statement_line_id, entry.toLongLong(), line.text(u"txn_date"), user_ref(actor),
                     lreco_d::acting_user_id(actor));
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

OpenBookLines LedgerReconciler::unmatched_book_lines(qint64 ledger_id, const QString& period_from,
                                                     const QString& period_to) const
{
    return core().unmatched_book_lines(ledger_id, period_from, period_to);
}

double LedgerReconciler::book_balance(qint64 ledger_id, const QString& as_of_date) const
{
    return core().book_balance(ledger_id, as_of_date);
}

qint64 LedgerReconciler::finalise(qint64 statement_id, const Actor& actor, const QString& notes)
{
    return core().finalise(statement_id, actor, notes);
}

ReconciliationHistory LedgerReconciler::history_for_ledger(qint64 ledger_id) const
{
    return core().history_for_ledger(ledger_id);
}

ImportedStatements LedgerReconciler::recent_imports(qint64 ledger_id) const { return core().recent_imports(ledger_id); }

void LedgerReconciler::delete_statement(qint64 statement_id, const Actor& actor)
{
    core().delete_statement(statement_id, actor);
}

std::optional<QString> LedgerReconciler::last_party_cleared_date(qint64 ledger_id) const
{
    return core().last_cleared_date(ledger_id);
}
