#include "core/reports/reports_books.h"

#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"
#include "core/books/ledger_sums.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// The other ledger of the voucher with the largest line (ties: the first
// line), and how many lines sit on other ledgers; both from the row's own
// statement so a row costs no further round trip.
const QString POSTINGS_SQL = QStringLiteral(
    "SELECT v.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, v.reference, "
    "       vl.dr_amount, vl.cr_amount, vl.cleared_date, vl.id, vl.line_narration, "
    "       (SELECT l2.name FROM voucher_lines o JOIN ledgers l2 ON l2.id = o.ledger_id "
    "         WHERE o.voucher_id = v.id AND o.ledger_id <> vl.ledger_id "
    "         ORDER BY o.dr_amount + o.cr_amount DESC, o.id LIMIT 1), "
    "       (SELECT COUNT(*) FROM voucher_lines o WHERE o.voucher_id = v.id AND o.ledger_id <> vl.ledger_id) "
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ?1 AND v.company_id = ?2 AND v.is_cancelled = 0 "
    "  AND v.voucher_date >= ?3 AND v.voucher_date <= ?4 "
    "ORDER BY v.voucher_date, v.id, vl.id");

const QString PRIOR_SQL = QStringLiteral(
    "SELECT TOTAL(vl.dr_amount), TOTAL(vl.cr_amount) "
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ?1 AND v.company_id = ?2 AND v.is_cancelled = 0 AND v.voucher_date < ?3");

// Opening before `from_date`: the ledger's own opening balance plus every
// earlier posting since the books began, whatever the ledger's nature.
double opening_before(const ReportsEngine& e, qint64 ledger_id, const QVariant& opening_balance,
                      const QVariant& opening_type, const QString& from_date)
{
    const OpeningBalance own = ReportsEngine::opening_of(opening_balance, opening_type);
    const auto sums = e.db().execute(PRIOR_SQL, {ledger_id, e.company_id(), from_date}).fetchone();
    return round2((own.dr + (*sums)[0].toDouble()) - (own.cr + (*sums)[1].toDouble()));
}

// A book's opening without reading each earlier line's voucher for its date:
// every line of the ledger off the covering line index, less the lines of
// cancelled vouchers and of vouchers after the period (usually few), less the
// period's own lines, which the book reads anyway.
const QString LEDGER_TOTALS_SQL =
    QStringLiteral("SELECT TOTAL(dr_amount), TOTAL(cr_amount) FROM voucher_lines WHERE ledger_id = ?1");
const QString LEFT_OUT_SQL = QStringLiteral(
    "SELECT TOTAL(vl.dr_amount), TOTAL(vl.cr_amount) FROM ("
    "  SELECT id FROM vouchers WHERE company_id = ?2 AND is_cancelled <> 0 "
    "  UNION SELECT id FROM vouchers WHERE company_id = ?2 AND voucher_date > ?3) e "
    "CROSS JOIN voucher_lines vl ON vl.voucher_id = e.id WHERE vl.ledger_id = ?1");

double book_opening(const ReportsEngine& e, qint64 ledger_id, const QVariant& opening_balance,
                    const QVariant& opening_type, const QString& from_date, const QString& to_date,
                    const QVector<BookLine>& period)
{
    const OpeningBalance own = ReportsEngine::opening_of(opening_balance, opening_type);
    // Every line before the period, and none after its end (a period that
    // ends before it begins has no lines of its own).
    const bool ends_first = to_date < from_date;
    if (const auto kept =
            kept_ledger_sums_before(e.db(), e.company_id(), ledger_id, ends_first ? to_date : from_date, ends_first))
        return round2((own.dr + kept->dr) - (own.cr + kept->cr));
    const auto all = e.db().execute(LEDGER_TOTALS_SQL, {ledger_id}).fetchone();
    const auto left_out = e.db().execute(LEFT_OUT_SQL, {ledger_id, e.company_id(), to_date}).fetchone();
    double dr = (*all)[0].toDouble() - (*left_out)[0].toDouble();
    double cr = (*all)[1].toDouble() - (*left_out)[1].toDouble();
    for (const BookLine& line : period) {
        dr -= line.dr;
        cr -= line.cr;
    }
    return round2((own.dr + dr) - (own.cr + cr));
}

QString party_of(const Row& r)
{
    const QString name = r[11].toString();
    const qint64 others = r[12].toLongLong();
    if (name.isEmpty() || others <= 1)
        return name;
    return name + QStringLiteral("  (+%1)").arg(others - 1);
}

// A line of the book as it is read, before it is put in order.
struct PlacedBookLine {
    BookLine line;
    qint64 line_id = 0;
    qint64 party = 0;
    double party_amount = 0.0;
    qint64 party_line = 0;
    int others = 0;
};

} // namespace

