// A bank feed's transactions for one linked account stored as a statement of
// the linked bank ledger. No ownership check: the user linked the account to
// the ledger. A repeat is found by the feed's own transaction id: one the
// ledger holds already as a line's reference, or one given twice in this
// pull, is stored once, so overlapping pulls and a re-linked account never
// import a transaction twice.

#include "core/reconciliation/bank_reconciliation.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

namespace bank_reco {

namespace {

QVariant feed_or_null(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// SHA-256 of "FEED|<label>|<keys sorted as texts>": a fresh row's key is its
// reference, or its position among the fresh rows when it has none. The
// same rows under the same label give the same batch, whatever their order.
QString feed_batch_hash(const QString& source_label, const QVector<statements::StatementLine>& fresh)
{
    QStringList keys;
    keys.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        keys << (fresh[i].reference.isEmpty() ? QString::number(i) : fresh[i].reference);
    std::sort(keys.begin(), keys.end());
    const QString text = QStringLiteral("FEED|") + source_label + QLatin1Char('|') + keys.join(QLatin1Char('|'));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

qint64 BankReconciler::import_feed_account(qint64 bank_ledger_id, const statements::ParseResult& parse_result,
                                           const QString& source_label)
{
    // What the screen reads after a pull must be this pull's check, or none.
    last_balance_check.reset();
    require_can_reconcile();
    require_bank_ledger(bank_ledger_id);
    if (!parse_result.success || parse_result.lines.isEmpty())
        return 0;

    QSet<QString> known;
    for (const Row& r : db.execute(QStringLiteral("SELECT l.reference FROM bank_statement_lines l "
                                                  "JOIN bank_statements s ON s.id = l.statement_id "
                                                  "WHERE s.company_id = ? AND s.bank_ledger_id = ? "
                                                  "AND COALESCE(l.reference, '') <> ''"),
                                   {company_id, bank_ledger_id})
                             .rows())
        known.insert(r.text(u"reference"));
    QVector<statements::StatementLine> fresh;
    for (const statements::StatementLine& row : parse_result.lines) {
        if (row.reference.isEmpty()) {
            fresh.append(row);
            continue;
        }
        if (known.contains(row.reference))
            continue;
        known.insert(row.reference);
        fresh.append(row);
    }
    if (fresh.isEmpty())
        return 0;

    QVector<LineRecord> lines = lines_from_parsed(fresh);
    const QString batch = feed_batch_hash(source_label, fresh);
    const QVariant stored = db.execute(QStringLiteral("SELECT id FROM bank_statements WHERE company_id = ? "
                                                      "AND bank_ledger_id = ? AND file_hash = ?"),
                                       {company_id, bank_ledger_id, batch})
                                .scalar();
    if (!stored.isNull())
        return stored.toLongLong();

    const auto [from, to] =
        resolve_period(lines, std::nullopt, std::nullopt, parse_result.period_from, parse_result.period_to);
    StatementHeader header;
    header.bank_ledger_id = bank_ledger_id;
    header.file_name = source_label;
    header.file_hash = batch;
    header.period_from = from;
    header.period_to = to;
    header.statement_opening = parse_result.statement_opening;
    header.statement_closing = parse_result.statement_closing;
    header.import_method = QString::fromLatin1(import_method::FEED);
    header.raw_meta = meta_json({{QStringLiteral("source"), QStringLiteral("feed")},
                                 {QStringLiteral("bank_name"), feed_or_null(parse_result.bank_name)},
                                 {QStringLiteral("account_number"), feed_or_null(parse_result.account_number)}});
    return persist_statement(header, lines);
}

} // namespace bank_reco
