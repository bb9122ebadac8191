#include "core/books/ledger_sums.h"

#include "core/books/party_groups.h"
#include "core/platform/kept.h"
#include "core/platform/sql_scan.h"
#include "core/platform/money.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

size_t voucher_id_slots(Connection& h)
{
    SqlScan top(h, "SELECT MAX(id) FROM vouchers");
    top.next();
    return size_t(std::max<qint64>(top.integer(0), 0)) + 1;
}

// What is kept of one company's books beside the connection until the file
// changes: the live vouchers' dates and, per ledger, its lines on them summed
// per date in whole paise (a ledger has far fewer dates than lines), so that
// each report that sums the ledgers costs a pass in memory instead of two
// index scans, without keeping every line. Kept while the connection's
// change stamp stands; read only outside transactions.
struct PaiseDrCr {
    qint64 dr = 0;
    qint64 cr = 0;
};

struct LedgerDays {
    std::vector<qint32> day;      // places in BookSnapshot::dates, ascending
    std::vector<PaiseDrCr> sums;  // the ledger's live lines of each day
    PaiseDrCr all;                // every line, whatever its voucher
    qint64 live_lines = 0;
};

struct BookSnapshot {
    qint64 company = -1;
    ChangeStamp stamp; // of the file as it was read, inside its read transaction
    // False when some amount is not a whole number of paise (or the sums
    // would not fit): then nothing is kept and the sums come off the file.
    bool exact = true;
    std::vector<qint32> date_of;   // by voucher id: index into dates; -1 not a live voucher of the company
    std::vector<QByteArray> dates; // distinct voucher dates
    QHash<qint64, LedgerDays> ledgers;
};

// The lines of one account group's ledgers on the company's live vouchers,
// each with its voucher's date, in the order of idx_vlines_ledger_amounts.
struct GroupLines {
    std::vector<qint32> date;
    std::vector<double> dr;
    std::vector<double> cr;
    QHash<qint64, std::pair<size_t, size_t>> by_ledger; // [begin, end) of a ledger's lines
};

