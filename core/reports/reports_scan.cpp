#include "core/reports/reports_scan.h"

#include "core/platform/errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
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

namespace {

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
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw SqliteError(rc & 0xff, sqlite3_extended_errcode(h_), QString::fromUtf8(sqlite3_errmsg(h_)));
    }
    sqlite3* h_;
};

} // namespace

QHash<qint64, SplitSums> sum_ledger_lines(const Database& db, qint64 company_id, const QString& from_date,
                                          const QString& to_date, const QString& split_date, LedgerScope scope)
{
    sqlite3* h = db.connect().handle();
    // Counted vouchers by id: -1 not counted, 0 before the split, 1 on or after.
    // One range read of the period off the index: with a bound of the split
    // as well, each side's read could take only one of its two bounds.
    std::vector<signed char> side;
    {
        SqlScan top(h, "SELECT MAX(id) FROM vouchers");
        top.next();
        side.assign(size_t(std::max<qint64>(top.integer(0), 0)) + 1, -1);
    }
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

    // The scope is one of these fixed conditions, never text from outside.
    const char* where = "";
    switch (scope) {
    case LedgerScope::All:
        break;
    case LedgerScope::Nominal:
        where = "AND g.nature IN ('INCOME', 'EXPENSE')";
        break;
    case LedgerScope::CashAndBank:
        where = "AND l.active = 1 AND (l.is_cash = 1 OR l.is_bank = 1)";
        break;
    case LedgerScope::Parties:
        where = "AND l.active = 1 AND g.name IN ('Sundry Debtors', 'Sundry Creditors')";
        break;
    }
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
