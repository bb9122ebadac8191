#include "core/reports_scan.h"

#include "core/errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// A statement stepped row by row on the calling thread's connection, so that
// a quarter of a million lines never become rows in memory.
class Scan {
public:
    Scan(sqlite3* h, const char* sql) : h_(h)
    {
        check(sqlite3_prepare_v2(h_, sql, -1, &stmt_, nullptr));
    }
    ~Scan() { sqlite3_finalize(stmt_); }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    void bind(int i, qint64 v) { check(sqlite3_bind_int64(stmt_, i, v)); }
    void bind(int i, const QByteArray& text)
    {
        check(sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    }
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            check(rc);
        return false;
    }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    const char* text(int col) const { return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)); }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw SqliteError(rc & 0xff, sqlite3_extended_errcode(h_), QString::fromUtf8(sqlite3_errmsg(h_)));
    }
    sqlite3* h_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

QHash<qint64, SplitSums> sum_ledger_lines(const Database& db, qint64 company_id, const QString& from_date,
                                          const QString& to_date, const QString& split_date, LedgerScope scope)
{
    sqlite3* h = db.connect().handle();
    // Counted vouchers by id: -1 not counted, 0 before the split, 1 on or after.
    // Two range reads of ids alone, one per side of the split.
    Scan top(h, "SELECT MAX(id) FROM vouchers");
    top.next();
    std::vector<signed char> side(size_t(std::max<qint64>(top.integer(0), 0)) + 1, -1);
    Scan vouchers(h, "SELECT id FROM vouchers INDEXED BY idx_vouchers_live_date "
                     "WHERE company_id = ?1 AND is_cancelled = 0 AND voucher_date >= ?2 AND voucher_date <= ?3 "
                     "AND voucher_date < ?4");
    Scan later(h, "SELECT id FROM vouchers INDEXED BY idx_vouchers_live_date "
                  "WHERE company_id = ?1 AND is_cancelled = 0 AND voucher_date >= ?2 AND voucher_date <= ?3 "
                  "AND voucher_date >= ?4");
    const QByteArray from = from_date.toUtf8(), to = to_date.toUtf8(), split = split_date.toUtf8();
    for (Scan* part : {&vouchers, &later}) {
        part->bind(1, company_id);
        part->bind(2, from);
        part->bind(3, to);
        part->bind(4, split);
        const signed char mark = part == &vouchers ? 0 : 1;
        while (part->next())
            side[size_t(part->integer(0))] = mark;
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
                               ? QByteArrayLiteral("SELECT vl.ledger_id, vl.voucher_id, vl.dr_amount, vl.cr_amount "
                                                   "FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts")
                               : QByteArrayLiteral(
                                     "SELECT vl.ledger_id, vl.voucher_id, vl.dr_amount, vl.cr_amount "
                                     "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                     "CROSS JOIN voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                                     "ON vl.ledger_id = l.id WHERE l.company_id = ?1 ")
                                     + where;
    Scan lines(h, sql.constData());
    if (scope != LedgerScope::All)
        lines.bind(1, company_id);
    QHash<qint64, SplitSums> out;
    qint64 current = -1;
    SplitSums* sums = nullptr;
    while (lines.next()) {
        const qint64 voucher = lines.integer(1);
        if (voucher < 0 || size_t(voucher) >= side.size() || side[size_t(voucher)] < 0)
            continue;
        const qint64 ledger = lines.integer(0);
        if (ledger != current) { // the lines come grouped by ledger
            current = ledger;
            sums = &out[ledger];
        }
        const int s = side[size_t(voucher)];
        sums->dr[s] += lines.real(2);
        sums->cr[s] += lines.real(3);
    }
    return out;
}
