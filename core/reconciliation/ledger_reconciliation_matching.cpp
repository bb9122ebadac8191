// Resolving a party statement by hand: candidates, one-to-one and split
// matches, undoing them, ignoring, flagging, and clearing a book entry
// without a statement line.

#include "core/reconciliation/ledger_reconciliation.h"

#include "core/platform/money.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"

#include <QDate>

namespace lreco = ledger_reco;
namespace lreco_d = ledger_reco::detail;

// The statement's sign is turned into the book column to search: a DR line is looked for in
// cr_amount under MIRROR and in dr_amount under SAME. A wrong sign_mode therefore searches the
// opposite side of the ledger.
OpenBookLines LedgerReconciler::candidate_book_lines(qint64 ledger_id, const QString& around_date, double amount,
                                                    const QString& sign, const QString& sign_mode, int days,
                                                    double amount_tolerance, bool split_mode) const
{
    // Text of the wrong form becomes an invalid QDate here, so the single check below refuses both
    // that and a day missing from the calendar, such as 2024-02-30.
    const QDate around = is_iso_date(around_date) ? QDate::fromString(around_date, Qt::ISODate) : QDate();
    if (!around.isValid())
        throw UserError(QStringLiteral("\"%1\" is not a date (YYYY-MM-DD).").arg(around_date));
    return core().candidate_book_lines(ledger_id, around, amount,
                                       reco_core::facing_column(reco_core::party_world(), sign, sign_mode), days,
                                       amount_tolerance, split_mode);
}

void LedgerReconciler::manual_match(qint64 statement_line_id, qint64 voucher_line_id)
{
    // The one-entry case of the split match below: the same core call with a list of one, but with
    // no tolerance given.
    core().match_by_hand(statement_line_id, {voucher_line_id}, std::nullopt);
}

void LedgerReconciler::manual_match_many(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                                         double tolerance)
{
    core().match_by_hand(statement_line_id, voucher_line_ids, tolerance);
}

void LedgerReconciler::unmatch(qint64 statement_line_id) { core().unmatch(statement_line_id); }

int LedgerReconciler::unmatch_all_auto(qint64 statement_id)
{
    return core().unmatch_all_auto(statement_id);
}

// Returns how many lines were really set to IGNORED. Matched lines, lines already ignored and
// other companies' ids are passed over without an error: five ids of which two are matched give 3.
// An id listed twice counts once, and a line ignored earlier keeps its note.
int LedgerReconciler::bulk_ignore(const QVector<qint64>& statement_line_ids, const QString& note)
{
    lreco_d::require_write(actor);
    if (statement_line_ids.isEmpty())
        return 0;
    QVariantList ids;
    for (qint64 id : statement_line_ids)
        ids << id;
    // Both updates below choose their lines with this one condition. Its placeholders take the ids
    // first and the company last, the order in which scope is built.
    const QString chosen = QStringLiteral("id IN (") + lreco_d::placeholders(ids.size())
                           + QStringLiteral(") AND match_status IN ('UNMATCHED', 'FLAGGED') AND statement_id IN "
                                            "(SELECT id FROM ledger_statements WHERE company_id = ?)");
    const QVariantList scope = ids + QVariantList{company_id};
    Transaction tx(db);
    // Any book entries still tied to these lines are released first. The order matters: the
    // subselect looks for UNMATCHED or FLAGGED lines, and after the second update has made them
    // IGNORED it would find none.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL, "
                              "party_cleared_by_user_id = NULL WHERE ledger_statement_line_id IN (SELECT id FROM "
                              "ledger_statement_lines WHERE ")
                   + chosen + QStringLiteral(")"),
               scope);
    // The user and the note are bound ahead of scope because their placeholders stand in the SET
    // part, before the condition. An empty note is stored as NULL.
    const int changed = tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'IGNORED', "
                                                  "matched_voucher_line_id = NULL, resolved_at = datetime('now'), "
                                                  "resolved_by_user_id = ?, notes = ? WHERE ")
                                       + chosen,
                                   QVariantList{core().user_column_value(), note.isEmpty() ? QVariant() : QVariant(note)} + scope)
                            .rowcount();
    tx.commit();
    return changed;
}

void LedgerReconciler::mark_book_line_cleared(qint64 voucher_line_id, const QString& as_of_date)
{
    lreco_d::require_write(actor);
    if (!is_iso_date(as_of_date))
        throw UserError(QStringLiteral("The clearing date must be a date (YYYY-MM-DD), not \"%1\".").arg(as_of_date));
    core().clear_book_line(voucher_line_id, as_of_date);
}

namespace {

// Sets a line of the company aside (ignored or flagged); a match it held is
// released in the same transaction.
void ledger_reco_set_aside(reco_core::ReconcilerCore lines, const Database& db, qint64 line_id, const QString& status,
                           const QVariant& note)
{
    Transaction tx(db);
    lines.set_aside(tx, line_id, status, note);
    tx.commit();
}

} // namespace

void LedgerReconciler::mark_ignored(qint64 statement_line_id, const QString& note)
{
    lreco_d::require_write(actor);
    // An empty note becomes null, as in bulk_ignore, so lines ignored singly and in bulk are
    // stored alike.
    ledger_reco_set_aside(core(), db, statement_line_id, lreco_d::IGNORED, note.isEmpty() ? QVariant() : QVariant(note));
}

void LedgerReconciler::flag(qint64 statement_line_id, const QString& note)
{
    lreco_d::require_write(actor);
    // An empty note stays the empty text here (a null QString binds as text),
    // unlike an ignored line's.
    ledger_reco_set_aside(core(), db, statement_line_id, lreco_d::FLAGGED, QVariant(note));
}

// Touches only a line that is IGNORED now; for any other state, or another company's id, no row
// changes and no error is raised. The line comes back as UNMATCHED even if it was flagged or
// matched before it was ignored, and its note and resolution stamp are wiped. A match released by
// the ignoring is not brought back.
void LedgerReconciler::restore_ignored(qint64 statement_line_id)
{
    lreco_d::require_write(actor);
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'UNMATCHED', resolved_at = NULL, "
                              "resolved_by_user_id = NULL, notes = NULL WHERE id = ? AND match_status = 'IGNORED' "
                              "AND statement_id IN (SELECT id FROM ledger_statements WHERE company_id = ?)"),
               {statement_line_id, company_id});
    tx.commit();
}
