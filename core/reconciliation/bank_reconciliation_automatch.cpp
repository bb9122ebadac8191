// The automatic pairing of statement lines with book lines: only where the
// date, the amount in cents and the side name exactly one line on each side.
// Two equal payments on one day, or several receipts settled by one bank
// credit, are left for the user rather than paired crosswise.

#include "core/reconciliation/bank_reconciliation.h"

#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace bank_reco {

namespace {

// A date by a number standing for its text: equal numbers exactly when the
// texts are equal. "YYYY-MM-DD", what the books and statements hold, is
// read as its digits; any other text is numbered as it first comes.
class AutoMatchDates {
public:
    qint64 code(const RowReader& r, int column)
    {
        switch (r.cell(column)) {
        case RowReader::Cell::null: return of_text({});
        case RowReader::Cell::text: {
            const QByteArrayView bytes = r.utf8(column);
            if (const qint64 iso = iso_code(bytes); iso >= 0)
                return iso;
            if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                return of_text(bytes.toByteArray());
            // As Row::text decodes it, so texts that read alike are alike.
            return of_text(QString::fromUtf8(bytes).toUtf8());
        }
        default: return of_text(r.value(column).toString().toUtf8());
        }
    }

    // The code of the empty text, which clears nothing.
    qint64 empty() { return of_text({}); }

private:
    static constexpr qint64 ISO_TAG = qint64(1) << 40;

    static qint64 iso_code(QByteArrayView b)
    {
        if (b.size() != 10 || b[4] != '-' || b[7] != '-')
            return -1;
        qint64 v = 0;
        for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            if (b[i] < '0' || b[i] > '9')
                return -1;
            v = v * 10 + (b[i] - '0');
        }
        return ISO_TAG + v;
    }

    qint64 of_text(const QByteArray& text)
    {
        const auto found = others_.constFind(text);
        if (found != others_.constEnd())
            return *found;
        const qint64 next = others_.size();
        others_.insert(text, next);
        return next;
    }

    QHash<QByteArray, qint64> others_;
};

struct AutoMatchKey {
    qint64 date = 0; // AutoMatchDates' number for it
    qint64 cents = 0;
    bool money_in = false; // "CR" on the statement, a debit of the bank ledger

    bool operator==(const AutoMatchKey&) const = default;
};

size_t qHash(const AutoMatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.date, key.cents, key.money_in);
}

// A cell as Row::integer would read it.
qint64 automatch_id(const RowReader& r, int column)
{
    const RowReader::Cell cell = r.cell(column);
    if (cell == RowReader::Cell::integer)
        return r.integer(column);
    return cell == RowReader::Cell::null ? 0 : r.value(column).toLongLong();
}

// A cell as Row::real would read it.
double automatch_real(const RowReader& r, int column)
{
    const RowReader::Cell cell = r.cell(column);
    if (cell == RowReader::Cell::integer || cell == RowReader::Cell::real)
        return r.real(column);
    return r.value(column).toDouble();
}

// The uncleared lines of the bank ledger in the period, on live vouchers of
// the company; auto_match and its count share it. Driven from the ledger's
// lines, each voucher by its id, rather than from every voucher by date.
const char* const AUTOMATCH_BOOK_LINES =
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
    "AND v.voucher_date BETWEEN ? AND ? AND (vl.cleared_date IS NULL OR vl.cleared_date = '')";

