// The reading side of a bank reconciliation (review lists, book balance,
// history) and its end: the finalised snapshot, and the deletion of a
// statement that was never finalised.

#include "core/reconciliation/bank_reconciliation.h"

#include "core/platform/date_format.h"
#include "core/reconciliation/reco_book_reads.h"

namespace bank_reco {

namespace {

// Statement-line lists read through a statement of the reconciler's company.
const char* const LISTS_STATEMENT_LINES =
    "SELECT sl.id, sl.txn_date, sl.amount, sl.sign, sl.narration, sl.reference, sl.match_status, sl.notes "
    "FROM bank_statement_lines sl JOIN bank_statements s ON s.id = sl.statement_id "
    "WHERE sl.statement_id = ? AND s.company_id = ? AND sl.match_status IN ";

// Uncleared book lines of the bank ledger on live vouchers of the company,
// dated within a period. Read from the ledger's lines (their amounts index
// carries the clearing date), each voucher by its id: the date index would
// walk every voucher of the company. They come in voucher order.
const char* const LISTS_UNCLEARED_BOOK =
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
    "AND v.voucher_date BETWEEN ? AND ? AND (vl.cleared_date IS NULL OR vl.cleared_date = '')";

const char* const LISTS_MATCHED_STATES = "('AUTO_MATCHED', 'MANUAL_MATCHED', 'VOUCHER_CREATED')";

QString lists_sum_of(const char* states)
{
    return QStringLiteral("COALESCE(SUM(CASE WHEN sl.match_status IN %1 THEN 1 ELSE 0 END), 0)")
        .arg(QLatin1String(states));
}

} // namespace

StatementLines BankReconciler::matched_lines(qint64 statement_id)
{
    return reco_reads::read_records<StatementLineRecord>(
        db,
        QStringLiteral("SELECT sl.id, sl.txn_date, sl.amount, sl.sign, sl.narration, sl.reference, "
                       "sl.match_status, sl.matched_voucher_line_id, v.voucher_number, v.voucher_type "
                       "FROM bank_statement_lines sl JOIN bank_statements s ON s.id = sl.statement_id "
                       "LEFT JOIN voucher_lines vl ON vl.id = sl.matched_voucher_line_id "
                       "LEFT JOIN vouchers v ON v.id = vl.voucher_id AND v.company_id = s.company_id "
                       "WHERE sl.statement_id = ? AND s.company_id = ? AND sl.match_status IN ")
            + QLatin1String(LISTS_MATCHED_STATES) + QStringLiteral(" ORDER BY sl.txn_date, sl.line_index"),
        {statement_id, company_id});
}

StatementLines BankReconciler::unmatched_statement_lines(qint64 statement_id)
{
    return reco_reads::read_records<StatementLineRecord>(
        db,
        QLatin1String(LISTS_STATEMENT_LINES) + QStringLiteral("('UNMATCHED', 'FLAGGED') ORDER BY sl.txn_date, sl.line_index"),
        {statement_id, company_id});
}

StatementLines BankReconciler::ignored_statement_lines(qint64 statement_id)
{
    return reco_reads::read_records<StatementLineRecord>(
        db, QLatin1String(LISTS_STATEMENT_LINES) + QStringLiteral("('IGNORED') ORDER BY sl.txn_date, sl.line_index"),
        {statement_id, company_id});
}

OpenBookLines BankReconciler::unmatched_book_lines(qint64 bank_ledger_id, const QString& period_from,
                                                   const QString& period_to)
{
    // By date, and within a day in voucher order; sorted here, which costs
    // far less than SQLite's sorter on a year's lines.
    return reco_reads::read_book_lines(db,
                                       QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, "
                                                      "v.narration, v.reference, vl.dr_amount, vl.cr_amount ")
                                           + QLatin1String(LISTS_UNCLEARED_BOOK),
                                       {bank_ledger_id, company_id, period_from, period_to});
}