// Moved as bytes when the list of a year's lines grows: moving each line's
// texts one by one at every step cost as much as reading them.
Q_DECLARE_TYPEINFO(PlacedBookLine, Q_RELOCATABLE_TYPE);

namespace {

// A book's lines found two ways: the period's vouchers off their date index,
// each looked up in the ledger's line index; or the ledger's lines off that
// index between two voucher ids (all of them without the kept sums), each
// looked up in the vouchers for its date. The second costs the period's own
// lines when the period's vouchers lie together, as in books that grew day by
// day; the first costs the period's vouchers wherever they lie.
const QString BY_PERIOD_SQL =
    QStringLiteral("vouchers v INDEXED BY idx_vouchers_live_date CROSS JOIN voucher_lines vl INDEXED BY "
                   "idx_vlines_ledger_amounts ON vl.ledger_id = ?1 AND vl.voucher_id = v.id ");
const QString BY_LEDGER_SQL = QStringLiteral("voucher_lines vl INDEXED BY idx_vlines_ledger_amounts CROSS JOIN "
                                             "vouchers v ON v.id = vl.voucher_id AND vl.voucher_id >= ?5 "
                                             "AND vl.voucher_id <= ?6 ");

// The columns every read of a book's lines selects, in this order.
const QString BOOK_LINE_COLUMNS =
    QStringLiteral("SELECT v.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, "
                   "v.reference, vl.id, vl.dr_amount, vl.cr_amount, vl.cleared_date, "
                   "o.id, o.ledger_id, o.dr_amount + o.cr_amount FROM ");
// Only the voucher's lines on other ledgers: half the rows of a two-line
// receipt; none gives one row of NULLs.
const QString BOOK_OTHER_LINES = QStringLiteral("LEFT JOIN voucher_lines o INDEXED BY idx_vlines_voucher_tax ON "
                                                "o.voucher_id = v.id AND o.ledger_id <> vl.ledger_id ");

// Each of the ledger's lines with every line of its voucher, as the rows of
// a BOOK_LINE_COLUMNS read bring them: the party is the other ledger with
// the largest line (ties: the first line), and the others are counted.
void take_book_rows(RowReader& q, SharedTexts& texts, QVector<PlacedBookLine>& placed)
{
    qint64 current = -1;
    while (q.next()) {
        const qint64 line_id = q.integer(6);
        // A line's rows come together, one per other line of its voucher.
        if (line_id != current) {
            current = line_id;
            PlacedBookLine& p = placed.emplaceBack();
            p.line_id = line_id;
            p.line.voucher_id = q.integer(0);
            p.line.date = texts.text(q.utf8(1));
            p.line.voucher_no = q.text(2);
            p.line.voucher_type = texts.text(q.utf8(3));
            p.line.narration = q.text(4);
            p.line.reference = q.text(5);
            p.line.dr = q.real(7);
            p.line.cr = q.real(8);
            p.line.cleared = !q.utf8(9).isEmpty();
        }
        if (q.is_null(10))
            continue; // no line on another ledger
        const qint64 other_ledger = q.integer(11);
        PlacedBookLine& p = placed.last();
        const qint64 other_line = q.integer(10);
        const double amount = q.real(12);
        ++p.others;
        if (p.party_line == 0 || amount > p.party_amount || (amount == p.party_amount && other_line < p.party_line)) {
            p.party = other_ledger;
            p.party_amount = amount;
            p.party_line = other_line;
        }
    }
}

// The party text of a placed line, its ledger named by `names`.
QString placed_party(const PlacedBookLine& p, const QHash<qint64, QString>& names)
{
    const QString name = p.party_line != 0 ? names.value(p.party) : QString();
    return name.isEmpty() || p.others <= 1 ? name : name + QStringLiteral("  (+%1)").arg(p.others - 1);
}

// Rows off an index, counted no further than `cap`.
qint64 count_upto(const ReportsEngine& e, const QString& rows_sql, QVariantList params, qint64 cap)
{
    params.append(cap);
    return e.db()
        .execute(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") + rows_sql +
                     QStringLiteral(" LIMIT ?%1)").arg(params.size()),
                 params)
        .scalar()
        .toLongLong();
}

QVector<BookLine> read_book_lines(const ReportsEngine& e, qint64 ledger_id, const QString& from_date,
                                  const QString& to_date, const QHash<qint64, QString>& names)
{
    // Which way costs less, told by the kept day sums: the ledger's lines
    // between the period's voucher bounds against the period's vouchers,
    // each counted only as far as the other way would read.
    bool by_period = false;
    qint64 first_voucher = 0, last_voucher = std::numeric_limits<qint64>::max();
    qint64 expected = 0;
    if (const std::optional<KeptLedgerPeriod> kept =
            kept_ledger_period(e.db(), e.company_id(), ledger_id, from_date, to_date)) {
        if (kept->lines == 0)
            return {};
        expected = kept->lines;
        first_voucher = kept->first_voucher;
        last_voucher = kept->last_voucher;
        // The lines between the bounds, counted up to a few times the
        // period's own; past that, guessed from the share of the voucher ids
        // the bounds span.
        const qint64 cap = 4 * kept->lines + 64;
        qint64 reach = count_upto(e,
                                  QStringLiteral("voucher_lines INDEXED BY idx_vlines_ledger_amounts WHERE "
                                                 "ledger_id = ?1 AND voucher_id >= ?2 AND voucher_id <= ?3"),
                                  {ledger_id, first_voucher, last_voucher}, cap);
        if (reach >= cap) {
            const double top =
                std::max(1.0, e.db().execute(QStringLiteral("SELECT MAX(id) FROM vouchers")).scalar().toDouble());
            const double share = std::min(1.0, double(last_voucher - first_voucher + 1) / top);
            reach = std::max(cap, qint64(double(kept->all_lines) * share));
            // A look up of a voucher's line costs about three steps along
            // the ledger's lines (each with its voucher).
            by_period = count_upto(e,
                                   QStringLiteral("vouchers INDEXED BY idx_vouchers_live_date WHERE company_id = ?1 "
                                                  "AND is_cancelled = 0 AND voucher_date >= ?2 AND voucher_date <= ?3"),
                                   {e.company_id(), from_date, to_date}, reach / 3) < reach / 3;
        }
    }
    // Each of the ledger's lines in the period with every line of its
    // voucher, in one pass (a bank account's year runs to tens of thousands
    // of lines). Put in order here, by date, voucher and line.
    using Placed = PlacedBookLine;
    QVector<Placed> placed;
    SharedTexts texts; // the dates and types the lines share
    RowReader q(e.db(),
                BOOK_LINE_COLUMNS + (by_period ? BY_PERIOD_SQL : BY_LEDGER_SQL) + BOOK_OTHER_LINES +
                    QStringLiteral("WHERE vl.ledger_id = ?1 AND v.company_id = ?2 "
                                   "AND v.is_cancelled = 0 AND v.voucher_date >= ?3 AND v.voucher_date <= ?4"),
                by_period ? QVariantList{ledger_id, e.company_id(), from_date, to_date}
                          : QVariantList{ledger_id, e.company_id(), from_date, to_date, first_voucher, last_voucher});
    placed.reserve(expected);
    take_book_rows(q, texts, placed);
    // Sorted by numbers: comparing tens of thousands of date texts costs more
    // than the read.
    // The keys side by side, apart from the lines' texts.
    const QHash<QString, int> ranks = texts.ranks();
    struct Key {
        int date_rank;
        int place;
        qint64 voucher;
        qint64 line;
    };
    std::vector<Key> order;
    order.reserve(size_t(placed.size()));
    for (int i = 0; i < placed.size(); ++i)
        order.push_back({ranks.value(placed[i].line.date), i, placed[i].line.voucher_id, placed[i].line_id});
    std::sort(order.begin(), order.end(), [](const Key& x, const Key& y) {
        return std::tie(x.date_rank, x.voucher, x.line) < std::tie(y.date_rank, y.voucher, y.line);
    });
    QVector<BookLine> out;
    out.reserve(placed.size());
    for (const Key& k : order) {
        Placed& p = placed[k.place];
        p.line.party = placed_party(p, names);
        out.append(std::move(p.line));
    }
    return out;
}

} // namespace

