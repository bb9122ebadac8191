// Resolving a party statement by hand: candidates, one-to-one and split
// matches, undoing them, ignoring, flagging, and clearing a book entry
// without a statement line.

#include "core/reconciliation/reco_book_reads.h"
#include "core/reconciliation/ledger_reconciliation.h"
#include "core/reconciliation/prior_statement.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/reconciliation/ledger_reconciliation_detail.h"

#include <QDate>

namespace lreco = ledger_reco;
namespace lreco_d = ledger_reco::detail;

namespace {

const QString LEDGER_RECO_NOT_LOADED = QStringLiteral("One or more ledger entries could not be loaded.");
const QString LEDGER_RECO_TAKEN =
    QStringLiteral("One of the chosen ledger entries is already matched to a different statement line.");
const QString LEDGER_RECO_WRONG_SIDE =
    QStringLiteral("One of the chosen ledger entries is not on the side of the books this statement line faces.");

// The book column a statement sign faces under a sign mode.
QString ledger_reco_facing_column(const QString& sign, const QString& sign_mode)
{
    const bool mirror = sign_mode.isEmpty() || sign_mode == lreco::MIRROR;
    const bool debit = sign == QLatin1String("DR");
    if (mirror)
        return debit ? QStringLiteral("cr_amount") : QStringLiteral("dr_amount");
    return debit ? QStringLiteral("dr_amount") : QStringLiteral("cr_amount");
}

// The chosen entries, only those of the statement's ledger on live vouchers
// of the company; anything else reads as not loaded.
QVector<Row> ledger_reco_load_entries(Transaction& tx, qint64 company_id, qint64 ledger_id, const QVector<qint64>& ids)
{
    QVariantList params;
    for (qint64 id : ids)
        params << id;
    params << ledger_id << company_id;
    return tx
        .execute(QStringLiteral("SELECT vl.id, vl.dr_amount, vl.cr_amount, vl.ledger_statement_line_id "
                                "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.id IN (")
                     + lreco_d::placeholders(ids.size())
                     + QStringLiteral(") AND vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0"),
                 params)
        .rows();
}

} // namespace

OpenBookLines LedgerReconciler::candidate_book_lines(qint64 ledger_id, const QString& around_date, double amount,
                                                    const QString& sign, const QString& sign_mode, int days,
                                                    double amount_tolerance, bool split_mode) const
{
    const QDate around = is_iso_date(around_date) ? QDate::fromString(around_date, Qt::ISODate) : QDate();
    if (!around.isValid())
        throw UserError(QStringLiteral("\"%1\" is not a date (YYYY-MM-DD).").arg(around_date));
    if (split_mode)
        days = std::max(days, 14);
    const double high = round2(amount + amount_tolerance);
    const double low = split_mode ? 0.0 : std::max(0.0, round2(amount - amount_tolerance));
    const QString side = QStringLiteral("vl.") + ledger_reco_facing_column(sign, sign_mode);
    return reco_reads::read_records<OpenBookLine>(
        db, QStringLiteral("SELECT vl.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, "
                                "vl.dr_amount, vl.cr_amount FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                "AND v.voucher_date >= ? AND v.voucher_date <= ? "
                                "AND (vl.party_cleared_date IS NULL OR vl.party_cleared_date = '') AND ")
                     + side + QStringLiteral(" > 0 AND ") + side + QStringLiteral(" >= ? AND ") + side
                     + QStringLiteral(" <= ? ORDER BY v.voucher_date"),
                 {ledger_id, company_id, around.addDays(-days).toString(Qt::ISODate),
                  around.addDays(days).toString(Qt::ISODate), low, high});
}

void LedgerReconciler::manual_match(qint64 statement_line_id, qint64 voucher_line_id, const Actor& actor)
{
    match_by_hand(statement_line_id, {voucher_line_id}, actor, std::nullopt);
}

void LedgerReconciler::manual_match_many(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                                         const Actor& actor, double tolerance)
{
    match_by_hand(statement_line_id, voucher_line_ids, actor, tolerance);
}

void LedgerReconciler::match_by_hand(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                                     const Actor& actor, std::optional<double> tolerance)
{
    lreco_d::require_write(actor);
    if (voucher_line_ids.isEmpty())
        throw UserError(QStringLiteral("Pick at least one ledger entry to match."));
    if (tolerance)
        require_finite(*tolerance, QStringLiteral("Tolerance"));
    Transaction tx(db);
    const auto line = lreco_d::company_line(db, company_id, statement_line_id);
    if (!line)
        throw UserError(lreco_d::LINE_NOT_FOUND);
    const QVector<Row> entries =
        ledger_reco_load_entries(tx, company_id, line->integer(u"ledger_id"), voucher_line_ids);
    if (entries.size() != voucher_line_ids.size())
        throw UserError(LEDGER_RECO_NOT_LOADED);
    const QString side = ledger_reco_facing_column(line->text(u"sign"), line->text(u"sign_mode"));
    qint64 total_cents = 0;
    for (const Row& e : entries) {
        if (!e.is_null(u"ledger_statement_line_id") && e.integer(u"ledger_statement_line_id") != statement_line_id)
            throw UserError(LEDGER_RECO_TAKEN);
        if (!(e.real(side) > 0))
            throw UserError(LEDGER_RECO_WRONG_SIDE);
        total_cents += to_cents(e.real(side));
    }
    const qint64 line_cents = to_cents(line->real(u"amount"));
    if (tolerance && std::llabs(total_cents - line_cents) > to_cents(*tolerance))
        throw UserError(QStringLiteral("Selected entries total %1, but the statement line is %2. Pick entries whose "
                                       "total matches (within %3).")
                            .arg(fmt_money(double(total_cents) / 100.0), fmt_money(double(line_cents) / 100.0),
                                 fmt_money(*tolerance)));

    // The line's earlier partners go first, so none is left pointing at it.
    lreco_d::release_book_links(tx, statement_line_id);
    tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'MANUAL_MATCHED', "
                              "matched_voucher_line_id = ?, resolved_at = datetime('now'), resolved_by_user_id = ? "
                              "WHERE id = ?"),
               {voucher_line_ids.first(), user_ref(actor), statement_line_id});
    QVariantList params{line->text(u"txn_date"), statement_line_id, lreco_d::acting_user_id(actor)};
    for (qint64 id : voucher_line_ids)
        params << id;
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = ?, ledger_statement_line_id = ?, "
                              "party_cleared_by_user_id = ? WHERE id IN (")
                   + lreco_d::placeholders(voucher_line_ids.size()) + QStringLiteral(")"),
               params);
    tx.commit();
}

