// Matching: the automatic pairing, candidate search, one-to-one and split
// matches, undoing them, clearing a book line without a statement line,
// ignoring and flagging.

#include "core/reconciliation/bank_reconciliation.h"

#include <QDate>
#include <QRegularExpression>

namespace bank_reco {

namespace {

// Gives the date or throws a UserError that opens with what. Both tests are needed: the pattern
// holds the text to the YYYY-MM-DD shape, and isValid refuses days the calendar lacks, so
// 2024-02-30 passes the first and fails the second. Empty text is refused too.
QDate match_iso_date(const QString& text, const QString& what)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!iso.match(text).hasMatch() || !date.isValid())
        throw UserError(what + QStringLiteral(" is not a date (YYYY-MM-DD): ") + text);
    return date;
}

} // namespace

// The date is checked before the search starts, and facing_column turns the statement's sign into
// the book column to search.
OpenBookLines BankReconciler::candidate_book_lines(qint64 bank_ledger_id, const QString& around_date, double amount,
                                                  const QString& sign, int days, double amount_tolerance,
                                                  bool split_mode)
{
    const QDate around = match_iso_date(around_date, QStringLiteral("The date to search around"));
    return core().candidate_book_lines(bank_ledger_id, around, amount,
                                       reco_core::facing_column(reco_core::bank_world(), sign, {}), days,
                                       amount_tolerance, split_mode);
}

AutoMatchResult BankReconciler::auto_match(qint64 statement_id)
{
    return core().auto_match(statement_id);
}

// Takes the same road as a split match, with a list of one and no tolerance.
void BankReconciler::manual_match(qint64 statement_line_id, qint64 voucher_line_id)
{
    // One to one: the amounts need not agree.
    core().match_by_hand(statement_line_id, {voucher_line_id}, std::nullopt);
}

void BankReconciler::manual_match_many(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                                       double tolerance)
{
    core().match_by_hand(statement_line_id, voucher_line_ids, tolerance);
}

void BankReconciler::unmatch(qint64 statement_line_id) { core().unmatch(statement_line_id); }

int BankReconciler::unmatch_all_auto(qint64 statement_id)
{
    return core().unmatch_all_auto(statement_id);
}

void BankReconciler::mark_book_line_cleared(qint64 voucher_line_id, const QString& as_of_date)
{
    require_can_reconcile();
    // Called only for its throw: the core gets the date as text, so a malformed one must stop
    // here.
    match_iso_date(as_of_date, QStringLiteral("The clearing date"));
    core().clear_book_line(voucher_line_id, as_of_date);
}

// An empty note is handed on as a null value, unlike in flag. set_aside works inside the
// transaction opened here, so the commit is this method's task.
void BankReconciler::mark_ignored(qint64 statement_line_id, const QString& note)
{
    require_can_reconcile();
    Transaction tx(db);
    core().set_aside(tx, statement_line_id, QString::fromLatin1(line_state::IGNORED),
                     note.isEmpty() ? QVariant() : QVariant(note));
    tx.commit();
}

// The ids share one transaction, committed after the last, so a throw on one of them skips the
// commit for all. An id given twice counts twice: 7, 7, 9 returns 3. An empty list returns 0
// before a transaction is opened, but after the check of the user's right.
int BankReconciler::bulk_ignore(const QVector<qint64>& statement_line_ids, const QString& note)
{
    require_can_reconcile();
    if (statement_line_ids.isEmpty())
        return 0;
    reco_core::ReconcilerCore lines = core();
    Transaction tx(db);
    for (qint64 id : statement_line_ids)
        lines.set_aside(tx, id, QString::fromLatin1(line_state::IGNORED), note.isEmpty() ? QVariant() : QVariant(note));
    tx.commit();
    // One for each id asked, as the screen reports it.
    return int(statement_line_ids.size());
}

// A null note is swapped for an empty text, so the core never gets a null here.
void BankReconciler::flag(qint64 statement_line_id, const QString& note)
{
    require_can_reconcile();
    Transaction tx(db);
    // A flag keeps its note even when it is empty.
    core().set_aside(tx, statement_line_id, QString::fromLatin1(line_state::FLAGGED),
                     QVariant(note.isNull() ? QStringLiteral("") : note));
    tx.commit();
}

} // namespace bank_reco
