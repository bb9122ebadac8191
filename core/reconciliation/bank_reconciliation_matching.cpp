// Matching by hand: candidate search, one-to-one and split matches, undoing
// them, clearing a book line without a statement line, ignoring and flagging.

#include "core/reconciliation/reco_book_reads.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "core/reconciliation/prior_statement.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"

#include <QDate>
#include <QRegularExpression>

#include <cstdlib>

namespace bank_reco {

namespace {

// A statement line of this company's statements, with its statement's ledger.
std::optional<Row> match_statement_line(const Database& db, qint64 company_id, qint64 statement_line_id)
{
    return db
        .execute(QStringLiteral("SELECT l.id, l.txn_date, l.amount, l.sign, l.match_status, s.bank_ledger_id "
                                "FROM bank_statement_lines l JOIN bank_statements s ON s.id = l.statement_id "
                                "WHERE l.id = ? AND s.company_id = ?"),
                 {statement_line_id, company_id})
        .fetchone();
}

// The book column a statement line's side faces: money in ("CR") is a debit
// of the bank ledger, anything else a credit.
QString match_book_side(const QString& sign)
{
    return sign == QLatin1String("CR") ? QStringLiteral("dr_amount") : QStringLiteral("cr_amount");
}

// Releases every book line a statement line cleared.
void match_release_book_lines(Transaction& tx, qint64 statement_line_id)
{
    reco_core::release_book_links(reco_core::bank_world(), tx, statement_line_id);
}

QString match_placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Sets a statement line aside (ignored or flagged): the book lines it had
// cleared are released with it, so no book line stays cleared by a line
// that no longer counts as matched.
void match_set_aside(const Database& db, qint64 company_id, Transaction& tx, qint64 statement_line_id,
                     const QString& state, const QVariant& note, const QVariant& user)
{
    if (!match_statement_line(db, company_id, statement_line_id))
        return;
    match_release_book_lines(tx, statement_line_id);
    tx.execute(QStringLiteral("UPDATE bank_statement_lines SET match_status = ?, matched_voucher_line_id = NULL, "
                              "resolved_at = datetime('now'), resolved_by_user_id = ?, notes = ? WHERE id = ?"),
               {state, user, note, statement_line_id});
}

// Links a statement line to the chosen book lines of its own ledger and
// company, on live vouchers and on its matching side. With `tolerance` the
// chosen lines must add up to the statement amount within it (in cents).
void match_link(const Database& db, qint64 company_id, qint64 statement_line_id, const QVector<qint64>& ids,
                const QVariant& user, std::optional<double> tolerance)
{
    Transaction tx(db);
    const auto line = match_statement_line(db, company_id, statement_line_id);
    if (!line)
        throw UserError(QStringLiteral("Statement line not found."));
    const QString side = match_book_side(line->text(u"sign"));

    QVariantList params;
    for (qint64 id : ids)
        params << id;
    params << line->integer(u"bank_ledger_id") << company_id;
    const QVector<Row> book =
        db.execute(QStringLiteral("SELECT vl.id, vl.") + side
                       + QStringLiteral(" AS amount, vl.bank_statement_line_id FROM voucher_lines vl "
                                        "JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.id IN (")
                       + match_placeholders(ids.size())
                       + QStringLiteral(") AND vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 AND vl.")
                       + side + QStringLiteral(" > 0"),
                   params)
            .rows();
    if (book.size() < ids.size())
        throw UserError(QStringLiteral("One or more ledger entries could not be loaded."));
    double total = 0;
    for (const Row& r : book) {
        if (!r.is_null(u"bank_statement_line_id") && r.integer(u"bank_statement_line_id") != statement_line_id)
            throw UserError(
                QStringLiteral("One of the chosen ledger entries is already matched to a different bank line."));
        total += round2(r.real(u"amount"));
    }
    total = round2(total);
    const double amount = round2(line->real(u"amount"));
    if (tolerance && std::llabs(to_cents(total) - to_cents(amount)) > to_cents(*tolerance))
        throw UserError(QStringLiteral("Selected entries total %1, but the bank line is %2. Pick entries whose total "
                                       "matches the bank amount (within %3).")
                            .arg(fmt_money(total), fmt_money(amount), fmt_money(*tolerance)));

    match_release_book_lines(tx, statement_line_id);
    tx.execute(QStringLiteral("UPDATE bank_statement_lines SET match_status = 'MANUAL_MATCHED', "
                              "matched_voucher_line_id = ?, resolved_at = datetime('now'), resolved_by_user_id = ? "
                              "WHERE id = ?"),
               {ids.first(), user, statement_line_id});
    QVariantList update{line->text(u"txn_date"), statement_line_id, user};
    for (qint64 id : ids)
        update << id;
    tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = ?, bank_statement_line_id = ?, "
                              "cleared_by_user_id = ? WHERE id IN (")
                   + match_placeholders(ids.size()) + QStringLiteral(")"),
               update);
    tx.commit();
}

