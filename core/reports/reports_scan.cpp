#include "core/reports/reports_scan.h"

#include "core/books/party_groups.h"
#include "core/platform/errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

SqlScan::SqlScan(sqlite3* h, const char* sql) : h_(h) { check(sqlite3_prepare_v2(h_, sql, -1, &stmt_, nullptr)); }

SqlScan::~SqlScan() { sqlite3_finalize(stmt_); }

void SqlScan::bind(int i, qint64 v) { check(sqlite3_bind_int64(stmt_, i, v)); }

void SqlScan::bind(int i, const QByteArray& text)
{
    check(sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

bool SqlScan::next()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        check(rc);
    return false;
}

qint64 SqlScan::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqlScan::real(int col) const { return sqlite3_column_double(stmt_, col); }

QByteArrayView SqlScan::text(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, col)) : QByteArrayView();
}

const void* SqlScan::blob(int col, int size) const
{
    return sqlite3_column_bytes(stmt_, col) == size ? sqlite3_column_blob(stmt_, col) : nullptr;
}

void SqlScan::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(h_), QString::fromUtf8(sqlite3_errmsg(h_)));
}

size_t voucher_id_slots(sqlite3* h)
{
    SqlScan top(h, "SELECT MAX(id) FROM vouchers");
    top.next();
    return size_t(std::max<qint64>(top.integer(0), 0)) + 1;
}

// One company's live vouchers and every posting line, read once and kept
// beside the connection until the file changes: each report that sums the
// ledgers then costs a pass in memory instead of two index scans. Fresh while
// no other connection has committed (PRAGMA data_version), the schema is the
// same (PRAGMA schema_version) and this one has changed no row
// (sqlite3_total_changes64); read only outside transactions.
struct BookSnapshot {
    using Line = KeptBooks::Line;
    qint64 company = -1;
    std::pair<qint64, qint64> stamp{-1, -1};
    sqlite3_int64 total_changes = -1;
    std::vector<int> date_of;      // by voucher id: index into dates; -1 not a live voucher of the company
    std::vector<QByteArray> dates; // distinct voucher dates
    std::vector<Line> lines;       // in the order of idx_vlines_ledger_amounts, as SQLite sums them
    QHash<qint64, std::pair<size_t, size_t>> by_ledger; // [begin, end) of a ledger's lines
    // While the lines are read: the ledger being read and where its lines begin.
    qint64 last_ledger = 0;
    size_t last_begin = 0;
};

