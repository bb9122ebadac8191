// The automatic pairing of statement lines with book lines: only where the
// date, the amount in cents and the side name exactly one line on each side.
// Two equal payments on one day, or several receipts settled by one bank
// credit, are left for the user rather than paired crosswise.

#include "core/reconciliation/reconciler_core.h"

#include "core/platform/deferred_checkpoint.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace reco_core {

std::function<void()> pairing_read_done;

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
    bool debit = false; // the book side: a debit of the ledger

    bool operator==(const AutoMatchKey&) const = default;
};

size_t qHash(const AutoMatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.date, key.cents, key.debit);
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

// The uncleared lines of the ledger in the period, on live vouchers of the
// company (the core's open book condition), are counted again when a pair
// cleared a line with an empty date. They are read in two steps.

// The live vouchers of the company dated
// in the period:
const char* const AUTOMATCH_PERIOD_VOUCHERS =
    "SELECT id, voucher_date FROM vouchers WHERE company_id = ? AND is_cancelled = 0 AND voucher_date BETWEEN ? AND ?";
// and the ledger's uncleared lines on vouchers within a range of ids, in
// voucher order.
QString automatch_ledger_lines(const StatementWorld& world)
{
    return QStringLiteral("SELECT voucher_id, id, dr_amount, cr_amount FROM voucher_lines WHERE ledger_id = ? "
                          "AND voucher_id BETWEEN ? AND ? AND (%1 IS NULL OR %1 = '') ORDER BY voucher_id")
        .arg(QLatin1String(world.cleared_date));
}

// The pairs as one parameter, a JSON array: the writes below take them all
// in one statement each. Each pair is one number, line * stride + book, where
// the ids allow it (every file short of ids in the billions): reading two
// numbers out of a little array of its own cost a pair more than its write.
// Else each pair is [line, book].
struct AutoMatchPairs {
    QString json;
    qint64 stride = 0; // 0: pairs as arrays

    // The "(SELECT line, book ...) AS p" the writes join, its parameters
    // ?1 and ?3; a write's own follow from ?4.
    QString select() const
    {
        return QLatin1String(stride ? "(SELECT value / ?3 AS line, value % ?3 AS book FROM json_each(?1)) AS p"
                                    : "(SELECT json_extract(value, '$[0]') AS line, json_extract(value, '$[1]') AS "
                                      "book FROM json_each(?1)) AS p");
    }
    QVariantList params(const QVariant& second, const QVariantList& more = {}) const
    {
        QVariantList out{json, second};
        if (stride || !more.isEmpty())
            out << stride; // ?3 holds its place before the write's own
        return out + more;
    }
};

template <typename Pairs>
AutoMatchPairs automatch_pairs(const Pairs& pairs)
{
    qint64 low = 0;
    qint64 high_line = 0;
    qint64 high_book = 0;
    for (const auto& p : pairs) {
        low = std::min({low, p.line, p.book});
        high_line = std::max(high_line, p.line);
        high_book = std::max(high_book, p.book);
    }
    AutoMatchPairs out;
    const qint64 stride = high_book + 1;
    if (low >= 0 && high_line <= (std::numeric_limits<qint64>::max() - high_book) / stride)
        out.stride = stride;
    QByteArray text = "[";
    for (const auto& p : pairs) {
        if (text.size() > 1)
            text += ',';
        if (out.stride)
            text += QByteArray::number(p.line * out.stride + p.book);
        else
            text += '[' + QByteArray::number(p.line) + ',' + QByteArray::number(p.book) + ']';
    }
    out.json = QString::fromLatin1(text + ']');
    return out;
}

} // namespace