QDate match_iso_date(const QString& text, const QString& what)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!iso.match(text).hasMatch() || !date.isValid())
        throw UserError(what + QStringLiteral(" is not a date (YYYY-MM-DD): ") + text);
    return date;
}

} // namespace

OpenBookLines BankReconciler::candidate_book_lines(qint64 bank_ledger_id, const QString& around_date, double amount,
                                                  const QString& sign, int days, double amount_tolerance,
                                                  bool split_mode)
{
    const QDate around = match_iso_date(around_date, QStringLiteral("The date to search around"));
    if (split_mode)
        days = std::max(days, 14);
    const double low = split_mode ? 0.0 : std::max(0.0, round2(amount - amount_tolerance));
    const double high = round2(amount + amount_tolerance);
    const QString side = match_book_side(sign);
    return reco_reads::read_records<OpenBookLine>(
        db, QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, "
                                "vl.dr_amount, vl.cr_amount FROM voucher_lines vl "
                                "JOIN vouchers v ON v.id = vl.voucher_id "
                                "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                "AND v.voucher_date BETWEEN ? AND ? "
                                "AND (vl.cleared_date IS NULL OR vl.cleared_date = '') AND vl.")
                     + side + QStringLiteral(" > 0 AND vl.") + side
                     + QStringLiteral(" BETWEEN ? AND ? ORDER BY v.voucher_date"),
                 {bank_ledger_id, company_id, around.addDays(-days).toString(Qt::ISODate),
                  around.addDays(days).toString(Qt::ISODate), low, high});
}

void BankReconciler::manual_match(qint64 statement_line_id, qint64 voucher_line_id, const Actor& actor)
{
    require_can_reconcile(actor);
    // One to one: the amounts need not agree.
    match_link(db, company_id, statement_line_id, {voucher_line_id}, user_column_value(actor), std::nullopt);
}

void BankReconciler::manual_match_many(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                                       const Actor& actor, double tolerance)
{
    require_can_reconcile(actor);
    if (voucher_line_ids.isEmpty())
        throw UserError(QStringLiteral("Pick at least one ledger entry to match."));
    require_finite(tolerance, QStringLiteral("The tolerance"));
    match_link(db, company_id, statement_line_id, voucher_line_ids, user_column_value(actor), tolerance);
}

void BankReconciler::unmatch(qint64 statement_line_id, const Actor& actor) { core().unmatch(statement_line_id, actor); }

int BankReconciler::unmatch_all_auto(qint64 statement_id, const Actor& actor)
{
    return core().unmatch_all_auto(statement_id, actor);
}

void BankReconciler::mark_book_line_cleared(qint64 voucher_line_id, const QString& as_of_date, const Actor& actor)
{
    require_can_reconcile(actor);
    match_iso_date(as_of_date, QStringLiteral("The clearing date"));
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = ?, cleared_by_user_id = ? WHERE id = ? "
                              "AND voucher_id IN (SELECT id FROM vouchers WHERE company_id = ?)"),
               {as_of_date, user_column_value(actor), voucher_line_id, company_id});
    tx.commit();
}

void BankReconciler::mark_ignored(qint64 statement_line_id, const Actor& actor, const QString& note)
{
    require_can_reconcile(actor);
    Transaction tx(db);
    match_set_aside(db, company_id, tx, statement_line_id, QString::fromLatin1(line_state::IGNORED),
                    note.isEmpty() ? QVariant() : QVariant(note), user_column_value(actor));
    tx.commit();
}

int BankReconciler::bulk_ignore(const QVector<qint64>& statement_line_ids, const Actor& actor, const QString& note)
{
    require_can_reconcile(actor);
    if (statement_line_ids.isEmpty())
        return 0;
    const QVariant user = user_column_value(actor);
    Transaction tx(db);
    for (qint64 id : statement_line_ids)
        match_set_aside(db, company_id, tx, id, QString::fromLatin1(line_state::IGNORED),
                        note.isEmpty() ? QVariant() : QVariant(note), user);
    tx.commit();
    // One for each id asked, as the screen reports it.
    return int(statement_line_ids.size());
}

void BankReconciler::flag(qint64 statement_line_id, const QString& note, const Actor& actor)
{
    require_can_reconcile(actor);
    Transaction tx(db);
    // A flag keeps its note even when it is empty.
    match_set_aside(db, company_id, tx, statement_line_id, QString::fromLatin1(line_state::FLAGGED),
                    QVariant(note.isNull() ? QStringLiteral("") : note), user_column_value(actor));
    tx.commit();
}

} // namespace bank_reco