namespace {

void check_on(sqlite3* h, int rc)
{
    if (rc != SQLITE_OK)
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
}

// The per-ledger sums are taken by SQLite itself (one aggregate step per
// line, no row handed back per line): rpt_split(voucher_id, dr, cr) adds the
// amounts to the side of the split its voucher is on, and skips lines of
// vouchers that do not count.
struct SplitAcc {
    double v[4]; // dr before, cr before, dr from, cr from
    bool any;
};

void split_step(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* side = static_cast<const std::vector<signed char>*>(sqlite3_user_data(ctx));
    auto* acc = static_cast<SplitAcc*>(sqlite3_aggregate_context(ctx, sizeof(SplitAcc)));
    if (!acc) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const sqlite3_int64 voucher = sqlite3_value_int64(argv[0]);
    if (voucher < 0 || size_t(voucher) >= side->size() || (*side)[size_t(voucher)] < 0)
        return;
    const int s = (*side)[size_t(voucher)];
    acc->any = true;
    acc->v[2 * s] += sqlite3_value_double(argv[1]);
    acc->v[2 * s + 1] += sqlite3_value_double(argv[2]);
}

void split_final(sqlite3_context* ctx)
{
    const auto* acc = static_cast<SplitAcc*>(sqlite3_aggregate_context(ctx, 0));
    if (!acc || !acc->any) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_blob(ctx, acc->v, int(sizeof(acc->v)), SQLITE_TRANSIENT);
}

// Registers rpt_split over `side` for the life of the object.
class SplitFunction {
public:
    SplitFunction(sqlite3* h, const std::vector<signed char>* side) : h_(h)
    {
        check(sqlite3_create_function_v2(h_, "rpt_split", 3, SQLITE_UTF8, const_cast<std::vector<signed char>*>(side),
                                         nullptr, split_step, split_final, nullptr));
    }
    ~SplitFunction()
    {
        sqlite3_create_function_v2(h_, "rpt_split", 3, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    SplitFunction(const SplitFunction&) = delete;
    SplitFunction& operator=(const SplitFunction&) = delete;

private:
    void check(int rc) const { check_on(h_, rc); }
    sqlite3* h_;
};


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

// Straight off the file: inside a transaction, whose writes a snapshot could
// outlive if it rolled back.
QHash<qint64, SplitSums> scan_ledger_lines(sqlite3* h, qint64 company_id, const QString& from_date,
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
    const SplitFunction split_fn(h, &side);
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

void collect_line(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<BookSnapshot*>(sqlite3_user_data(ctx));
    const qint64 ledger = sqlite3_value_int64(argv[0]);
    try {
        if (!s->lines.empty() && ledger != s->last_ledger) {
            s->by_ledger.insert(s->last_ledger, {s->last_begin, s->lines.size()});
            s->last_begin = s->lines.size();
        }
        s->last_ledger = ledger;
        s->lines.push_back({sqlite3_value_int64(argv[1]), sqlite3_value_double(argv[2]), sqlite3_value_double(argv[3])});
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// A live voucher of the company: its date, each distinct date kept once (the
// index hands them over in date order).
void collect_voucher(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<BookSnapshot*>(sqlite3_user_data(ctx));
    const qint64 id = sqlite3_value_int64(argv[0]);
    if (id < 0 || size_t(id) >= s->date_of.size())
        return;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const QByteArrayView date(text ? text : "", text ? sqlite3_value_bytes(argv[1]) : 0);
    try {
        if (s->dates.empty() || s->dates.back() != date)
            s->dates.push_back(date.toByteArray());
        s->date_of[size_t(id)] = int(s->dates.size()) - 1;
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

void collect_final(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

// Registers a collecting function into `s` for the life of the object.
class CollectFunction {
public:
    using Step = void (*)(sqlite3_context*, int, sqlite3_value**);
    CollectFunction(sqlite3* h, const char* name, int args, BookSnapshot* s, Step step)
        : h_(h), name_(name), args_(args)
    {
        check_on(h_, sqlite3_create_function_v2(h_, name_, args_, SQLITE_UTF8, s, nullptr, step, collect_final, nullptr));
    }
    ~CollectFunction()
    {
        sqlite3_create_function_v2(h_, name_, args_, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    CollectFunction(const CollectFunction&) = delete;
    CollectFunction& operator=(const CollectFunction&) = delete;

private:
    sqlite3* h_;
    const char* name_;
    int args_;
};

qint64 pragma_value(sqlite3* h, const char* pragma)
{
    SqlScan v(h, pragma);
    v.next();
    return v.integer(0);
}

// What changes with any commit of another connection, or with any change of
// the schema (a table renamed or dropped changes no row).
std::pair<qint64, qint64> file_stamp(sqlite3* h)
{
    return {pragma_value(h, "PRAGMA data_version"), pragma_value(h, "PRAGMA schema_version")};
}

// The snapshots by connection handle; one is dropped when SQLite closes its
// handle (the destructor of a function registered on it), so a later handle
// at the same address never finds it.
std::mutex g_snapshots_mutex;
std::unordered_map<sqlite3*, std::shared_ptr<BookSnapshot>> g_snapshots;

struct SnapshotKey {
    sqlite3* h;
};

void snapshot_marker(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

void drop_snapshot(void* key)
{
    auto* k = static_cast<SnapshotKey*>(key);
    {
        std::lock_guard lock(g_snapshots_mutex);
        g_snapshots.erase(k->h);
    }
    delete k;
}

std::shared_ptr<BookSnapshot>& snapshot_slot(sqlite3* h)
{
    {
        std::lock_guard lock(g_snapshots_mutex);
        if (auto it = g_snapshots.find(h); it != g_snapshots.end())
            return it->second;
    }
    // Outside the lock: SQLite calls drop_snapshot itself if this fails.
    check_on(h, sqlite3_create_function_v2(h, "acct_book_snapshot", 0, SQLITE_UTF8, new SnapshotKey{h}, snapshot_marker,
                                           nullptr, nullptr, drop_snapshot));
    std::lock_guard lock(g_snapshots_mutex);
    return g_snapshots[h];
}

// Ends the read transaction the snapshot was read in, however the read ends.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* h) : h_(h) { check(sqlite3_exec(h_, "BEGIN", nullptr, nullptr, nullptr)); }
    ~ReadTransaction() { sqlite3_exec(h_, "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    void check(int rc) const { check_on(h_, rc); }
    sqlite3* h_;
};

std::shared_ptr<const BookSnapshot> read_snapshot(sqlite3* h, qint64 company_id)
{
    std::shared_ptr<BookSnapshot>& slot = snapshot_slot(h);
    const sqlite3_int64 changes = sqlite3_total_changes64(h);
    if (slot && slot->company == company_id && slot->total_changes == changes && slot->stamp == file_stamp(h))
        return slot;
    auto s = std::make_shared<BookSnapshot>();
    s->company = company_id;
    s->total_changes = changes;
    const ReadTransaction read(h);
    s->stamp = file_stamp(h);
    {
        {
            // Done before the function comes and goes: SQLite refuses to drop
            // a function while a statement is still open.
            s->date_of.assign(voucher_id_slots(h), -1);
        }
        const CollectFunction collect(h, "rpt_collect_voucher", 2, s.get(), collect_voucher);
        SqlScan live(h, "SELECT rpt_collect_voucher(id, voucher_date) FROM vouchers INDEXED BY idx_vouchers_live_date "
                        "WHERE company_id = ?1 AND is_cancelled = 0");
        live.bind(1, company_id);
        live.next();
    }
    {
        // Collected by SQLite itself, one aggregate step per line: no row is
        // handed back per line.
        const CollectFunction collect(h, "rpt_collect", 4, s.get(), collect_line);
        SqlScan lines(h, "SELECT rpt_collect(ledger_id, voucher_id, dr_amount, cr_amount) FROM voucher_lines "
                         "INDEXED BY idx_vlines_ledger_amounts");
        lines.next();
        if (!s->lines.empty())
            s->by_ledger.insert(s->last_ledger, {s->last_begin, s->lines.size()});
    }
    slot = s;
    return s;
}

QHash<qint64, SplitSums> sum_snapshot(sqlite3* h, const BookSnapshot& s, qint64 company_id, const QString& from_date,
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
    auto sum_ledger = [&](qint64 ledger, size_t begin, size_t end) {
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        bool any = false;
        for (size_t i = begin; i < end; ++i) {
            const BookSnapshot::Line& line = s.lines[i];
            if (line.voucher < 0 || size_t(line.voucher) >= s.date_of.size())
                continue;
            const int date = s.date_of[size_t(line.voucher)];
            if (date < 0 || date_side[size_t(date)] < 0)
                continue;
            const int side = date_side[size_t(date)];
            any = true;
            v[2 * side] += line.dr;
            v[2 * side + 1] += line.cr;
        }
        if (!any)
            return;
        SplitSums& sums = out[ledger];
        sums.dr[0] = v[0];
        sums.cr[0] = v[1];
        sums.dr[1] = v[2];
        sums.cr[1] = v[3];
    };
    if (scope == LedgerScope::All) {
        for (auto it = s.by_ledger.constBegin(); it != s.by_ledger.constEnd(); ++it)
            sum_ledger(it.key(), it->first, it->second);
        return out;
    }
    const QByteArray sql = QByteArrayLiteral("SELECT l.id FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                             "WHERE l.company_id = ?1 ") +
                           scope_condition(scope);
    SqlScan ledgers(h, sql.constData());
    ledgers.bind(1, company_id);
    while (ledgers.next()) {
        const auto it = s.by_ledger.constFind(ledgers.integer(0));
        if (it != s.by_ledger.constEnd())
            sum_ledger(it.key(), it->first, it->second);
    }
    return out;
}

} // namespace

QHash<qint64, SplitSums> sum_ledger_lines(const Database& db, qint64 company_id, const QString& from_date,
                                          const QString& to_date, const QString& split_date, LedgerScope scope)
{
    sqlite3* h = db.connect().handle();
    if (!sqlite3_get_autocommit(h))
        return scan_ledger_lines(h, company_id, from_date, to_date, split_date, scope);
    const std::shared_ptr<const BookSnapshot> s = read_snapshot(h, company_id);
    return sum_snapshot(h, *s, company_id, from_date, to_date, split_date, scope);
}

std::optional<QHash<qint64, LineTotals>> kept_line_totals(const Database& db, qint64 company_id)
{
    sqlite3* h = db.connect().handle();
    if (!sqlite3_get_autocommit(h))
        return std::nullopt;
    const std::shared_ptr<const BookSnapshot> s = read_snapshot(h, company_id);
    QHash<qint64, LineTotals> out;
    out.reserve(s->by_ledger.size());
    for (auto it = s->by_ledger.constBegin(); it != s->by_ledger.constEnd(); ++it) {
        // Added one by one in the index's order, as SQLite's SUM adds them.
        LineTotals t;
        for (size_t i = it->first; i < it->second; ++i) {
            t.dr += s->lines[i].dr;
            t.cr += s->lines[i].cr;
        }
        out.insert(it.key(), t);
    }
    return out;
}

std::optional<KeptBooks> KeptBooks::of(const Database& db, qint64 company_id)
{
    sqlite3* h = db.connect().handle();
    if (!sqlite3_get_autocommit(h))
        return std::nullopt;
    return KeptBooks(read_snapshot(h, company_id));
}

const std::vector<QByteArray>& KeptBooks::dates() const { return s_->dates; }

int KeptBooks::date_of(qint64 voucher) const
{
    return voucher >= 0 && size_t(voucher) < s_->date_of.size() ? s_->date_of[size_t(voucher)] : -1;
}

std::span<const KeptBooks::Line> KeptBooks::lines_of(qint64 ledger) const
{
    const auto it = s_->by_ledger.constFind(ledger);
    if (it == s_->by_ledger.constEnd())
        return {};
    return std::span<const Line>(s_->lines.data() + it->first, it->second - it->first);
}