AutoMatchResult ReconcilerCore::auto_match(qint64 statement_id)
{
    require_write();
    const Database& db = db_;
    const qint64 company_id = company_id_;
    const QString lines_table = QLatin1String(world_.tables.lines);
    const auto statement =
        db.execute(QStringLiteral("SELECT %1 AS ledger_id, period_from, period_to%2 FROM %3 WHERE id = ? AND company_id = ?")
                       .arg(QLatin1String(world_.tables.ledger_column),
                            world_.sign_mode ? QStringLiteral(", sign_mode") : QString(),
                            QLatin1String(world_.tables.statements)),
                   {statement_id, company_id})
            .fetchone();
    if (!statement)
        throw UserError(QStringLiteral("Statement %1 not found.").arg(statement_id));
    const QString sign_mode = world_.sign_mode ? statement->text(u"sign_mode") : QString();
    const QVariantList book_params{statement->integer(u"ledger_id"), company_id, statement->text(u"period_from"),
                                   statement->text(u"period_to")};

    // Statement lines in their order; a sign other than "DR" or "CR" has no key.
    struct OpenLine {
        qint64 id;
        AutoMatchKey key;
        bool keyed;
        qint64 index;
    };
    std::vector<OpenLine> lines;
    AutoMatchDates dates;
    {
        RowReader r(db, QStringLiteral("SELECT id, txn_date, amount, sign, line_index FROM %1 "
                                       "WHERE statement_id = ? AND match_status = 'UNMATCHED'")
                            .arg(lines_table),
                    {statement_id});
        while (r.next()) {
            const QString sign = r.cell(3) == RowReader::Cell::text ? r.text(3) : r.value(3).toString();
            lines.push_back({automatch_id(r, 0),
                             {dates.code(r, 1), to_cents(automatch_real(r, 2)),
                              facing_column(world_, sign, sign_mode) == QLatin1String("dr_amount")},
                             sign == QLatin1String("CR") || sign == QLatin1String("DR"), automatch_id(r, 4)});
        }
    }
    // Put in order here: SQLite's sorter cost as much as the read itself.
    std::sort(lines.begin(), lines.end(), [](const OpenLine& a, const OpenLine& b) {
        return a.index != b.index ? a.index < b.index : a.id < b.id;
    });

    // Each key the statement's lines hold: how many hold it, and the book
    // lines that do (the first of them, and their count). Book lines of
    // other keys are passed over.
    struct KeyLines {
        int statement = 0;
        int book = 0;
        qint64 first_book = 0;
    };
    QHash<AutoMatchKey, KeyLines> keys;
    keys.reserve(qsizetype(lines.size()));
    for (const OpenLine& line : lines)
        if (line.keyed)
            ++keys[line.key].statement;
    int book_lines_read = 0;
    {
        // The company's live vouchers of the period with their dates, from
        // its live-date index alone; then the ledger's uncleared lines among
        // the ids they span, from its amounts index alone, met with them in
        // id order. Reading the period's vouchers costs the period, where a
        // voucher looked up for each of the ledger's lines cost its history.
        std::vector<std::pair<qint64, qint64>> vouchers; // id, date code
        {
            RowReader r(db, QLatin1String(AUTOMATCH_PERIOD_VOUCHERS), {company_id, book_params[2], book_params[3]});
            while (r.next())
                vouchers.push_back({automatch_id(r, 0), dates.code(r, 1)});
        }
        // Each voucher's date by its id: a table over the ids they span when
        // they lie close together (no sort of a year's vouchers), else the
        // vouchers in id order, walked beside the lines.
        qint64 low = 0;
        qint64 high = -1;
        if (!vouchers.empty()) {
            const auto [first, last] = std::minmax_element(vouchers.cbegin(), vouchers.cend());
            low = first->first;
            high = last->first;
        }
        const bool table = high >= low && high - low < 4 * qint64(vouchers.size());
        std::vector<qint64> by_id; // a date code, or -1 for none
        if (table) {
            by_id.assign(size_t(high - low + 1), -1);
            for (const auto& [id, date] : vouchers)
                by_id[size_t(id - low)] = date;
        } else {
            std::sort(vouchers.begin(), vouchers.end());
        }
        auto voucher = vouchers.cbegin();
        const auto date_of = [&](qint64 id) -> qint64 {
            if (table)
                return id < low || id > high ? -1 : by_id[size_t(id - low)];
            while (voucher != vouchers.cend() && voucher->first < id)
                ++voucher;
            return voucher != vouchers.cend() && voucher->first == id ? voucher->second : -1;
        };
        if (high >= low) {
            RowReader r(db, automatch_ledger_lines(world_), {book_params[0], low, high});
            while (r.next()) {
                const qint64 date = date_of(automatch_id(r, 0));
                if (date < 0)
                    continue;
                ++book_lines_read;
                const double dr = automatch_real(r, 2);
                const double cr = automatch_real(r, 3);
                if (!(dr > 0) && !(cr > 0))
                    continue;
                const auto offer = [&](double amount, bool debit) {
                    const auto key = keys.find({date, to_cents(amount), debit});
                    if (key != keys.end() && key->book++ == 0)
                        key->first_book = automatch_id(r, 1);
                };
                if (!world_.both_sides_keyed) {
                    offer(dr > 0 ? dr : cr, dr > 0);
                    continue;
                }
                if (dr > 0)
                    offer(dr, true);
                if (cr > 0)
                    offer(cr, false);
            }
        }
    }

    AutoMatchResult result;
    struct Pair {
        qint64 line;
        qint64 book;
    };
    std::vector<Pair> pairs;
    bool pairs_cleared_with_a_date = true;
    // A book line keyed on both sides must not serve two lines.
    QSet<qint64> claimed;
    for (const OpenLine& line : lines) {
        if (!line.keyed)
            continue;
        const KeyLines& key = *keys.constFind(line.key);
        if (key.book == 0)
            continue;
        if (key.book > 1 || key.statement > 1 || (world_.both_sides_keyed && claimed.contains(key.first_book))) {
            ++result.ambiguous_skipped;
            continue;
        }
        if (world_.both_sides_keyed)
            claimed.insert(key.first_book);
        pairs.push_back({line.id, key.first_book});
        pairs_cleared_with_a_date &= line.key.date != dates.empty();
    }

    if (pairing_read_done)
        pairing_read_done();

    const QVariant user = user_column_value();
    const QVariant book_user = book_user_value();
    // The lines were read outside the write, so the user may have cleared a
    // book line or matched a statement line since: each pair is written only
    // while both its lines are still open, and then on both sides. What a
    // pair found changed is left out, and the lines are counted again: the
    // reads above no longer tell.
    bool all_written = true;
    {
        // A year's pairs touch most pages of the book lines: copying them from
        // the log into the file is left to the background.
        const DeferredCheckpoint later(db);
        Transaction tx(db);
        if (!pairs.empty()) {
            // Each table is written in the order of its own ids, page after page.
            // The book side first: it reads each statement line's date anyway,
            // so whether the line is still open costs nothing more there.
            std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.book < b.book; });
            // The book line must also still be what it was paired as: on the
            // ledger, its facing amount the statement line's to the cent, and
            // not on a voucher cancelled since (the company's few cancelled
            // vouchers, read once: a voucher looked up for each pair cost a
            // fifth of the write). An edit or deletion replaces or removes the
            // voucher's lines, so their ids find nothing.
            const AutoMatchPairs by_book = automatch_pairs(pairs);
            const QString facing_dr = facing_column(world_, QStringLiteral("CR"), sign_mode) == QLatin1String("dr_amount")
                                          ? QStringLiteral("CR")
                                          : QStringLiteral("DR");
            const auto cents = [](const char* column) {
                return QStringLiteral("CAST(round(%1 * 100) AS INTEGER)").arg(QLatin1String(column));
            };
            const int books_written =
                tx.execute(QStringLiteral("UPDATE voucher_lines SET %1 = s.txn_date, %2 = s.id, %3 = ?2 FROM ")
                                   .arg(QLatin1String(world_.cleared_date), QLatin1String(world_.cleared_link),
                                        QLatin1String(world_.cleared_by))
                               + by_book.select()
                               + QStringLiteral(" JOIN %1 s ON s.id = p.line WHERE voucher_lines.id = p.book AND "
                                                "s.match_status = 'UNMATCHED' AND (voucher_lines.%2 IS NULL OR "
                                                "voucher_lines.%2 = '') AND voucher_lines.ledger_id = ?4 AND CASE WHEN "
                                                "s.sign = ?6 THEN voucher_lines.dr_amount > 0 AND %3 = %5 ELSE %6"
                                                "voucher_lines.cr_amount > 0 AND %4 = %5 END AND voucher_lines.voucher_id "
                                                "NOT IN (SELECT id FROM vouchers "
                                                "WHERE company_id = ?5 AND is_cancelled <> 0)")
                                     .arg(lines_table, QLatin1String(world_.cleared_date),
                                          cents("voucher_lines.dr_amount"), cents("voucher_lines.cr_amount"),
                                          cents("s.amount"),
                                          // A line with both sides faced its debit alone.
                                          world_.both_sides_keyed ? QString()
                                                                  : QStringLiteral("NOT voucher_lines.dr_amount > 0 AND ")),
                           by_book.params(book_user, {book_params[0], company_id, facing_dr}))
                    .rowcount();
            all_written = books_written == int(pairs.size());
            // Then each statement line whose book line was just cleared by it.
            std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.line < b.line; });
            const AutoMatchPairs by_line = automatch_pairs(pairs);
            result.matched =
                tx.execute(QStringLiteral("UPDATE %1 SET match_status = 'AUTO_MATCHED', "
                                          "matched_voucher_line_id = p.book, resolved_at = datetime('now'), "
                                          "resolved_by_user_id = ?2 FROM ")
                                   .arg(lines_table)
                               + by_line.select() + QStringLiteral(" WHERE %1.id = p.line").arg(lines_table)
                               + (all_written ? QString()
                                              : QStringLiteral(" AND %1.match_status = 'UNMATCHED' AND EXISTS (SELECT 1 "
                                                               "FROM voucher_lines WHERE id = p.book AND %2 = p.line)")
                                                    .arg(lines_table, QLatin1String(world_.cleared_link))),
                           by_line.params(user))
                    .rowcount();
        }
        tx.commit();
    }

    // Every line paired left the open lines read above; a book line cleared
    // with an empty date stays open, and then the books are counted again.
    result.unmatched_stmt = int(lines.size()) - result.matched;
    result.unmatched_book = book_lines_read - (pairs_cleared_with_a_date ? result.matched : 0);
    if (!all_written)
        result.unmatched_stmt = int(db.execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE statement_id = ? AND "
                                                              "match_status = 'UNMATCHED'")
                                                   .arg(lines_table),
                                               {statement_id})
                                        .scalar()
                                        .toLongLong());
    if (!pairs_cleared_with_a_date || !all_written)
        result.unmatched_book =
            int(db.execute(QStringLiteral("SELECT COUNT(*) ") + open_book_condition(), book_params)
                    .scalar()
                    .toLongLong());
    return result;
}

} // namespace reco_core