namespace {

// The company's active ledgers of a book, by id: id, name, opening balance
// and type.
QVector<Row> book_ledgers(const ReportsEngine& e, const QString& flag_col)
{
    if (flag_col != QLatin1String("is_cash") && flag_col != QLatin1String("is_bank"))
        throw UserError(QStringLiteral("'%1' is not a ledger book.").arg(flag_col));
    const QString list_sql = QStringLiteral("SELECT id, name, opening_balance, opening_type FROM ledgers "
                                            "WHERE company_id = ? AND active = 1 AND %1 = 1 ORDER BY id")
                                 .arg(flag_col);
    return e.db().execute(list_sql, {e.company_id()}).rows();
}

// Every ledger's name by id.
QHash<qint64, QString> ledger_names(const ReportsEngine& e)
{
    QHash<qint64, QString> names;
    RowReader r(e.db(), QStringLiteral("SELECT id, name FROM ledgers"));
    while (r.next())
        names.insert(r.integer(0), r.text(1));
    return names;
}

// The period's days of one ledger from the kept day sums, each with the
// balance before it; false when the sums cannot stand in for the lines (none
// kept, an odd day, a sum past 64 bits).
bool outline_days(const ReportsEngine& e, BookOutline& book, const QString& from_date, const QString& to_date)
{
    const std::optional<KeptLedgerPeriod> period =
        kept_ledger_period(e.db(), e.company_id(), book.ledger_id, from_date, to_date);
    if (!period)
        return false;
    const qint64 opening = qint64(std::llround(book.opening * 100.0));
    qint64 balance = opening;
    qint64 rows = 0;
    qint64 widest_line = 0, widest_balance = std::abs(opening);
    RowReader q(e.db(),
                QStringLiteral("SELECT day, dr, cr, lines, odd, first_voucher, last_voucher FROM ledger_day_sums "
                               "WHERE company_id = ?1 AND ledger_id = ?2 AND day >= ?3 AND day <= ?4 AND lines <> 0 "
                               "ORDER BY day"),
                {e.company_id(), book.ledger_id, from_date, to_date});
    while (q.next()) {
        if (q.integer(4) != 0 || q.cell(1) != RowReader::Cell::integer ||
            q.cell(2) != RowReader::Cell::integer)
            return false;
        const qint64 dr = q.integer(1), cr = q.integer(2), lines = q.integer(3);
        BookOutline::Day& d = book.days.emplaceBack();
        d.date = q.text(0);
        d.first_row = rows;
        d.lines = lines;
        d.balance_before = balance;
        d.first_voucher = q.integer(5);
        d.last_voucher = q.integer(6);
        // Within the day the balance moves no further than its debits and
        // credits together.
        qint64 reach = 0;
        if (__builtin_add_overflow(dr, cr, &reach) || __builtin_add_overflow(std::abs(balance), reach, &reach) ||
            __builtin_add_overflow(balance, dr - cr, &balance))
            return false;
        widest_line = std::max({widest_line, dr, cr});
        widest_balance = std::max(widest_balance, reach);
        rows += lines;
    }
    book.lines = rows;
    book.closing = double(balance) / 100.0;
    book.widest_line = double(widest_line) / 100.0;
    book.widest_balance = double(widest_balance) / 100.0;
    return true;
}

} // namespace

