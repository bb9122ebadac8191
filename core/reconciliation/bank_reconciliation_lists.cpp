// The reading side of a bank reconciliation (review lists, book balance,
// history) and its end: the finalised snapshot, and the deletion of a
// statement that was never finalised. All but the active statement are the
// reconciler core's, over the bank's statement world.

#include "core/reconciliation/bank_reconciliation.h"

namespace bank_reco {

namespace {

// Builds one SQL column that counts the lines whose match_status is in the given set. The set is
// pasted into the statement as it stands, brackets and quotes included, so pass only fixed text
// such as "('IGNORED')" and never user input. A NULL status is in no set and falls to ELSE 0.
QString lists_sum_of(const char* states)
{
    return QStringLiteral("COALESCE(SUM(CASE WHEN sl.match_status IN %1 THEN 1 ELSE 0 END), 0)")
        .arg(QLatin1String(states));
}

} // namespace

// Put together anew at each call from the reconciler's present db, company_id and actor, so a
// change to one of them counts from the next call on.
reco_core::ReconcilerCore BankReconciler::core() const { return {db, company_id, reco_core::bank_world(), actor}; }

StatementLineRecords BankReconciler::matched_lines(qint64 statement_id) { return core().matched_lines(statement_id); }

StatementLineRecords BankReconciler::unmatched_statement_lines(qint64 statement_id)
{
    return core().unmatched_statement_lines(statement_id);
}

StatementLineRecords BankReconciler::ignored_statement_lines(qint64 statement_id)
{
    return core().ignored_statement_lines(statement_id);
}

OpenBookLines BankReconciler::unmatched_book_lines(qint64 bank_ledger_id, const QString& period_from,
                                                   const QString& period_to)
{
    return core().unmatched_book_lines(bank_ledger_id, period_from, period_to);
}

std::optional<QString> BankReconciler::statement_finalised_at(qint64 statement_id) const
{
    return core().finalised_at(statement_id);
}

std::optional<StatementRecord> BankReconciler::get_statement(qint64 statement_id)
{
    return core().statement(statement_id);
}

// The active statement is the one with the highest id among the ledger's statements that have no
// row in bank_reconciliations, whatever its period. With ids 4, 5 and 6, where 6 has such a row,
// statement 5 is returned. With none left MAX gives NULL, no row matches, and GROUP BY makes that
// an empty result instead of one row of totals.
std::optional<Row> BankReconciler::find_active_statement(qint64 bank_ledger_id)
{
    // The LEFT JOIN keeps a statement without lines, and COUNT(sl.id) gives it a total of 0 where
    // COUNT(*) would say 1. FLAGGED counts as unmatched, since such a line is still open. A new
    // match_status must be added to one of the three sets, or its lines show in total alone.
    return db
        .execute(QStringLiteral("SELECT s.id, s.file_name, s.period_from, s.period_to, COUNT(sl.id) AS total, ")
                     + lists_sum_of("('AUTO_MATCHED', 'MANUAL_MATCHED', 'VOUCHER_CREATED')") + QStringLiteral(" AS matched, ")
                     + lists_sum_of("('UNMATCHED', 'FLAGGED')") + QStringLiteral(" AS unmatched, ")
                     + lists_sum_of("('IGNORED')")
                     + QStringLiteral(" AS ignored FROM bank_statements s "
                                      "LEFT JOIN bank_statement_lines sl ON sl.statement_id = s.id "
                                      "WHERE s.id = (SELECT MAX(s2.id) FROM bank_statements s2 "
                                      "WHERE s2.company_id = ? AND s2.bank_ledger_id = ? AND NOT EXISTS "
                                      "(SELECT 1 FROM bank_reconciliations r WHERE r.statement_id = s2.id)) "
                                      "GROUP BY s.id"),
                 {company_id, bank_ledger_id})
        .fetchone();
}

double BankReconciler::book_balance(qint64 bank_ledger_id, const QString& as_of_date)
{
    return core().book_balance(bank_ledger_id, as_of_date);
}

qint64 BankReconciler::finalise(qint64 statement_id, const QString& notes)
{
    return core().finalise(statement_id, notes);
}

std::optional<QString> BankReconciler::last_cleared_date(qint64 bank_ledger_id)
{
    return core().last_cleared_date(bank_ledger_id);
}

ImportedStatements BankReconciler::recent_imports(qint64 bank_ledger_id) { return core().recent_imports(bank_ledger_id); }

ReconciliationHistory BankReconciler::history_for_ledger(qint64 bank_ledger_id)
{
    return core().history_for_ledger(bank_ledger_id);
}

void BankReconciler::delete_statement(qint64 statement_id)
{
    core().delete_statement(statement_id);
}

} // namespace bank_reco