std::optional<QString> BankReconciler::statement_finalised_at(qint64 statement_id) const
{
    return prior_statements::finalised_at(db, prior_statements::BANK, statement_id);
}

std::optional<StatementRecord> BankReconciler::get_statement(qint64 statement_id)
{
    const auto found = reco_reads::read_records<StatementRecord>(
        db, QStringLiteral("SELECT * FROM bank_statements WHERE id = ? AND company_id = ?"), {statement_id, company_id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<Row> BankReconciler::find_active_statement(qint64 bank_ledger_id)
{
    return db
        .execute(QStringLiteral("SELECT s.id, s.file_name, s.period_from, s.period_to, COUNT(sl.id) AS total, ")
                     + lists_sum_of(LISTS_MATCHED_STATES) + QStringLiteral(" AS matched, ")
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

double BankReconciler::_book_balance(qint64 bank_ledger_id, const QString& as_of_date)
{
    return reco_reads::ledger_book_balance(db, company_id, bank_ledger_id, as_of_date);
}

qint64 BankReconciler::finalise(qint64 statement_id, const Actor& actor, const QString& notes)
{
    require_can_reconcile(actor);
    const auto statement = db.execute(QStringLiteral("SELECT bank_ledger_id, period_from, period_to, statement_closing "
                                                     "FROM bank_statements WHERE id = ? AND company_id = ?"),
                                      {statement_id, company_id})
                               .fetchone();
    if (!statement)
        throw UserError(QStringLiteral("Statement %1 not found.").arg(statement_id));
    // One snapshot per statement: the check and the figures are read under
    // the write lock, so two finalises cannot both pass it.
    Transaction tx(db);
    if (const auto done = prior_statements::finalised_at(db, prior_statements::BANK, statement_id))
        throw UserError(QStringLiteral("This statement was finalised already, on %1.")
                            .arg(date_format::local_time_text(*done)));
    const qint64 ledger = statement->integer(u"bank_ledger_id");
    const QString from = statement->text(u"period_from");
    const QString to = statement->text(u"period_to");
    const double book = _book_balance(ledger, to);
    const double stated = statement->is_null(u"statement_closing") ? book : statement->real(u"statement_closing");
    const auto counts = db.execute(QStringLiteral("SELECT ") + lists_sum_of(LISTS_MATCHED_STATES)
                                       + QStringLiteral(" AS matched, ")
                                       + lists_sum_of("('UNMATCHED', 'FLAGGED', 'IGNORED')")
                                       + QStringLiteral(" AS open FROM bank_statement_lines sl WHERE sl.statement_id = ?"),
                                   {statement_id})
                            .fetchone();
    const qint64 book_open =
        db.execute(QStringLiteral("SELECT COUNT(*) ") + QLatin1String(LISTS_UNCLEARED_BOOK), {ledger, company_id, from, to})
            .scalar()
            .toLongLong();

    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO bank_reconciliations (company_id, bank_ledger_id, statement_id, "
                                  "as_of_date, book_balance, statement_balance, reconciled_balance, matched_count, "
                                  "unmatched_stmt_count, unmatched_book_count, reconciled_by_user_id, notes) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {company_id, ledger, statement_id, to, book, stated, book, counts->integer(u"matched"),
                    counts->integer(u"open"), book_open, user_column_value(actor),
                    notes.isEmpty() ? QVariant() : QVariant(notes)})
            .lastrowid();
    tx.commit();
    return id;
}

std::optional<QString> BankReconciler::last_cleared_date(qint64 bank_ledger_id)
{
    const QVariant cleared =
        db.execute(QStringLiteral("SELECT MAX(vl.cleared_date) FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                  "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                  "AND vl.cleared_date IS NOT NULL AND vl.cleared_date <> ''"),
                   {bank_ledger_id, company_id})
            .scalar();
    const QVariant ignored =
        db.execute(QStringLiteral("SELECT MAX(sl.txn_date) FROM bank_statement_lines sl "
                                  "JOIN bank_statements s ON s.id = sl.statement_id "
                                  "WHERE s.company_id = ? AND s.bank_ledger_id = ? AND sl.match_status = 'IGNORED'"),
                   {company_id, bank_ledger_id})
            .scalar();
    if (!cleared.isNull() || !ignored.isNull())
        return std::max(cleared.toString(), ignored.toString());
    const QVariant snapshot = db.execute(QStringLiteral("SELECT MAX(as_of_date) FROM bank_reconciliations "
                                                        "WHERE company_id = ? AND bank_ledger_id = ?"),
                                         {company_id, bank_ledger_id})
                                  .scalar();
    if (snapshot.isNull())
        return std::nullopt;
    return snapshot.toString();
}

ImportedStatements BankReconciler::recent_imports(qint64 bank_ledger_id)
{
    return reco_reads::read_records<ImportedStatement>(
        db, QStringLiteral("SELECT s.id, s.file_name, s.period_from, s.period_to, s.statement_opening, "
                                "s.statement_closing, s.import_method, s.imported_at, "
                                "(SELECT COUNT(*) FROM bank_statement_lines sl WHERE sl.statement_id = s.id) AS total_lines, "
                                "(SELECT COUNT(*) FROM bank_statement_lines sl WHERE sl.statement_id = s.id "
                                "AND sl.match_status IN ")
                     + QLatin1String(LISTS_MATCHED_STATES)
                     + QStringLiteral(") AS matched, "
                                      "(SELECT COUNT(*) FROM bank_statement_lines sl WHERE sl.statement_id = s.id "
                                      "AND sl.match_status = 'UNMATCHED') AS unmatched, "
                                      "(SELECT COUNT(*) FROM bank_statement_lines sl WHERE sl.statement_id = s.id "
                                      "AND sl.match_status IN ('IGNORED', 'FLAGGED')) AS resolved_other, "
                                      "(SELECT COUNT(*) FROM bank_reconciliations r WHERE r.statement_id = s.id) AS finalised "
                                      "FROM bank_statements s WHERE s.company_id = ? AND s.bank_ledger_id = ? "
                                      "ORDER BY s.imported_at DESC, s.id DESC"),
        {company_id, bank_ledger_id});
}

ReconciliationHistory BankReconciler::history_for_ledger(qint64 bank_ledger_id)
{
    return reco_reads::read_records<ReconciliationRecord>(
        db, QStringLiteral("SELECT r.id, r.statement_id, r.as_of_date, r.book_balance, r.statement_balance, "
                                "r.reconciled_balance, r.matched_count, r.unmatched_stmt_count, "
                                "r.unmatched_book_count, r.finalised_at, r.notes, s.statement_closing "
                                "FROM bank_reconciliations r LEFT JOIN bank_statements s ON s.id = r.statement_id "
                                "WHERE r.company_id = ? AND r.bank_ledger_id = ? "
                                "ORDER BY r.as_of_date DESC, r.finalised_at DESC, r.id DESC"),
        {company_id, bank_ledger_id});
}

void BankReconciler::delete_statement(qint64 statement_id, const Actor& actor)
{
    require_can_reconcile(actor);
    if (!get_statement(statement_id))
        return;
    const qint64 snapshots = db.execute(QStringLiteral("SELECT COUNT(*) FROM bank_reconciliations WHERE statement_id = ?"),
                                        {statement_id})
                                 .scalar()
                                 .toLongLong();
    if (snapshots > 0)
        throw UserError(QStringLiteral("This statement is referenced by %1 finalised reconciliation(s). "
                                       "Delete the reconciliation snapshot(s) first.")
                            .arg(snapshots));
    Transaction tx(db);
    drop_statement(tx, statement_id);
    tx.commit();
}

} // namespace bank_reco
