// The automatic pairing of statement lines with book lines: only where the
// date, the amount in cents and the side name exactly one line on each side.
// Two equal payments on one day, or several receipts settled by one bank
// credit, are left for the user rather than paired crosswise.

#include "core/reconciliation/bank_reconciliation.h"

#include "core/platform/money.h"

#include <QHash>

namespace bank_reco {

namespace {

struct AutoMatchKey {
    QString date;
    qint64 cents = 0;
    bool money_in = false; // "CR" on the statement, a debit of the bank ledger

    bool operator==(const AutoMatchKey&) const = default;
};

size_t qHash(const AutoMatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.date, key.cents, key.money_in);
}

// The uncleared lines of the bank ledger in the period, on live vouchers of
// the company; auto_match and its count share it. Driven from the ledger's
// lines, each voucher by its id, rather than from every voucher by date.
const char* const AUTOMATCH_BOOK_LINES =
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
    "AND v.voucher_date BETWEEN ? AND ? AND (vl.cleared_date IS NULL OR vl.cleared_date = '')";

} // namespace

AutoMatchResult BankReconciler::auto_match(qint64 statement_id, const Actor& actor)
{
    require_can_reconcile(actor);
    const auto statement = db.execute(QStringLiteral("SELECT bank_ledger_id, period_from, period_to FROM bank_statements "
                                                     "WHERE id = ? AND company_id = ?"),
                                      {statement_id, company_id})
                               .fetchone();
    if (!statement)
        throw UserError(QStringLiteral("Statement %1 not found.").arg(statement_id));
    const QVariantList book_params{statement->integer(u"bank_ledger_id"), company_id, statement->text(u"period_from"),
                                   statement->text(u"period_to")};

    const QVector<Row> lines =
        db.execute(QStringLiteral("SELECT id, txn_date, amount, sign FROM bank_statement_lines "
                                  "WHERE statement_id = ? AND match_status = 'UNMATCHED' ORDER BY line_index"),
                   {statement_id})
            .rows();

    QHash<AutoMatchKey, QVector<qint64>> book_index;
    for (const Row& r : db.execute(QStringLiteral("SELECT vl.id, v.voucher_date, vl.dr_amount, vl.cr_amount ")
                                       + QLatin1String(AUTOMATCH_BOOK_LINES),
                                   book_params)
                            .rows()) {
        const double dr = r.real(u"dr_amount");
        const double cr = r.real(u"cr_amount");
        if (dr > 0)
            book_index[{r.text(u"voucher_date"), to_cents(dr), true}].append(r.integer(u"id"));
        else if (cr > 0)
            book_index[{r.text(u"voucher_date"), to_cents(cr), false}].append(r.integer(u"id"));
    }

    auto key_of = [](const Row& line) {
        const QString sign = line.text(u"sign");
        return AutoMatchKey{line.text(u"txn_date"), to_cents(line.real(u"amount")), sign == QLatin1String("CR")};
    };
    // A sign other than "DR" or "CR" has no key.
    auto has_key = [](const Row& line) {
        const QString sign = line.text(u"sign");
        return sign == QLatin1String("CR") || sign == QLatin1String("DR");
    };
    QHash<AutoMatchKey, int> statement_keys;
    for (const Row& line : lines)
        if (has_key(line))
            ++statement_keys[key_of(line)];

    AutoMatchResult result;
    const QVariant user = user_column_value(actor);
    Transaction tx(db);
    for (const Row& line : lines) {
        if (!has_key(line))
            continue;
        const AutoMatchKey key = key_of(line);
        const auto found = book_index.constFind(key);
        if (found == book_index.constEnd())
            continue;
        if (found->size() > 1 || statement_keys.value(key) > 1) {
            ++result.ambiguous_skipped;
            continue;
        }
        const qint64 line_id = line.integer(u"id");
        const qint64 book_id = found->first();
        tx.execute(QStringLiteral("UPDATE bank_statement_lines SET match_status = 'AUTO_MATCHED', "
                                  "matched_voucher_line_id = ?, resolved_at = datetime('now'), resolved_by_user_id = ? "
                                  "WHERE id = ?"),
                   {book_id, user, line_id});
        tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = ?, bank_statement_line_id = ?, "
                                  "cleared_by_user_id = ? WHERE id = ?"),
                   {line.text(u"txn_date"), line_id, user, book_id});
        ++result.matched;
    }
    tx.commit();

    result.unmatched_stmt = int(db.execute(QStringLiteral("SELECT COUNT(*) FROM bank_statement_lines "
                                                          "WHERE statement_id = ? AND match_status = 'UNMATCHED'"),
                                           {statement_id})
                                    .scalar()
                                    .toLongLong());
    result.unmatched_book =
        int(db.execute(QStringLiteral("SELECT COUNT(*) ") + QLatin1String(AUTOMATCH_BOOK_LINES), book_params)
                .scalar()
                .toLongLong());
    return result;
}

} // namespace bank_reco
