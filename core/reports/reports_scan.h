#pragma once
// The one pass over a company's postings behind the reports that sum every
// ledger (trial balance, balance sheet, profit and loss). Instead of looking
// up each line's voucher, it reads the live vouchers once into a table by id
// and then has SQLite sum the lines off the covering index by ledger against
// that table, so the cost is two index scans whatever the size of the book.

#include "core/platform/database.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A statement stepped row by row on a connection's handle, so that a quarter
// of a million lines never become rows in memory. Errors throw SqliteError.
class SqlScan {
public:
    SqlScan(sqlite3* h, const char* sql);
    ~SqlScan();
    SqlScan(const SqlScan&) = delete;
    SqlScan& operator=(const SqlScan&) = delete;

    void bind(int i, qint64 v);
    void bind(int i, const QByteArray& text);
    // The next row; false at the end.
    bool next();
    qint64 integer(int col) const;
    double real(int col) const;
    // The column's text, valid until the next step.
    QByteArrayView text(int col) const;
    // A blob of exactly `size` bytes, or null.
    const void* blob(int col, int size) const;

private:
    void check(int rc) const;
    sqlite3* h_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Room for one slot per voucher id of the file, from 0 to the highest id,
// for a table by id that a scan marks as it reads.
size_t voucher_id_slots(sqlite3* h);

// A ledger's debits and credits split at a date: [0] dated before the split,
// [1] on or after it.
struct SplitSums {
    double dr[2] = {0.0, 0.0};
    double cr[2] = {0.0, 0.0};
};

// Which of the company's ledgers a scan sums: all of them, those of income
// and expense groups, active cash and bank ledgers, or active ledgers of the
// two party groups.
enum class LedgerScope { All, Nominal, CashAndBank, Parties };

// Lines of the company's non-cancelled vouchers dated from `from_date` to
// `to_date` (ISO texts compared as text; an empty `from_date` has no lower
// bound), summed per ledger of the company and split at `split_date`. Ledgers
// without such lines are absent.
QHash<qint64, SplitSums> sum_ledger_lines(const Database& db, qint64 company_id, const QString& from_date,
                                          const QString& to_date, const QString& split_date, LedgerScope scope);

// Every line's debits and credits summed per ledger, whatever its voucher
// (cancelled, another company's), exactly as
//   SELECT ledger_id, SUM(dr_amount), SUM(cr_amount) FROM voucher_lines
//   INDEXED BY idx_vlines_ledger_amounts GROUP BY ledger_id
// gives them, from what is kept in memory; none inside a transaction, where
// the caller asks the file.
struct LineTotals {
    double dr = 0.0;
    double cr = 0.0;
};
std::optional<QHash<qint64, LineTotals>> kept_line_totals(const Database& db, qint64 company_id);

// The company's live vouchers and every posting line as kept in memory beside
// the connection (the snapshot behind the sums above), for a walk of a few
// ledgers' lines without a scan of the file; none inside a transaction.
struct BookSnapshot;
class KeptBooks {
public:
    struct Line {
        qint64 voucher;
        double dr;
        double cr;
    };
    static std::optional<KeptBooks> of(const Database& db, qint64 company_id);
    // The live vouchers' distinct dates, ascending as text.
    const std::vector<QByteArray>& dates() const;
    // The place of the voucher's date in dates(); -1 unless it is a live
    // voucher of the company.
    int date_of(qint64 voucher) const;
    // A ledger's lines in the order of idx_vlines_ledger_amounts (by voucher
    // id, then amounts), whatever their voucher.
    std::span<const Line> lines_of(qint64 ledger) const;

private:
    explicit KeptBooks(std::shared_ptr<const BookSnapshot> s) : s_(std::move(s)) {}
    std::shared_ptr<const BookSnapshot> s_;
};