namespace {

// An amount in whole paise, when it is one. Every amount is rounded to 2
// places before it is stored, so this fails only for a file written by other
// means. Sums in paise are exact, so they do not depend on the order in which
// the lines are added: the file's sums go line by line, the kept ones by day.
bool scan_whole_paise(double x, qint64& paise)
{
    if (!(std::fabs(x) <= MAX_AMOUNT))
        return false;
    paise = std::llround(x * 100.0);
    return double(paise) / 100.0 == x;
}

double scan_rupees(qint64 paise) { return double(paise) / 100.0; }

// The per-ledger sums are taken by SQLite itself (one aggregate step per
// line, no row handed back per line): rpt_split(voucher_id, dr, cr) adds the
// amounts to the side of the split its voucher is on, and skips lines of
// vouchers that do not count.
struct SplitAcc {
    qint64 paise[4]; // dr before, cr before, dr from, cr from
    double plain[4]; // the same as doubles, for amounts that are not whole paise
    bool inexact;
    bool any;
};

void split_step(void* data, void* state, const SqlValues& args)
{
    const auto* side = static_cast<const std::vector<signed char>*>(data);
    auto* acc = static_cast<SplitAcc*>(state);
    const qint64 voucher = args.integer(0);
    if (voucher < 0 || size_t(voucher) >= side->size() || (*side)[size_t(voucher)] < 0)
        return;
    const int s = (*side)[size_t(voucher)];
    acc->any = true;
    for (int k = 0; k < 2; ++k) {
        const double x = args.real(1 + k);
        qint64& sum = acc->paise[2 * s + k];
        acc->plain[2 * s + k] += x;
        qint64 p = 0;
        if (!acc->inexact && (!scan_whole_paise(x, p) || __builtin_add_overflow(sum, p, &sum)))
            acc->inexact = true;
    }
}

QByteArray split_result(const void* state)
{
    const auto* acc = static_cast<const SplitAcc*>(state);
    if (!acc || !acc->any)
        return {};
    double v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = acc->inexact ? acc->plain[i] : scan_rupees(acc->paise[i]);
    return QByteArray(reinterpret_cast<const char*>(v), int(sizeof(v)));
}

// The condition of a scope on `ledgers l JOIN account_groups g`; fixed texts,
// never anything from outside.
const char* scope_condition(LedgerScope scope)
{
    switch (scope) {
    case LedgerScope::All:
        break;
    case LedgerScope::Nominal:
        return "AND g.nature IN ('INCOME', 'EXPENSE')";
    case LedgerScope::CashAndBank:
        return "AND l.active = 1 AND (l.is_cash = 1 OR l.is_bank = 1)";
    case LedgerScope::Parties: {
        static const QByteArray parties = QByteArrayLiteral("AND l.active = 1 AND g.id IN ")
                                          + party_groups::ids_under_either().toUtf8();
        return parties.constData();
    }
    }
    return "";
}

// " AND ledger_id IN (the scope's ledgers)" for a read of kept sums (its
// company as ?1); nothing for every ledger.
QByteArray scope_ledgers(LedgerScope scope)
{
    if (scope == LedgerScope::All)
        return {};
    return QByteArrayLiteral(" AND ledger_id IN (SELECT l.id FROM ledgers l JOIN account_groups g "
                             "ON g.id = l.group_id WHERE l.company_id = ?1 ") +
           scope_condition(scope) + ')';
}

// Straight off the file: inside a transaction, whose writes a snapshot could
// outlive if it rolled back.
QHash<qint64, SplitSums> scan_ledger_lines(Connection& h, qint64 company_id, const QString& from_date,
                                           const QString& to_date, const QString& split_date, LedgerScope scope)
{
    // Counted vouchers by id: -1 not counted, 0 before the split, 1 on or after.
    // One range read of the period off the index: with a bound of the split
    // as well, each side's read could take only one of its two bounds.
    std::vector<signed char> side;
    side.assign(voucher_id_slots(h), -1);
    {
        SqlScan period(h, "SELECT id, voucher_date >= ?4 FROM vouchers INDEXED BY idx_vouchers_live_date "
                          "WHERE company_id = ?1 AND is_cancelled = 0 AND voucher_date >= ?2 AND voucher_date <= ?3");
        period.bind(1, company_id);
        period.bind(2, from_date.toUtf8());
        period.bind(3, to_date.toUtf8());
        period.bind(4, split_date.toUtf8());
        while (period.next())
            side[size_t(period.integer(0))] = period.integer(1) != 0 ? 1 : 0;
    }

    const char* where = scope_condition(scope);
    // Every ledger: straight off the covering index, no join per line; lines
    // of other companies' vouchers drop out by the voucher table above.
    const QByteArray sql = scope == LedgerScope::All
                               ? QByteArrayLiteral("SELECT vl.ledger_id, rpt_split(vl.voucher_id, vl.dr_amount, vl.cr_amount) "
                                                   "FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                                                   "GROUP BY vl.ledger_id")
                               : QByteArrayLiteral(
                                     "SELECT l.id, rpt_split(vl.voucher_id, vl.dr_amount, vl.cr_amount) "
                                     "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                     "CROSS JOIN voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                                     "ON vl.ledger_id = l.id WHERE l.company_id = ?1 ")
                                     + where + " GROUP BY l.id";
    QHash<qint64, SplitSums> out;
    const SqlFunction split_fn(h, "rpt_split", 3, &side, split_step, split_result, int(sizeof(SplitAcc)));
    {
        SqlScan lines(h, sql.constData());
        if (scope != LedgerScope::All)
            lines.bind(1, company_id);
        while (lines.next()) {
            const void* blob = lines.blob(1, int(4 * sizeof(double)));
            if (!blob)
                continue;
            double v[4];
            std::memcpy(v, blob, sizeof(v));
            SplitSums& sums = out[lines.integer(0)];
            sums.dr[0] = v[0];
            sums.cr[0] = v[1];
            sums.dr[1] = v[2];
            sums.cr[1] = v[3];
        }
    }
    return out;
}

// While the books are read: the ledger whose lines are coming (they come
// ledger by ledger, off the index) and its days so far.
struct KeptBuild {
    BookSnapshot* s = nullptr;
    qint64 ledger = 0;
    bool open = false;
    LedgerDays current;
    // The ledger's amounts added regardless of sign: no sum of its lines is
    // larger, so while this fits, every sum of them does.
    qint64 magnitude = 0;
    std::vector<PaiseDrCr> day_sums; // by place in dates
    std::vector<char> seen;          // by place in dates
    std::vector<qint32> days;        // the places met, in the order met
};

void kept_close_ledger(KeptBuild& b)
{
    if (!b.open)
        return;
    std::sort(b.days.begin(), b.days.end());
    LedgerDays& out = b.current;
    out.day.reserve(b.days.size());
    out.sums.reserve(b.days.size());
    for (const qint32 d : b.days) {
        out.day.push_back(d);
        out.sums.push_back(b.day_sums[size_t(d)]);
        b.day_sums[size_t(d)] = {};
        b.seen[size_t(d)] = 0;
    }
    b.days.clear();
    b.s->ledgers.insert(b.ledger, std::move(out));
    b.current = LedgerDays();
    b.magnitude = 0;
    b.open = false;
}

// A line of the books, in ledger order (an allocation that fails throws out
// of the step, which fails the read).
void collect_line(void* data, void*, const SqlValues& args)
{
    auto* b = static_cast<KeptBuild*>(data);
    if (!b->s->exact)
        return;
    const qint64 ledger = args.integer(0);
    if (b->open && ledger != b->ledger)
        kept_close_ledger(*b);
    b->ledger = ledger;
    b->open = true;
    qint64 dr = 0, cr = 0;
    if (!scan_whole_paise(args.real(2), dr) || !scan_whole_paise(args.real(3), cr)
        || __builtin_add_overflow(b->magnitude, std::llabs(dr), &b->magnitude)
        || __builtin_add_overflow(b->magnitude, std::llabs(cr), &b->magnitude)) {
        b->s->exact = false;
        return;
    }
    b->current.all.dr += dr;
    b->current.all.cr += cr;
    const qint64 voucher = args.integer(1);
    if (voucher < 0 || size_t(voucher) >= b->s->date_of.size())
        return;
    const qint32 date = b->s->date_of[size_t(voucher)];
    if (date < 0)
        return;
    ++b->current.live_lines;
    if (!b->seen[size_t(date)]) {
        b->seen[size_t(date)] = 1;
        b->days.push_back(date);
    }
    b->day_sums[size_t(date)].dr += dr;
    b->day_sums[size_t(date)].cr += cr;
}

// A live voucher of the company: its date, each distinct date kept once (the
// index hands them over in date order).
void collect_voucher(void* data, void*, const SqlValues& args)
{
    auto* s = static_cast<BookSnapshot*>(data);
    const qint64 id = args.integer(0);
    if (id < 0 || size_t(id) >= s->date_of.size())
        return;
    const QByteArrayView date = args.text(1);
    if (s->dates.empty() || s->dates.back() != date)
        s->dates.push_back(date.toByteArray());
    s->date_of[size_t(id)] = qint32(s->dates.size()) - 1;
}

// While a group's lines are read: the ledger whose lines are coming and
// where they begin.
struct GroupBuild {
    const BookSnapshot* books = nullptr;
    GroupLines* g = nullptr;
    qint64 ledger = 0;
    size_t begin = 0;
    bool open = false;
};

void kept_close_group_ledger(GroupBuild& b)
{
    if (b.open)
        b.g->by_ledger.insert(b.ledger, {b.begin, b.g->date.size()});
    b.begin = b.g->date.size();
    b.open = false;
}

void collect_group_line(void* data, void*, const SqlValues& args)
{
    auto* b = static_cast<GroupBuild*>(data);
    const qint64 ledger = args.integer(0);
    if (b->open && ledger != b->ledger)
        kept_close_group_ledger(*b);
    b->ledger = ledger;
    b->open = true;
    const qint64 voucher = args.integer(1);
    if (voucher < 0 || size_t(voucher) >= b->books->date_of.size())
        return;
    const qint32 date = b->books->date_of[size_t(voucher)];
    if (date < 0)
        return;
    b->g->date.push_back(date);
    b->g->dr.push_back(args.real(2));
    b->g->cr.push_back(args.real(3));
}

// The books read last on this thread's connection for each company, and the
// lines of the groups asked for since, kept while the connection's stamp
// stands (a group's lines under the stamp of the books they were read with).
thread_local Kept<qint64, std::shared_ptr<const BookSnapshot>> t_books;
thread_local Kept<std::pair<qint64, QByteArray>, std::shared_ptr<const GroupLines>, 4> t_groups;

// Reads the books inside the caller's read transaction.
std::shared_ptr<const BookSnapshot> read_books(Connection& h, qint64 company_id)
{
    auto s = std::make_shared<BookSnapshot>();
    s->company = company_id;
    s->stamp = h.change_stamp();
    {
        {
            // Done before the function comes and goes: SQLite refuses to drop
            // a function while a statement is still open.
            s->date_of.assign(voucher_id_slots(h), -1);
        }
        const SqlFunction collect(h, "rpt_collect_voucher", 2, s.get(), collect_voucher);
        SqlScan live(h, "SELECT rpt_collect_voucher(id, voucher_date) FROM vouchers INDEXED BY idx_vouchers_live_date "
                        "WHERE company_id = ?1 AND is_cancelled = 0");
        live.bind(1, company_id);
        live.next();
    }
    {
        KeptBuild b;
        b.s = s.get();
        b.day_sums.resize(s->dates.size());
        b.seen.assign(s->dates.size(), 0);
        // Collected by SQLite itself, one aggregate step per line: no row is
        // handed back per line.
        const SqlFunction collect(h, "rpt_collect", 4, &b, collect_line);
        SqlScan lines(h, "SELECT rpt_collect(ledger_id, voucher_id, dr_amount, cr_amount) FROM voucher_lines "
                         "INDEXED BY idx_vlines_ledger_amounts");
        lines.next();
        kept_close_ledger(b);
    }
    if (!s->exact) {
        // Of no use: every caller reads the file instead.
        s->ledgers.clear();
        std::vector<qint32>().swap(s->date_of);
    }
    return s;
}

// Kept books must be the file's: read outside a transaction only, whose
// writes could roll back.
std::shared_ptr<const BookSnapshot> read_snapshot(Connection& h, qint64 company_id)
{
    if (const auto* kept = t_books.find(h.change_stamp(), company_id))
        return *kept;
    const SmallPageCache small(h);
    const OneRead read(h);
    std::shared_ptr<const BookSnapshot> books = read_books(h, company_id);
    t_books.keep(books->stamp, company_id, books);
    return books;
}

// One group's lines on the books' live vouchers, inside the caller's read
// transaction.
std::shared_ptr<const GroupLines> read_group_lines(Connection& h, const BookSnapshot& books, qint64 company_id,
                                                   const QByteArray& group)
{
    auto g = std::make_shared<GroupLines>();
    {
        // Room for exactly the lines to come.
        size_t room = 0;
        // The group's own ledgers and those of every group below it.
        const QByteArray group_ledgers_sql = QByteArrayLiteral("SELECT l.id FROM ledgers l WHERE l.company_id = ?1 AND "
                                                               "l.group_id IN ") +
                                             party_groups::ids_under_named("?1", "?2").toUtf8();
        SqlScan ledgers(h, group_ledgers_sql.constData());
        ledgers.bind(1, company_id);
        ledgers.bind(2, group);
        while (ledgers.next())
            if (const auto it = books.ledgers.constFind(ledgers.integer(0)); it != books.ledgers.constEnd())
                room += size_t(it->live_lines);
        g->date.reserve(room);
        g->dr.reserve(room);
        g->cr.reserve(room);
    }
    GroupBuild b;
    b.books = &books;
    b.g = g.get();
    {
        const SqlFunction collect(h, "rpt_collect_group", 4, &b, collect_group_line);
        const QByteArray group_lines_sql =
            QByteArrayLiteral("SELECT rpt_collect_group(vl.ledger_id, vl.voucher_id, vl.dr_amount, vl.cr_amount) "
                              "FROM ledgers l "
                              "CROSS JOIN voucher_lines vl INDEXED BY idx_vlines_ledger_amounts ON vl.ledger_id = l.id "
                              "WHERE l.company_id = ?1 AND l.group_id IN ") +
            party_groups::ids_under_named("?1", "?2").toUtf8();
        SqlScan lines(h, group_lines_sql.constData());
        lines.bind(1, company_id);
        lines.bind(2, group);
        lines.next();
    }
    kept_close_group_ledger(b);
    return g;
}

// The books and one group's lines, both of the file as it is now; none when
// the books are of no use (amounts that are not whole paise).
std::pair<std::shared_ptr<const BookSnapshot>, std::shared_ptr<const GroupLines>>
read_group(Connection& h, qint64 company_id, const QByteArray& group)
{
    std::shared_ptr<const BookSnapshot> books = read_snapshot(h, company_id);
    if (!books->exact)
        return {};
    if (const auto* kept = t_groups.find(books->stamp, {company_id, group}))
        return {books, *kept};
    const SmallPageCache small(h);
    const OneRead read(h);
    if (h.change_stamp() != books->stamp) {
        // Another connection committed since: the books first, afresh.
        books = read_books(h, company_id);
        t_books.keep(books->stamp, company_id, books);
        if (!books->exact)
            return {};
    }
    std::shared_ptr<const GroupLines> lines = read_group_lines(h, *books, company_id, group);
    t_groups.keep(books->stamp, {company_id, group}, lines);
    return {books, lines};
}

QHash<qint64, SplitSums> sum_snapshot(Connection& h, const BookSnapshot& s, qint64 company_id, const QString& from_date,
                                      const QString& to_date, const QString& split_date, LedgerScope scope)
{
    // Each distinct date compared once, as SQLite compares text.
    const QByteArray from = from_date.toUtf8(), to = to_date.toUtf8(), split = split_date.toUtf8();
    std::vector<signed char> date_side(s.dates.size());
    for (size_t i = 0; i < s.dates.size(); ++i) {
        const QByteArray& d = s.dates[i];
        date_side[i] = d >= from && d <= to ? (d >= split ? 1 : 0) : -1;
    }
    QHash<qint64, SplitSums> out;
    auto sum_ledger = [&](qint64 ledger, const LedgerDays& days) {
        qint64 v[4] = {0, 0, 0, 0};
        bool any = false;
        for (size_t i = 0; i < days.day.size(); ++i) {
            const int side = date_side[size_t(days.day[i])];
            if (side < 0)
                continue;
            any = true;
            v[2 * side] += days.sums[i].dr;
            v[2 * side + 1] += days.sums[i].cr;
        }
        if (!any)
            return;
        SplitSums& sums = out[ledger];
        sums.dr[0] = scan_rupees(v[0]);
        sums.cr[0] = scan_rupees(v[1]);
        sums.dr[1] = scan_rupees(v[2]);
        sums.cr[1] = scan_rupees(v[3]);
    };
    if (scope == LedgerScope::All) {
        for (auto it = s.ledgers.constBegin(); it != s.ledgers.constEnd(); ++it)
            sum_ledger(it.key(), *it);
        return out;
    }
    const QByteArray sql = QByteArrayLiteral("SELECT l.id FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                             "WHERE l.company_id = ?1 ") +
                           scope_condition(scope);
    SqlScan ledgers(h, sql.constData());
    ledgers.bind(1, company_id);
    while (ledgers.next()) {
        const auto it = s.ledgers.constFind(ledgers.integer(0));
        if (it != s.ledgers.constEnd())
            sum_ledger(it.key(), *it);
    }
    return out;
}


// The sums the file keeps of each ledger's live lines per day and per month
// (kept_ledger_sums.cpp), in whole paise; none in a file without them (one opened
// read-only before they could be made). They stand in for a ledger's lines
// while none of them is odd (an amount that is not whole paise, a voucher
// date that is not an ISO date, day 01 to 31): every day of a month m then lies
// between m-01 and m-31 as text.
bool kept_sums_usable(Connection& h)
{
    SqlScan tables(h, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                      "AND name IN ('ledger_day_sums', 'ledger_month_sums')");
    return tables.next() && tables.integer(0) == 2;
}

// Adds a kept row's paise (dr, cr, lines from `first_col`) to `sum`; false
// when a value is not an integer (a sum that outgrew 64 bits) or the sum
// would overflow.
bool add_kept(const SqlScan& row, int first_col, qint64 (&sum)[3])
{
    for (int k = 0; k < 3; ++k)
        if (!row.is_integer(first_col + k) || __builtin_add_overflow(sum[k], row.integer(first_col + k), &sum[k]))
            return false;
    return true;
}

// Whether a test of a day against one bound (a comparison, so its answer
// changes at most once along a month) gives the same answer for every day of
// month `month` (its 7 characters): its answers at the first and the last
// possible day agree.
template <class Test>
bool kept_month_whole(const QByteArray& month, Test test)
{
    return test(month + "-01") == test(month + "-31");
}

// The days of month `month` of one ledger.
const char* const KEPT_DAYS_SQL = "SELECT day, dr, cr, lines FROM ledger_day_sums "
                                  "WHERE company_id = ?1 AND ledger_id = ?2 AND day >= ?3 AND day <= ?4";

void bind_month_days(SqlScan& days, qint64 company_id, qint64 ledger, const QByteArray& month)
{
    days.reset();
    days.bind(1, company_id);
    days.bind(2, ledger);
    days.bind(3, month + "-01");
    days.bind(4, month + "-31");
}

// sum_ledger_lines from the kept totals, for the period from the first date
// to a `to` that no live voucher lies past: each ledger's all-time sums are
// its few total rows; only the months from the split's on are read (its own
// month from its days when the split cuts it), the part before the split
// being the rest. None when the totals cannot stand in (no table, a voucher
// past `to`, an odd line, a sum past 64 bits).
std::optional<QHash<qint64, SplitSums>> sum_kept_totals(Connection& h, qint64 company_id, const QByteArray& to,
                                                        const QByteArray& split, LedgerScope scope)
{
    if (to.isEmpty())
        return std::nullopt;
    {
        SqlScan table(h, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ledger_total_sums'");
        if (!table.next() || table.integer(0) != 1)
            return std::nullopt;
    }
    {
        SqlScan later(h, "SELECT 1 FROM vouchers WHERE company_id = ?1 AND voucher_date > ?2 AND is_cancelled = 0 "
                         "LIMIT 1");
        later.bind(1, company_id);
        later.bind(2, to);
        if (later.next())
            return std::nullopt;
    }
    // [0] all time, [1] on or after the split: dr, cr, lines.
    struct Acc {
        qint64 sum[2][3] = {{0, 0, 0}, {0, 0, 0}};
    };
    QHash<qint64, Acc> acc;
    {
        QByteArray sql = "SELECT ledger_id, dr, cr, lines, odd FROM ledger_total_sums WHERE company_id = ?1 AND lines <> 0";
        sql += scope_ledgers(scope);
        SqlScan totals(h, sql.constData());
        totals.bind(1, company_id);
        // A ledger's rows come together (by the table's key): it is sought
        // once, not once a voucher type (and sought again, should its rows
        // ever come apart).
        qint64 ledger = 0;
        Acc* a = nullptr;
        while (totals.next()) {
            if (!a || totals.integer(0) != ledger) {
                ledger = totals.integer(0);
                a = &acc[ledger];
            }
            if (totals.integer(4) != 0 || !add_kept(totals, 1, a->sum[0]))
                return std::nullopt;
        }
    }
    if (!split.isEmpty()) {
        // A month after the split's lies wholly after it; the split's own
        // month does unless the split cuts it.
        const QByteArray split_month = split.left(7);
        const bool month_cut = !kept_month_whole(split_month, [&](const QByteArray& d) { return d >= split; });
        // Sought ledger by ledger: the months before the split are not read.
        SqlScan months(h, "SELECT month, dr, cr, lines, odd FROM ledger_month_sums "
                          "WHERE company_id = ?1 AND ledger_id = ?2 AND month >= ?3 AND lines <> 0");
        months.bind(1, company_id);
        months.bind(3, split_month);
        QVector<qint64> cut_ledgers;
        for (auto it = acc.begin(); it != acc.end(); ++it) {
            months.reset();
            months.bind(2, it.key());
            while (months.next()) {
                if (months.integer(4) != 0)
                    return std::nullopt;
                if (month_cut && months.text(0) == QByteArrayView(split_month))
                    cut_ledgers << it.key();
                else if (!add_kept(months, 1, it->sum[1]))
                    return std::nullopt;
            }
        }
        SqlScan days(h, KEPT_DAYS_SQL);
        for (const qint64 ledger : std::as_const(cut_ledgers)) {
            bind_month_days(days, company_id, ledger, split_month);
            while (days.next())
                if (days.text(0).toByteArray() >= split && !add_kept(days, 1, acc[ledger].sum[1]))
                    return std::nullopt;
        }
    }
    QHash<qint64, SplitSums> out;
    out.reserve(acc.size());
    for (auto it = acc.constBegin(); it != acc.constEnd(); ++it) {
        const Acc& a = *it;
        // Without a split every line lies on or after it.
        const qint64(&after)[3] = split.isEmpty() ? a.sum[0] : a.sum[1];
        qint64 before[3];
        for (int k = 0; k < 3; ++k)
            if (__builtin_sub_overflow(a.sum[0][k], after[k], &before[k]))
                return std::nullopt;
        if (a.sum[0][2] == 0)
            continue;
        SplitSums& sums = out[it.key()];
        sums.dr[0] = scan_rupees(before[0]);
        sums.cr[0] = scan_rupees(before[1]);
        sums.dr[1] = scan_rupees(after[0]);
        sums.cr[1] = scan_rupees(after[1]);
    }
    return out;
}

// sum_ledger_lines from the kept sums: each month that lies wholly on one
// side of every bound from its month row, the few months a bound cuts from
// their days.
std::optional<QHash<qint64, SplitSums>> sum_kept(Connection& h, qint64 company_id, const QString& from_date,
                                                 const QString& to_date, const QString& split_date, LedgerScope scope)
{
    const OneRead read(h);
    if (!kept_sums_usable(h))
        return std::nullopt;
    const QByteArray from = from_date.toUtf8(), to = to_date.toUtf8(), split = split_date.toUtf8();
    if (from.isEmpty())
        if (auto totals = sum_kept_totals(h, company_id, to, split, scope))
            return totals;
    const auto side_of = [&](const QByteArray& d) { return d >= from && d <= to ? (d >= split ? 1 : 0) : -1; };
    // Only a bound's own month can be cut by it.
    QByteArrayList cut;
    for (const QByteArray* b : {&from, &to, &split}) {
        const QByteArray month = b->left(7);
        if (b->size() >= 7 && !cut.contains(month) &&
            !(kept_month_whole(month, [&](const QByteArray& d) { return d >= from; }) &&
              kept_month_whole(month, [&](const QByteArray& d) { return d <= to; }) &&
              kept_month_whole(month, [&](const QByteArray& d) { return d >= split; })))
            cut << month;
    }
    while (cut.size() < 3)
        cut << QByteArray(); // no month is empty

    struct Acc {
        qint64 side[2][3] = {{0, 0, 0}, {0, 0, 0}}; // dr, cr, lines
    };
    QHash<qint64, Acc> acc;
    QVector<qint64> cut_ledgers;
    {
        // The side of each month, worked out once: a whole month's is that
        // of its first day, 2 for a month a bound cuts.
        std::unordered_map<int, int> month_sides;
        const auto month_side = [&](QByteArrayView m) {
            // Its digits as a number (every kept date is a real one).
            int key = 0;
            for (const char c : m)
                if (c >= '0' && c <= '9')
                    key = key * 10 + (c - '0');
            const auto it = month_sides.find(key);
            if (it != month_sides.end())
                return it->second;
            const QByteArray month = m.toByteArray();
            const int side = cut.contains(month) ? 2 : side_of(month + "-01");
            month_sides.emplace(key, side);
            return side;
        };
        QByteArray sql = QByteArrayLiteral("SELECT ledger_id, month, dr, cr, lines, odd FROM ledger_month_sums "
                                           "WHERE company_id = ?1 AND lines <> 0");
        sql += scope_ledgers(scope);
        SqlScan months(h, sql.constData());
        months.bind(1, company_id);
        qint64 ledger = 0;
        Acc* a = nullptr;
        bool ledger_cut = false;
        while (months.next()) {
            if (months.integer(5) != 0)
                return std::nullopt;
            if (!a || months.integer(0) != ledger) {
                ledger = months.integer(0);
                a = &acc[ledger]; // rows come by ledger: no other row is added meanwhile
                ledger_cut = false;
            }
            const int side = month_side(months.text(1));
            if (side == 2 && !ledger_cut) {
                cut_ledgers << ledger;
                ledger_cut = true;
            } else if (side >= 0 && side < 2 && !add_kept(months, 2, a->side[side])) {
                return std::nullopt;
            }
        }
    }
    if (!cut_ledgers.isEmpty()) {
        SqlScan days(h, KEPT_DAYS_SQL);
        for (const qint64 ledger : std::as_const(cut_ledgers))
            for (const QByteArray& month : std::as_const(cut)) {
                if (month.isEmpty())
                    continue;
                bind_month_days(days, company_id, ledger, month);
                while (days.next()) {
                    const int side = side_of(days.text(0).toByteArray());
                    if (side >= 0 && !add_kept(days, 1, acc[ledger].side[side]))
                        return std::nullopt;
                }
            }
    }
    QHash<qint64, SplitSums> out;
    out.reserve(acc.size());
    for (auto it = acc.constBegin(); it != acc.constEnd(); ++it) {
        const Acc& a = *it;
        if (a.side[0][2] == 0 && a.side[1][2] == 0)
            continue;
        SplitSums& sums = out[it.key()];
        for (int side = 0; side < 2; ++side) {
            sums.dr[side] = scan_rupees(a.side[side][0]);
            sums.cr[side] = scan_rupees(a.side[side][1]);
        }
    }
    return out;
}

} // namespace

std::optional<KeptLedgerSums> kept_ledger_sums_before(const Database& db, qint64 company_id, qint64 ledger_id,
                                                      const QString& date, bool inclusive)
{
    Connection& h = db.connect();
    const OneRead read(h);
    if (!kept_sums_usable(h))
        return std::nullopt;
    const QByteArray bound = date.toUtf8();
    const auto before = [&](const QByteArray& d) { return inclusive ? d <= bound : d < bound; };
    qint64 sum[3] = {0, 0, 0};
    qint64 all = 0;
    QByteArray cut;
    {
        SqlScan months(h, "SELECT month, dr, cr, lines, odd FROM ledger_month_sums "
                          "WHERE company_id = ?1 AND ledger_id = ?2");
        months.bind(1, company_id);
        months.bind(2, ledger_id);
        while (months.next()) {
            if (months.integer(4) != 0 || !months.is_integer(3) || __builtin_add_overflow(all, months.integer(3), &all))
                return std::nullopt;
            const QByteArray m = months.text(0).toByteArray();
            if (!kept_month_whole(m, before))
                cut = m; // the bound's own month, the one month it can cut
            else if (before(m + "-01") && !add_kept(months, 1, sum))
                return std::nullopt;
        }
    }
    if (!cut.isEmpty()) {
        SqlScan days(h, KEPT_DAYS_SQL);
        bind_month_days(days, company_id, ledger_id, cut);
        while (days.next())
            if (before(days.text(0).toByteArray()) && !add_kept(days, 1, sum))
                return std::nullopt;
    }
    return KeptLedgerSums{scan_rupees(sum[0]), scan_rupees(sum[1]), sum[2], all};
}

std::optional<KeptLedgerPeriod> kept_ledger_period(const Database& db, qint64 company_id, qint64 ledger_id,
                                                   const QString& from_date, const QString& to_date)
{
    Connection& h = db.connect();
    const OneRead read(h);
    // The days hold the vouchers' own date texts: the days of the period are
    // those whose vouchers a text comparison puts in it, odd ones too.
    if (!kept_sums_usable(h))
        return std::nullopt;
    SqlScan days(h, "SELECT TOTAL(lines), MIN(first_voucher), MAX(last_voucher) FROM ledger_day_sums "
                    "WHERE company_id = ?1 AND ledger_id = ?2 AND day >= ?3 AND day <= ?4 AND lines <> 0");
    days.bind(1, company_id);
    days.bind(2, ledger_id);
    days.bind(3, from_date.toUtf8());
    days.bind(4, to_date.toUtf8());
    KeptLedgerPeriod out;
    if (days.next() && days.is_integer(1)) {
        out.lines = qint64(days.real(0));
        out.first_voucher = days.integer(1);
        out.last_voucher = days.integer(2);
    }
    SqlScan months(h, "SELECT TOTAL(lines) FROM ledger_month_sums WHERE company_id = ?1 AND ledger_id = ?2");
    months.bind(1, company_id);
    months.bind(2, ledger_id);
    if (months.next())
        out.all_lines = qint64(months.real(0));
    return out;
}

QHash<qint64, SplitSums> sum_ledger_lines(const Database& db, qint64 company_id, const QString& from_date,
                                          const QString& to_date, const QString& split_date, LedgerScope scope)
{
    Connection& h = db.connect();
    if (auto kept = sum_kept(h, company_id, from_date, to_date, split_date, scope))
        return *std::move(kept);
    if (!h.in_transaction()) {
        const std::shared_ptr<const BookSnapshot> s = read_snapshot(h, company_id);
        if (s->exact)
            return sum_snapshot(h, *s, company_id, from_date, to_date, split_date, scope);
    }
    return scan_ledger_lines(h, company_id, from_date, to_date, split_date, scope);
}

QHash<qint64, LineTotals> ledger_totals(const Database& db, qint64 company_id, const QVector<qint64>& ledger_ids,
                                        const QString& voucher_type, const QString& from_date, const QString& to_date)
{
    Connection& h = db.connect();
    const OneRead read(h);
    const QByteArray type = voucher_type.toUtf8(), from = from_date.toUtf8(), to = to_date.toUtf8();
    QHash<qint64, LineTotals> out;
    out.reserve(ledger_ids.size());
    for (const qint64 id : ledger_ids)
        out.insert(id, {});
    // The live vouchers of the type, dated in the period, or (`after`) past
    // its end; their lines, in paise when `paise`.
    const auto period_sql = [&](bool after, bool paise) {
        QByteArray sql = paise ? QByteArrayLiteral("SELECT vl.ledger_id, CAST(round(vl.dr_amount * 100) AS INTEGER), "
                                                   "CAST(round(vl.cr_amount * 100) AS INTEGER) ")
                               : QByteArrayLiteral("SELECT vl.ledger_id, TOTAL(vl.dr_amount), TOTAL(vl.cr_amount) ");
        sql += "FROM vouchers v JOIN voucher_lines vl ON vl.voucher_id = v.id "
               "WHERE v.company_id = ?1 AND v.is_cancelled = 0";
        if (!type.isEmpty())
            sql += " AND v.voucher_type = ?2";
        if (after)
            sql += " AND v.voucher_date > ?4";
        else {
            if (!from.isEmpty())
                sql += " AND v.voucher_date >= ?3";
            if (!to.isEmpty())
                sql += " AND v.voucher_date <= ?4";
        }
        return sql;
    };
    const auto bind_period = [&](SqlScan& q) {
        q.bind(1, company_id);
        if (!type.isEmpty())
            q.bind(2, type);
        if (!from.isEmpty())
            q.bind(3, from);
        if (!to.isEmpty())
            q.bind(4, to);
    };

    // The kept totals are of every date: they stand in for a period that no
    // live voucher of the type lies before, less the lines past its end.
    bool kept = false;
    {
        SqlScan table(h, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ledger_total_sums'");
        kept = table.next() && table.integer(0) == 1;
    }
    if (kept && !from.isEmpty()) {
        SqlScan earlier(h, type.isEmpty() ? "SELECT 1 FROM vouchers WHERE company_id = ?1 AND is_cancelled = 0 "
                                            "AND voucher_date < ?3 LIMIT 1"
                                          : "SELECT 1 FROM vouchers WHERE company_id = ?1 AND is_cancelled = 0 "
                                            "AND voucher_type = ?2 AND voucher_date < ?3 LIMIT 1");
        earlier.bind(1, company_id);
        if (!type.isEmpty())
            earlier.bind(2, type);
        earlier.bind(3, from);
        kept = !earlier.next();
    }
    if (!kept) {
        const QByteArray sql = period_sql(false, false) + " GROUP BY vl.ledger_id";
        SqlScan lines(h, sql.constData());
        bind_period(lines);
        while (lines.next()) {
            const auto it = out.find(lines.integer(0));
            if (it != out.end())
                *it = {lines.real(1), lines.real(2)};
        }
        return out;
    }

    // Paise per ledger; a ledger with an odd line (or a sum past 64 bits)
    // is summed from its own lines.
    QHash<qint64, std::array<qint64, 2>> paise;
    QVector<qint64> odd;
    {
        SqlScan rows(h, type.isEmpty() ? "SELECT ledger_id, dr, cr, odd FROM ledger_total_sums WHERE company_id = ?1"
                                       : "SELECT ledger_id, dr, cr, odd FROM ledger_total_sums "
                                         "WHERE company_id = ?1 AND voucher_type = ?2");
        rows.bind(1, company_id);
        if (!type.isEmpty())
            rows.bind(2, type);
        QSet<qint64> odd_seen;
        while (rows.next()) {
            const qint64 ledger = rows.integer(0);
            if (!out.contains(ledger) || odd_seen.contains(ledger))
                continue;
            std::array<qint64, 2>& p = paise[ledger];
            if (rows.integer(3) != 0 || !rows.is_integer(1) || !rows.is_integer(2) ||
                __builtin_add_overflow(p[0], rows.integer(1), &p[0]) ||
                __builtin_add_overflow(p[1], rows.integer(2), &p[1])) {
                odd_seen.insert(ledger);
                odd << ledger;
                paise.remove(ledger);
            }
        }
    }
    if (!to.isEmpty()) {
        SqlScan later(h, period_sql(true, true).constData());
        later.bind(1, company_id);
        if (!type.isEmpty())
            later.bind(2, type);
        later.bind(4, to);
        while (later.next()) {
            const auto it = paise.find(later.integer(0));
            if (it != paise.end()) {
                (*it)[0] -= later.integer(1);
                (*it)[1] -= later.integer(2);
            }
        }
    }
    for (auto it = paise.constBegin(); it != paise.constEnd(); ++it)
        out[it.key()] = {scan_rupees((*it)[0]), scan_rupees((*it)[1])};
    if (!odd.isEmpty()) {
        QByteArray sql = "SELECT TOTAL(vl.dr_amount), TOTAL(vl.cr_amount) FROM voucher_lines vl "
                         "JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ?5 AND v.company_id = ?1 "
                         "AND v.is_cancelled = 0";
        if (!type.isEmpty())
            sql += " AND v.voucher_type = ?2";
        if (!from.isEmpty())
            sql += " AND v.voucher_date >= ?3";
        if (!to.isEmpty())
            sql += " AND v.voucher_date <= ?4";
        SqlScan lines(h, sql.constData());
        for (const qint64 ledger : std::as_const(odd)) {
            lines.reset();
            bind_period(lines);
            lines.bind(5, ledger);
            if (lines.next())
                out[ledger] = {lines.real(0), lines.real(1)};
        }
    }
    return out;
}

std::optional<QHash<qint64, LineTotals>> kept_line_totals(const Database& db, qint64 company_id)
{
    Connection& h = db.connect();
    if (h.in_transaction())
        return std::nullopt;
    const std::shared_ptr<const BookSnapshot> s = read_snapshot(h, company_id);
    if (!s->exact)
        return std::nullopt;
    QHash<qint64, LineTotals> out;
    out.reserve(s->ledgers.size());
    for (auto it = s->ledgers.constBegin(); it != s->ledgers.constEnd(); ++it)
        out.insert(it.key(), {scan_rupees(it->all.dr), scan_rupees(it->all.cr)});
    return out;
}

std::optional<KeptBooks> KeptBooks::of(const Database& db, qint64 company_id, const QString& group_name)
{
    Connection& h = db.connect();
    if (h.in_transaction())
        return std::nullopt;
    auto [books, lines] = read_group(h, company_id, group_name.toUtf8());
    if (!books)
        return std::nullopt;
    return KeptBooks(std::move(books), std::move(lines));
}

const std::vector<QByteArray>& KeptBooks::dates() const { return books_->dates; }

KeptBooks::Lines KeptBooks::lines_of(qint64 ledger) const
{
    const auto it = group_->by_ledger.constFind(ledger);
    if (it == group_->by_ledger.constEnd())
        return {};
    const size_t begin = it->first, n = it->second - it->first;
    return {std::span<const qint32>(group_->date.data() + begin, n), std::span<const double>(group_->dr.data() + begin, n),
            std::span<const double>(group_->cr.data() + begin, n)};
}
