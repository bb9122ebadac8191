#pragma once
// The one pass over a company's postings behind the reports that sum every
// ledger (trial balance, balance sheet, profit and loss). Instead of looking
// up each line's voucher, it reads the live vouchers once into a table by id
// and then has SQLite sum the lines off the covering index by ledger against
// that table, so the cost is two index scans whatever the size of the book.
// Outside a transaction the pass is made once and kept beside the connection
// until the file changes: per ledger, its lines summed per date in whole
// paise, not the lines themselves.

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
// (cancelled, another company's), as
//   SELECT ledger_id, SUM(dr_amount), SUM(cr_amount) FROM voucher_lines
//   GROUP BY ledger_id
// gives them to the paisa, added exactly in whole paise from what is kept in
// memory; none inside a transaction, or when an amount of the file is not a
// whole number of paise, where the caller asks the file.
struct LineTotals {
    double dr = 0.0;
    double cr = 0.0;
};
std::optional<QHash<qint64, LineTotals>> kept_line_totals(const Database& db, qint64 company_id);

// The company's live vouchers' dates and the lines of one account group's
// ledgers on those vouchers, kept in memory beside the connection (read on
// first use, beside the sums above) for a walk of the group's lines without
// a scan of the file; none inside a transaction, or when an amount of the
// file is not a whole number of paise, where the caller reads the file.
struct BookSnapshot;
struct GroupLines;
class KeptBooks {
public:
    // One ledger's lines in the order of idx_vlines_ledger_amounts (by voucher
    // id, then amounts), each with the place of its voucher's date in dates().
    struct Lines {
        std::span<const qint32> date;
        std::span<const double> dr;
        std::span<const double> cr;
        size_t size() const { return date.size(); }
    };
    static std::optional<KeptBooks> of(const Database& db, qint64 company_id, const QString& group_name);
    // The live vouchers' distinct dates, ascending as text.
    const std::vector<QByteArray>& dates() const;
    // The lines of a ledger of the group; none for a ledger of another group.
    Lines lines_of(qint64 ledger) const;

private:
    KeptBooks(std::shared_ptr<const BookSnapshot> books, std::shared_ptr<const GroupLines> group)
        : books_(std::move(books)), group_(std::move(group))
    {
    }
    std::shared_ptr<const BookSnapshot> books_;
    std::shared_ptr<const GroupLines> group_;
};