LedgerBookOutline LedgerBooks::ledger_book_outline(const QString& from_date, const QString& to_date,
                                                   const QString& flag_col) const
{
    LedgerBookOutline rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const QVector<Row> books = book_ledgers(engine_, flag_col);
    std::optional<QHash<qint64, QString>> names;
    for (const Row& l : books) {
        BookOutline& book = rep.books.emplaceBack();
        book.ledger_id = l[0].toLongLong();
        book.ledger = l[1].toString();
        // With the kept sums the opening is theirs, and the days give the rest.
        const bool ends_first = to_date < from_date;
        if (kept_ledger_sums_before(engine_.db(), engine_.company_id(), book.ledger_id,
                                    ends_first ? to_date : from_date, ends_first)) {
            book.opening = book_opening(engine_, book.ledger_id, l[2], l[3], from_date, to_date, {});
            if (outline_days(engine_, book, from_date, to_date))
                continue;
        }
        book.days.clear();
        if (!names)
            names = ledger_names(engine_);
        auto lines = std::make_shared<QVector<BookLine>>(
            read_book_lines(engine_, book.ledger_id, from_date, to_date, *names));
        book.opening = book_opening(engine_, book.ledger_id, l[2], l[3], from_date, to_date, *lines);
        double running = book.opening;
        for (BookLine& line : *lines) {
            running = round2(running + line.dr - line.cr);
            line.balance = running;
            book.widest_line = std::max({book.widest_line, std::abs(line.dr), std::abs(line.cr)});
            book.widest_balance = std::max(book.widest_balance, std::abs(running));
        }
        book.widest_balance = std::max(book.widest_balance, std::abs(book.opening));
        book.closing = running;
        book.lines = lines->size();
        book.whole = std::move(lines);
    }
    return rep;
}

