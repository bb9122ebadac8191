/*
 * Recognises a statement that is already stored, describes it in words for a refusal, and blocks
 * changes to the matches of one that has a snapshot. A Tables value picks the bank or the party
 * tables, so one set of queries serves both kinds. An importer can look for a repeat by content
 * with find_repeat, load the statement found with read, and build the message from the resulting
 * PriorStatement. The refuse_if functions are separate guards that throw, and nothing here writes
 * to the database.
 */
#include "core/reconciliation/prior_statement.h"

#include "core/platform/errors.h"

#include "core/platform/date_format.h"
#include "core/platform/money.h"

#include <algorithm>
#include <tuple>

QString PriorStatement::state_text() const
{
    // The snapshot wins over the counts: a finalised statement with 3 of 5 lines done reads as
    // finalised, and its open lines are not mentioned.
    if (finalised_at)
        return QStringLiteral("finalised on ") + date_format::local_time_text(*finalised_at);
    return QStringLiteral("in progress (%1 of %2 lines done)").arg(lines_done).arg(total_lines);
}

QString PriorStatement::imported_text() const
{
    // All four texts go into one arg call, which fills the places in a single pass. Chained calls
    // would take a "%2" inside a file name for a placeholder.
    return QStringLiteral("'%1', imported on %2 for %3 to %4")
        .arg(file_name, date_format::local_time_text(imported_at), period_from, period_to);
}

QString PriorStatement::refusal(bool repeat) const
{
    if (!repeat)
        return QStringLiteral("This file was imported before: ") + imported_text() + QStringLiteral(", ") +
               state_text() + QStringLiteral(".");
    // The arg call binds to its own literal alone, before the joining, so a percent sign in the
    // file name is never substituted.
    return QStringLiteral("This statement repeats one already imported: ") + imported_text() +
           QStringLiteral(", with the same %1 lines, ").arg(total_lines) + state_text() + QStringLiteral(".");
}

namespace prior_statements {

// Compares the same three fields as operator==. find_repeat relies on that: equal sets of lines
// must sort into equal sequences.
bool LineKey::operator<(const LineKey& o) const
{
    return std::tie(txn_date, cents, sign) < std::tie(o.txn_date, o.cents, o.sign);
}

namespace {

// SQL can bind values but not table or column names, so these are spliced into the text while ids
// and dates stay bound.
QString prior_table(const char* name) { return QString::fromLatin1(name); }

} // namespace

std::optional<QString> finalised_at(const Database& db, const Tables& t, qint64 statement_id)
{
    // If a statement has several snapshots the earliest stamp is taken, with the lower id breaking
    // a tie, so the answer is stable.
    const auto row = db.execute(QStringLiteral("SELECT finalised_at FROM %1 WHERE statement_id = ? "
                                               "ORDER BY finalised_at, id LIMIT 1")
                                    .arg(prior_table(t.snapshots)),
                                {statement_id})
                         .fetchone();
    if (!row)
        return std::nullopt;
    return row->text(u"finalised_at");
}

void refuse_if_finalised(const Database& db, const Tables& t, qint64 statement_id)
{
    if (const std::optional<QString> at = finalised_at(db, t, statement_id))
        throw UserError(QStringLiteral("This statement was finalised on %1: its matches are kept as they were "
                                       "finalised and cannot be undone.")
                            .arg(date_format::local_time_text(*at)));
}

void refuse_if_line_finalised(const Database& db, const Tables& t, qint64 statement_line_id)
{
    const QVariant statement =
        db.execute(QStringLiteral("SELECT statement_id FROM %1 WHERE id = ?").arg(prior_table(t.lines)),
                   {statement_line_id})
            .scalar();
    // A null statement id leaves nothing to test, so the call returns without refusing.
    if (!statement.isNull())
        refuse_if_finalised(db, t, statement.toLongLong());
}

std::optional<PriorStatement> read(const Database& db, const Tables& t, qint64 company_id, qint64 statement_id)
{
    // The company is part of the condition, so another company's statement reads as none. Of 5
    // lines with 2 still UNMATCHED, total_lines is 5 and lines_done is 3.
    const auto row =
        db.execute(QStringLiteral("SELECT s.id, s.file_name, s.imported_at, s.period_from, s.period_to, "
                                  "(SELECT COUNT(*) FROM %2 l WHERE l.statement_id = s.id) AS total_lines, "
                                  "(SELECT COUNT(*) FROM %2 l WHERE l.statement_id = s.id "
                                  "AND l.match_status <> 'UNMATCHED') AS lines_done "
                                  "FROM %1 s WHERE s.id = ? AND s.company_id = ?")
                       .arg(prior_table(t.statements), prior_table(t.lines)),
                   {statement_id, company_id})
            .fetchone();
    if (!row)
        return std::nullopt;
    PriorStatement p;
    p.statement_id = row->integer(u"id");
    p.file_name = row->text(u"file_name");
    p.imported_at = row->text(u"imported_at");
    p.period_from = row->text(u"period_from");
    p.period_to = row->text(u"period_to");
    p.total_lines = int(row->integer(u"total_lines"));
    p.lines_done = int(row->integer(u"lines_done"));
    // This lookup does not test the company itself; it runs only once the row above has shown that
    // the statement belongs to it.
    p.finalised_at = finalised_at(db, t, statement_id);
    return p;
}

std::optional<qint64> find_repeat(const Database& db, const Tables& t, qint64 company_id, qint64 ledger_id,
                                  const QString& period_from, const QString& period_to, QVector<LineKey> keys)
{
    // Sorts the function's own copy, so the caller's order is untouched and file order plays no
    // part in the comparison.
    std::sort(keys.begin(), keys.end());
    // The line count weeds out most candidates before their lines are read. Newest first, so the
    // first match can be returned at once. With no keys, a stored statement of the same period
    // without lines counts as a repeat.
    const QVector<Row> candidates =
        db.execute(QStringLiteral("SELECT s.id FROM %1 s WHERE s.company_id = ? AND s.%3 = ? AND s.period_from = ? "
                                  "AND s.period_to = ? AND (SELECT COUNT(*) FROM %2 l WHERE l.statement_id = s.id) = ? "
                                  "ORDER BY s.id DESC")
                       .arg(prior_table(t.statements), prior_table(t.lines), prior_table(t.ledger_column)),
                   {company_id, ledger_id, period_from, period_to, qint64(keys.size())})
            .rows();
    for (const Row& candidate : candidates) {
        const qint64 id = candidate.integer(u"id");
        QVector<LineKey> stored;
        stored.reserve(keys.size());
        // Amounts pass through to_cents just as in keys_of, so both sides are compared as whole
        // numbers and not as doubles.
        for (const Row& l : db.execute(QStringLiteral("SELECT txn_date, amount, sign FROM %1 WHERE statement_id = ?")
                                           .arg(prior_table(t.lines)),
                                       {id})
                                .rows())
            stored.append({l.text(u"txn_date"), to_cents(l.real(u"amount")), l.text(u"sign")});
        std::sort(stored.begin(), stored.end());
        // Duplicates count: stored lines A, A, B do not equal A, B, B, though both have three
        // lines and the same distinct keys.
        if (stored == keys)
            return id;
    }
    return std::nullopt;
}

} // namespace prior_statements
