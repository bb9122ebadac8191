// Vouchers for party statement lines, the review lists, the book balance,
// finalising, history and deleting a statement.

#include "core/reconciliation/ledger_reconciliation.h"

#include "core/books/voucher_engine.h"
#include "core/platform/date_format.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"
#include "core/reconciliation/reco_book_reads.h"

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

const QString LEDGER_RECO_NOT_PARTY_CLEARED =
    QStringLiteral("(vl.party_cleared_date IS NULL OR vl.party_cleared_date = '')");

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

// ------------------------------------------------------------------ review lists

namespace {

// One of the statement review lists: the company's statement lines in the
// given states, in file order within each date. `fields` and `joins` are
// constants of this file.
StatementLines ledger_reco_review_list(const Database& db, qint64 company_id, qint64 statement_id, const QString& fields,
                                     const QString& joins, const QString& states)
{
    return reco_reads::read_records<StatementLineRecord>(
        db,
        QStringLiteral("SELECT ") + fields
            + QStringLiteral(" FROM ledger_statement_lines l JOIN ledger_statements s ON s.id = l.statement_id ") + joins
            + QStringLiteral(" WHERE l.statement_id = ? AND s.company_id = ? AND l.match_status IN (") + states
            + QStringLiteral(") ORDER BY l.txn_date, l.line_index"),
        {statement_id, company_id});
}

const QString LEDGER_RECO_LINE_FIELDS = QStringLiteral("l.id, l.txn_date, l.amount, l.sign, l.narration, l.reference");

} // namespace

StatementLines LedgerReconciler::matched_lines(qint64 statement_id) const
{
    // An outer join: a line whose book entry is gone is still listed.
    return ledger_reco_review_list(
        db, company_id, statement_id,
        LEDGER_RECO_LINE_FIELDS
            + QStringLiteral(", l.match_status, l.matched_voucher_line_id, v.voucher_number, v.voucher_type"),
        QStringLiteral("LEFT JOIN voucher_lines vl ON vl.id = l.matched_voucher_line_id "
                       "LEFT JOIN vouchers v ON v.id = vl.voucher_id"),
        QStringLiteral("'AUTO_MATCHED', 'MANUAL_MATCHED', 'VOUCHER_CREATED'"));
}

StatementLines LedgerReconciler::unmatched_statement_lines(qint64 statement_id) const
{
    return ledger_reco_review_list(db, company_id, statement_id,
                                   LEDGER_RECO_LINE_FIELDS + QStringLiteral(", l.match_status, l.notes"), {},
                                   QStringLiteral("'UNMATCHED', 'FLAGGED'"));
}

StatementLines LedgerReconciler::ignored_statement_lines(qint64 statement_id) const
{
    return ledger_reco_review_list(db, company_id, statement_id, LEDGER_RECO_LINE_FIELDS + QStringLiteral(", l.notes"),
                                   {}, QStringLiteral("'IGNORED'"));
}

OpenBookLines LedgerReconciler::unmatched_book_lines(qint64 ledger_id, const QString& period_from,
                                                     const QString& period_to) const
{
    // From the ledger's lines in voucher order, each voucher by its id, then
    // put in date order here: cheaper than walking every voucher by date.
    return reco_reads::read_book_lines(
        db,
        QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, "
                       "v.reference, vl.dr_amount, vl.cr_amount FROM voucher_lines vl "
                       "CROSS JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ? "
                       "AND v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date >= ? "
                       "AND v.voucher_date <= ? AND ")
            + LEDGER_RECO_NOT_PARTY_CLEARED,
        {ledger_id, company_id, period_from, period_to});
}

double LedgerReconciler::book_balance(qint64 ledger_id, const QString& as_of_date) const
{
    return reco_reads::ledger_book_balance(db, company_id, ledger_id, as_of_date);
}

// ------------------------------------------------------------------ finalise and history

qint64 LedgerReconciler::finalise(qint64 statement_id, const Actor& actor, const QString& notes)
{
    lreco_d::require_write(actor);
    const auto st = db.execute(QStringLiteral("SELECT ledger_id, period_from, period_to, statement_closing "
                                              "FROM ledger_statements WHERE id = ? AND company_id = ?"),
                               {statement_id, company_id})
                        .fetchone();
    if (!st)
        throw UserError(QStringLiteral("Statement %1 not found.").arg(statement_id));
    // One snapshot per statement, checked and figured under the write lock.
    Transaction tx(db);
    if (const auto done = prior_statements::finalised_at(db, prior_statements::PARTY, statement_id))
        throw UserError(QStringLiteral("This statement was finalised already, on %1.")
                            .arg(date_format::local_time_text(*done)));
    const qint64 ledger_id = st->integer(u"ledger_id");
    const QString as_of = st->text(u"period_to");
    const double book = book_balance(ledger_id, as_of);
    const double statement = st->is_null(u"statement_closing") ? book : st->real(u"statement_closing");
    const auto counts =
        db.execute(QStringLiteral("SELECT COALESCE(SUM(match_status IN ('AUTO_MATCHED', 'MANUAL_MATCHED', "
                                  "'VOUCHER_CREATED')), 0) AS matched, COALESCE(SUM(match_status IN ('UNMATCHED', "
                                  "'FLAGGED', 'IGNORED')), 0) AS unmatched FROM ledger_statement_lines "
                                  "WHERE statement_id = ?"),
                   {statement_id})
            .fetchone();
    const qint64 open_book =
        db.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                                  "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                  "AND v.voucher_date >= ? AND v.voucher_date <= ? AND ")
                       + LEDGER_RECO_NOT_PARTY_CLEARED,
                   {ledger_id, company_id, st->text(u"period_from"), as_of})
            .scalar()
            .toLongLong();
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO ledger_reconciliations (company_id, ledger_id, statement_id, as_of_date, "
                                  "book_balance, statement_balance, matched_count, unmatched_stmt_count, "
                                  "unmatched_book_count, reconciled_by_user_id, notes) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {company_id, ledger_id, statement_id, as_of, book, statement, counts->integer(u"matched"),
                    counts->integer(u"unmatched"), open_book, user_ref(actor),
                    notes.isEmpty() ? QVariant() : QVariant(notes)})
            .lastrowid();
    tx.commit();
    return id;
}