QVector<BookLine> LedgerBooks::book_lines(const BookOutline& book, qint64 first_row, int count) const
{
    QVector<BookLine> out;
    first_row = std::max<qint64>(first_row, 0);
    if (count <= 0 || first_row >= book.lines)
        return out;
    if (book.whole) {
        const qint64 n = std::min<qint64>(count, book.whole->size() - first_row);
        out.reserve(n);
        for (qint64 i = 0; i < n; ++i)
            out.append(book.whole->at(first_row + i));
        return out;
    }
    // The day holding the first row, then day by day: each day's lines in
    // voucher and line order, as the whole book puts them.
    auto day = std::upper_bound(book.days.cbegin(), book.days.cend(), first_row,
                                [](qint64 row, const BookOutline::Day& d) { return row < d.first_row; });
    --day;
    QVector<PlacedBookLine> placed;
    SharedTexts texts;
    const QString sql =
        BOOK_LINE_COLUMNS +
        QStringLiteral("(SELECT vl.id AS id FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                       "CROSS JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ?1 "
                       "AND vl.voucher_id >= ?3 AND vl.voucher_id <= ?4 AND v.company_id = ?2 "
                       "AND v.is_cancelled = 0 AND v.voucher_date = ?5 ORDER BY vl.voucher_id, vl.id "
                       "LIMIT ?6 OFFSET ?7) w CROSS JOIN voucher_lines vl ON vl.id = w.id "
                       "CROSS JOIN vouchers v ON v.id = vl.voucher_id ") +
        BOOK_OTHER_LINES + QStringLiteral("ORDER BY vl.voucher_id, vl.id");
    for (; day != book.days.cend() && placed.size() < count; ++day) {
        const qint64 skip = std::max<qint64>(0, first_row - day->first_row);
        const qint64 take = std::min<qint64>(count - placed.size(), day->lines - skip);
        const qsizetype from = placed.size();
        RowReader q(engine_.db(), sql,
                    {book.ledger_id, engine_.company_id(), day->first_voucher, day->last_voucher, day->date,
                     take, skip});
        take_book_rows(q, texts, placed);
        // The running balance from the day's own: the lines skipped first.
        double running = double(day->balance_before) / 100.0;
        if (skip > 0) {
            const auto before =
                engine_.db()
                    .execute(QStringLiteral("SELECT SUM(dr), SUM(cr) FROM (SELECT CAST(round(vl.dr_amount * 100) AS "
                                            "INTEGER) AS dr, CAST(round(vl.cr_amount * 100) AS INTEGER) AS cr FROM "
                                            "voucher_lines vl INDEXED BY idx_vlines_ledger_amounts CROSS JOIN vouchers v "
                                            "ON v.id = vl.voucher_id WHERE vl.ledger_id = ?1 AND vl.voucher_id >= ?3 "
                                            "AND vl.voucher_id <= ?4 AND v.company_id = ?2 AND v.is_cancelled = 0 AND "
                                            "v.voucher_date = ?5 ORDER BY vl.voucher_id, vl.id LIMIT ?6)"),
                             {book.ledger_id, engine_.company_id(), day->first_voucher, day->last_voucher, day->date,
                              skip})
                    .fetchone();
            running = double(day->balance_before + (*before)[0].toLongLong() - (*before)[1].toLongLong()) / 100.0;
        }
        for (qsizetype i = from; i < placed.size(); ++i) {
            BookLine& line = placed[i].line;
            running = round2(running + line.dr - line.cr);
            line.balance = running;
        }
    }
    // The parties' names, of these lines only.
    QHash<qint64, QString> names;
    {
        QStringList ids;
        for (const PlacedBookLine& p : std::as_const(placed))
            if (p.party_line != 0 && !names.contains(p.party)) {
                names.insert(p.party, QString());
                ids.append(QString::number(p.party));
            }
        if (!ids.isEmpty()) {
            RowReader r(engine_.db(),
                        QStringLiteral("SELECT id, name FROM ledgers WHERE id IN (SELECT value FROM json_each(?1))"),
                        QVariantList{QString(QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'))});
            while (r.next())
                names.insert(r.integer(0), r.text(1));
        }
    }
    out.reserve(placed.size());
    for (PlacedBookLine& p : placed) {
        p.line.party = placed_party(p, names);
        out.append(std::move(p.line));
    }
    return out;
}

LedgerBookReport LedgerBooks::cash_book(const QString& from_date, const QString& to_date) const
{
    return ledger_book(from_date, to_date, QStringLiteral("is_cash"));
}

LedgerBookReport LedgerBooks::bank_book(const QString& from_date, const QString& to_date) const
{
    return ledger_book(from_date, to_date, QStringLiteral("is_bank"));
}

LedgerBookReport LedgerBooks::ledger_book(const QString& from_date, const QString& to_date,
                                          const QString& flag_col) const
{
    LedgerBookReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const QVector<Row> books = book_ledgers(engine_, flag_col);
    // Every ledger's name, for the party of each line.
    const QHash<qint64, QString> names = books.isEmpty() ? QHash<qint64, QString>() : ledger_names(engine_);
    for (const Row& l : books) {
        const qint64 id = l[0].toLongLong();
        LedgerBook book;
        book.ledger = l[1].toString();
        book.transactions = read_book_lines(engine_, id, from_date, to_date, names);
        book.opening = book_opening(engine_, id, l[2], l[3], from_date, to_date, book.transactions);
        double running = book.opening;
        for (BookLine& line : book.transactions) {
            running = round2(running + line.dr - line.cr);
            line.balance = running;
        }
        book.closing = running;
        rep.books.append(std::move(book));
    }
    return rep;
}

std::optional<LedgerAccountReport> LedgerBooks::ledger_account(qint64 ledger_id, const QString& from_date,
                                                               const QString& to_date) const
{
    // Scoped by company: an id of another company's ledger has no account here.
    const auto head = engine_.db()
                          .execute(QStringLiteral("SELECT l.name, l.id, g.name, g.nature, l.is_bank, l.is_cash, "
                                                  "l.account_number, l.bank_name, l.opening_balance, l.opening_type "
                                                  "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                                  "WHERE l.id = ? AND l.company_id = ?"),
                                   {ledger_id, engine_.company_id()})
                          .fetchone();
    if (!head)
        return std::nullopt;
    const Row& h = *head;
    LedgerAccountReport rep;
    rep.ledger = h[0].toString();
    rep.ledger_id = h[1].toLongLong();
    rep.group = h[2].toString();
    rep.group_nature = h[3].toString();
    rep.is_bank = h[4].toLongLong() != 0;
    rep.is_cash = h[5].toLongLong() != 0;
    rep.account_number = h[6];
    rep.bank_name = h[7];
    rep.opening = opening_before(engine_, ledger_id, h[8], h[9], from_date);
    rep.from_date = from_date;
    rep.to_date = to_date;
    double running = rep.opening;
    for (const Row& r :
         engine_.db().execute(POSTINGS_SQL, {ledger_id, engine_.company_id(), from_date, to_date}).rows()) {
        AccountLine line;
        line.voucher_id = r[0].toLongLong();
        line.voucher_line_id = r[9].toLongLong();
        line.date = r[1].toString();
        line.voucher_no = r[2].toString();
        line.type = r[3].toString();
        line.party = party_of(r);
        const QString own = r[10].toString();
        line.narration = own.isEmpty() ? r[4].toString() : own;
        line.reference = r[5].toString();
        line.dr = r[6].toDouble();
        line.cr = r[7].toDouble();
        running = round2(running + line.dr - line.cr);
        line.balance = running;
        line.cleared_date = r[8].toString();
        line.cleared = !line.cleared_date.isEmpty();
        rep.transactions.append(std::move(line));
    }
    rep.closing = running;
    return rep;
}

ReceiptsPaymentsReport LedgerBooks::receipts_payments(const QString& from_date, const QString& to_date) const
{
    auto get_totals = [&](const char* type) {
        const auto r = engine_.db()
                           .execute(QStringLiteral("SELECT TOTAL(total_amount), COUNT(*) FROM vouchers INDEXED BY idx_vouchers_live_type "
                                                   "WHERE company_id = ? AND voucher_type = ? AND is_cancelled = 0 "
                                                   "AND voucher_date >= ? AND voucher_date <= ?"),
                                    {engine_.company_id(), QString::fromLatin1(type), from_date, to_date})
                           .fetchone();
        return VoucherTypeTotals{(*r)[0].toDouble(), (*r)[1].toLongLong()};
    };
    ReceiptsPaymentsReport rep;
    rep.receipts = get_totals("RECEIPT");
    rep.payments = get_totals("PAYMENT");
    rep.sales = get_totals("SALES");
    rep.purchases = get_totals("PURCHASE");
    rep.journals = get_totals("JOURNAL");
    rep.contras = get_totals("CONTRA");
    rep.from_date = from_date;
    rep.to_date = to_date;
    return rep;
}
