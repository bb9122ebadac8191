#include "core/reports_scan.h"

#include "core/errors.h"

#include <sqlite3.h>

#include <cstring>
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
    const QByteArray split = split_date.toUtf8();

    // Counted vouchers by id: -1 not counted, 0 before the split, 1 on or after.
    Scan top(h, "SELECT MAX(id) FROM vouchers");
    top.next();
    std::vector<signed char> side(size_t(top.integer(0)) + 1, -1);
    Scan vouchers(h, "SELECT id, voucher_date FROM vouchers INDEXED BY idx_vouchers_live_date "
                     "WHERE company_id = ?1 AND is_cancelled = 0 AND voucher_date >= ?2 AND voucher_date <= ?3");
    vouchers.bind(1, company_id);
    vouchers.bind(2, from_date.toUtf8());
    vouchers.bind(3, to_date.toUtf8());
    while (vouchers.next()) {
        const char* date = vouchers.text(1);
        // Text order, as SQLite compares: bytes, then length.
        const size_t n = date ? std::strlen(date) : 0;
        int c = std::memcmp(date ? date : "", split.constData(), std::min(n, size_t(split.size())));
        if (c == 0)
            c = n < size_t(split.size()) ? -1 : (n > size_t(split.size()) ? 1 : 0);
        side[size_t(vouchers.integer(0))] = c < 0 ? 0 : 1;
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
    const QByteArray sql = QByteArrayLiteral(
                               "SELECT vl.ledger_id, vl.voucher_id, vl.dr_amount, vl.cr_amount "
                               "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                               "CROSS JOIN voucher_lines vl INDEXED BY idx_vlines_ledger_amounts ON vl.ledger_id = l.id "
                               "WHERE l.company_id = ?1 ")
                           + where;
    Scan lines(h, sql.constData());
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