// The pairs as one parameter, [[statement line, book line], ...]: the
// writes below take them all in one statement each.
const char* const AUTOMATCH_PAIRS =
    "(SELECT json_extract(value, '$[0]') AS line, json_extract(value, '$[1]') AS book FROM json_each(?1)) AS p";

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

    // Statement lines in their order; a sign other than "DR" or "CR" has no key.
    struct OpenLine {
        qint64 id;
        AutoMatchKey key;
        bool keyed;
    };
    std::vector<OpenLine> lines;
    AutoMatchDates dates;
    {
        RowReader r(db, QStringLiteral("SELECT id, txn_date, amount, sign FROM bank_statement_lines "
                                       "WHERE statement_id = ? AND match_status = 'UNMATCHED' ORDER BY line_index"),
                    {statement_id});
        while (r.next()) {
            const QString sign = r.cell(3) == RowReader::Cell::text ? r.text(3) : r.value(3).toString();
            lines.push_back({automatch_id(r, 0),
                             {dates.code(r, 1), to_cents(automatch_real(r, 2)), sign == QLatin1String("CR")},
                             sign == QLatin1String("CR") || sign == QLatin1String("DR")});
        }
    }

    // Each book key's first line and how many lines hold it.
    struct BookLines {
        qint64 first = 0;
        int count = 0;
    };
    QHash<AutoMatchKey, BookLines> book_index;
    int book_lines_read = 0;
    {
        RowReader r(db, QStringLiteral("SELECT vl.id, v.voucher_date, vl.dr_amount, vl.cr_amount ")
                            + QLatin1String(AUTOMATCH_BOOK_LINES),
                    book_params);
        while (r.next()) {
            ++book_lines_read;
            const double dr = automatch_real(r, 2);
            const double cr = automatch_real(r, 3);
            if (!(dr > 0) && !(cr > 0))
                continue;
            BookLines& held = book_index[{dates.code(r, 1), to_cents(dr > 0 ? dr : cr), dr > 0}];
            if (held.count++ == 0)
                held.first = automatch_id(r, 0);
        }
    }

    QHash<AutoMatchKey, int> statement_keys;
    for (const OpenLine& line : lines)
        if (line.keyed)
            ++statement_keys[line.key];

    AutoMatchResult result;
    struct Pair {
        qint64 line;
        qint64 book;
    };
    std::vector<Pair> pairs;
    bool pairs_cleared_with_a_date = true;
    for (const OpenLine& line : lines) {
        if (!line.keyed)
            continue;
        const auto found = book_index.constFind(line.key);
        if (found == book_index.constEnd())
            continue;
        if (found->count > 1 || statement_keys.value(line.key) > 1) {
            ++result.ambiguous_skipped;
            continue;
        }
        pairs.push_back({line.id, found->first});
        pairs_cleared_with_a_date &= line.key.date != dates.empty();
    }
    result.matched = int(pairs.size());

    // Each table is written in the order of its own ids, page after page.
    const auto as_json = [&pairs] {
        QByteArray out = "[";
        for (const Pair& p : pairs)
            out += (out.size() > 1 ? ",[" : "[") + QByteArray::number(p.line) + ',' + QByteArray::number(p.book) + ']';
        return QString::fromLatin1(out + ']');
    };
    const QVariant user = user_column_value(actor);
    Transaction tx(db);
    if (!pairs.empty()) {
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.line < b.line; });
        tx.execute(QStringLiteral("UPDATE bank_statement_lines SET match_status = 'AUTO_MATCHED', "
                                  "matched_voucher_line_id = p.book, resolved_at = datetime('now'), "
                                  "resolved_by_user_id = ?2 FROM ")
                       + QLatin1String(AUTOMATCH_PAIRS) + QStringLiteral(" WHERE bank_statement_lines.id = p.line"),
                   {as_json(), user});
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.book < b.book; });
        tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = s.txn_date, bank_statement_line_id = s.id, "
                                  "cleared_by_user_id = ?2 FROM ")
                       + QLatin1String(AUTOMATCH_PAIRS)
                       + QStringLiteral(" JOIN bank_statement_lines s ON s.id = p.line WHERE voucher_lines.id = p.book"),
                   {as_json(), user});
    }
    tx.commit();

    // Every line paired left the open lines read above; a book line cleared
    // with an empty date stays open, and then the books are counted again.
    result.unmatched_stmt = int(lines.size()) - result.matched;
    result.unmatched_book = book_lines_read - (pairs_cleared_with_a_date ? result.matched : 0);
    if (!pairs_cleared_with_a_date)
        result.unmatched_book =
            int(db.execute(QStringLiteral("SELECT COUNT(*) ") + QLatin1String(AUTOMATCH_BOOK_LINES), book_params)
                    .scalar()
                    .toLongLong());
    return result;
}

} // namespace bank_reco