ReconciliationHistory LedgerReconciler::history_for_ledger(qint64 ledger_id) const
{
    return reco_reads::read_records<ReconciliationRecord>(
        db, QStringLiteral("SELECT r.id, r.statement_id, r.as_of_date, r.book_balance, r.statement_balance, "
                                "r.matched_count, r.unmatched_stmt_count, r.unmatched_book_count, r.finalised_at, "
                                "r.notes, s.statement_closing "
                                "FROM ledger_reconciliations r LEFT JOIN ledger_statements s ON s.id = r.statement_id "
                                "WHERE r.company_id = ? AND r.ledger_id = ? "
                                "ORDER BY r.as_of_date DESC, r.finalised_at DESC"),
        {company_id, ledger_id});
}

ImportedStatements LedgerReconciler::recent_imports(qint64 ledger_id) const
{
    return reco_reads::read_records<ImportedStatement>(
        db, QStringLiteral(
                     "SELECT s.id, s.file_name, s.period_from, s.period_to, s.sign_mode, s.import_method, s.imported_at, "
                     "(SELECT COUNT(*) FROM ledger_statement_lines l WHERE l.statement_id = s.id) AS total_lines, "
                     "(SELECT COUNT(*) FROM ledger_statement_lines l WHERE l.statement_id = s.id AND l.match_status "
                     "IN ('AUTO_MATCHED', 'MANUAL_MATCHED', 'VOUCHER_CREATED')) AS matched, "
                     "(SELECT COUNT(*) FROM ledger_statement_lines l WHERE l.statement_id = s.id "
                     "AND l.match_status = 'UNMATCHED') AS unmatched, "
                     "(SELECT COUNT(*) FROM ledger_statement_lines l WHERE l.statement_id = s.id "
                     "AND l.match_status IN ('IGNORED', 'FLAGGED')) AS resolved_other, "
                     "(SELECT COUNT(*) FROM ledger_reconciliations r WHERE r.statement_id = s.id) AS finalised "
                     "FROM ledger_statements s WHERE s.company_id = ? AND s.ledger_id = ? "
                     "ORDER BY s.imported_at DESC"),
        {company_id, ledger_id});
}

void LedgerReconciler::delete_statement(qint64 statement_id, const Actor& actor)
{
    lreco_d::require_write(actor);
    if (db.execute(QStringLiteral("SELECT 1 FROM ledger_statements WHERE id = ? AND company_id = ?"),
                   {statement_id, company_id})
            .scalar()
            .isNull())
        return;
    const qint64 snapshots =
        db.execute(QStringLiteral("SELECT COUNT(*) FROM ledger_reconciliations WHERE statement_id = ?"), {statement_id})
            .scalar()
            .toLongLong();
    if (snapshots != 0)
        throw UserError(QStringLiteral("This statement is referenced by %1 finalised reconciliation(s). Delete the "
                                       "snapshot(s) first.")
                            .arg(snapshots));
    Transaction tx(db);
    drop_statement(tx, statement_id);
    tx.commit();
}

void LedgerReconciler::drop_statement(Transaction& tx, qint64 statement_id)
{
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL, "
                              "party_cleared_by_user_id = NULL WHERE ledger_statement_line_id IN "
                              "(SELECT id FROM ledger_statement_lines WHERE statement_id = ?)"),
               {statement_id});
    tx.execute(QStringLiteral("DELETE FROM ledger_statements WHERE id = ?"), {statement_id});
}

std::optional<QString> LedgerReconciler::last_party_cleared_date(qint64 ledger_id) const
{
    const QString cleared =
        db.execute(QStringLiteral("SELECT MAX(vl.party_cleared_date) FROM voucher_lines vl "
                                  "JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ? AND v.company_id = ? "
                                  "AND v.is_cancelled = 0 AND vl.party_cleared_date IS NOT NULL "
                                  "AND vl.party_cleared_date <> ''"),
                   {ledger_id, company_id})
            .scalar()
            .toString();
    const QString ignored =
        db.execute(QStringLiteral("SELECT MAX(l.txn_date) FROM ledger_statement_lines l JOIN ledger_statements s "
                                  "ON s.id = l.statement_id WHERE s.company_id = ? AND s.ledger_id = ? "
                                  "AND l.match_status = 'IGNORED'"),
                   {company_id, ledger_id})
            .scalar()
            .toString();
    if (!cleared.isEmpty() || !ignored.isEmpty())
        return std::max(cleared, ignored);
    const QVariant snapshot = db.execute(QStringLiteral("SELECT MAX(as_of_date) FROM ledger_reconciliations "
                                                        "WHERE company_id = ? AND ledger_id = ?"),
                                         {company_id, ledger_id})
                                  .scalar();
    if (snapshot.isNull())
        return std::nullopt;
    return snapshot.toString();
}