void LedgerReconciler::unmatch(qint64 statement_line_id, const Actor& actor) { core().unmatch(statement_line_id, actor); }

int LedgerReconciler::unmatch_all_auto(qint64 statement_id, const Actor& actor)
{
    return core().unmatch_all_auto(statement_id, actor);
}

int LedgerReconciler::bulk_ignore(const QVector<qint64>& statement_line_ids, const QString& note, const Actor& actor)
{
    lreco_d::require_write(actor);
    if (statement_line_ids.isEmpty())
        return 0;
    QVariantList ids;
    for (qint64 id : statement_line_ids)
        ids << id;
    const QString chosen = QStringLiteral("id IN (") + lreco_d::placeholders(ids.size())
                           + QStringLiteral(") AND match_status IN ('UNMATCHED', 'FLAGGED') AND statement_id IN "
                                            "(SELECT id FROM ledger_statements WHERE company_id = ?)");
    const QVariantList scope = ids + QVariantList{company_id};
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL, "
                              "party_cleared_by_user_id = NULL WHERE ledger_statement_line_id IN (SELECT id FROM "
                              "ledger_statement_lines WHERE ")
                   + chosen + QStringLiteral(")"),
               scope);
    const int changed = tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'IGNORED', "
                                                  "matched_voucher_line_id = NULL, resolved_at = datetime('now'), "
                                                  "resolved_by_user_id = ?, notes = ? WHERE ")
                                       + chosen,
                                   QVariantList{user_ref(actor), note.isEmpty() ? QVariant() : QVariant(note)} + scope)
                            .rowcount();
    tx.commit();
    return changed;
}

void LedgerReconciler::mark_book_line_cleared(qint64 voucher_line_id, const QString& as_of_date, const Actor& actor)
{
    lreco_d::require_write(actor);
    if (!is_iso_date(as_of_date))
        throw UserError(QStringLiteral("The clearing date must be a date (YYYY-MM-DD), not \"%1\".").arg(as_of_date));
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = ?, party_cleared_by_user_id = ? "
                              "WHERE id = ? AND voucher_id IN (SELECT id FROM vouchers WHERE company_id = ?)"),
               {as_of_date, lreco_d::acting_user_id(actor), voucher_line_id, company_id});
    tx.commit();
}

namespace {

// Sets a line of the company aside (ignored or flagged); a match it held is
// released in the same transaction.
void ledger_reco_set_aside(const Database& db, qint64 company_id, qint64 line_id, const QString& status,
                           const QVariant& note, const QVariant& by)
{
    Transaction tx(db);
    if (!lreco_d::company_line(db, company_id, line_id))
        return;
    lreco_d::release_book_links(tx, line_id);
    tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = ?, matched_voucher_line_id = NULL, "
                              "resolved_at = datetime('now'), resolved_by_user_id = ?, notes = ? WHERE id = ?"),
               {status, by, note, line_id});
    tx.commit();
}

} // namespace

void LedgerReconciler::mark_ignored(qint64 statement_line_id, const Actor& actor, const QString& note)
{
    lreco_d::require_write(actor);
    ledger_reco_set_aside(db, company_id, statement_line_id, lreco_d::IGNORED,
                          note.isEmpty() ? QVariant() : QVariant(note), user_ref(actor));
}

void LedgerReconciler::flag(qint64 statement_line_id, const QString& note, const Actor& actor)
{
    lreco_d::require_write(actor);
    // An empty note stays the empty text here (a null QString binds as text),
    // unlike an ignored line's.
    ledger_reco_set_aside(db, company_id, statement_line_id, lreco_d::FLAGGED, QVariant(note),
                          user_ref(actor));
}

void LedgerReconciler::restore_ignored(qint64 statement_line_id, const Actor& actor)
{
    lreco_d::require_write(actor);
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE ledger_statement_lines SET match_status = 'UNMATCHED', resolved_at = NULL, "
                              "resolved_by_user_id = NULL, notes = NULL WHERE id = ? AND match_status = 'IGNORED' "
                              "AND statement_id IN (SELECT id FROM ledger_statements WHERE company_id = ?)"),
               {statement_line_id, company_id});
    tx.commit();
}
