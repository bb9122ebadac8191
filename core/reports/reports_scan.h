#pragma once
// The ledger sums behind the reports that sum every ledger (trial balance,
// balance sheet, profit and loss) and behind a book's opening balance. The
// file keeps every ledger's lines summed per day and per month as they are
// written, so a report costs the ledgers' months, not their lines. Where
// those sums cannot stand in for the lines, one pass over the postings:
// instead of looking up each line's voucher, it reads the live vouchers once
// into a table by id and then has SQLite sum the lines off the covering index
// by ledger against that table. The aging and the all-time balances keep the
// books beside the connection until the file changes (per ledger, its lines
// summed per date in whole paise).

#include "core/platform/database.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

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
    // Back to before the first row, the bound values kept.
    void reset();
    qint64 integer(int col) const;
    bool is_integer(int col) const;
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

// The values of one row a collecting read (below) hands over, valid during
// the call.
class SqlValues {
public:
    explicit SqlValues(sqlite3_value** values) : values_(values) {}
    qint64 integer(int i) const;
    bool is_integer(int i) const;
    double real(int i) const;
    QByteArrayView text(int i) const;

private:
    sqlite3_value** values_;
};

// A read whose rows SQLite hands to a function of ours itself, inside one
// step: the statement's one result is the aggregate acct_collect() of the
// values wanted (`SELECT acct_collect(a, b, c) FROM ... WHERE ...`), so no
// row comes back through a step and a call per column (for tens of
// thousands of rows, half the time of stepping them). The rows come in the
// order the plan reads them, as a scan's. An exception thrown by `row`
// stops the read and is thrown again by run(); run() may be called again,
// bound anew.
class SqlCollect {
public:
    using Row = std::function<void(const SqlValues& values)>;
    SqlCollect(sqlite3* h, const char* sql, Row row);
    ~SqlCollect();
    SqlCollect(const SqlCollect&) = delete;
    SqlCollect& operator=(const SqlCollect&) = delete;

    void bind(int i, qint64 v);
    void bind(int i, const QByteArray& text);
    // Every row of the statement as bound, to `row`.
    void run();

private:
    sqlite3* h_;
    sqlite3_stmt* stmt_ = nullptr;
    Row row_;
};

// One read transaction around several statements, unless the caller's own
// transaction is open already: each statement outside one would take and
// release the file's shared lock again.
class OneRead {
public:
    explicit OneRead(sqlite3* h);
    ~OneRead();
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;

private:
    sqlite3* h_;
};

// The file as a record read from it saw it, taken before the record is
// read: a record kept beside the connection (below) is right while the
// file's stamp is still this.
struct RecordStamp {
    bool kept = false; // taken outside a transaction: the record may be kept
    std::pair<qint64, qint64> file{-1, -1};
    qint64 total_changes = -1;
};
RecordStamp record_stamp(sqlite3* h);

// The record of `kind` kept beside connection `h`, when it was read for
// `args` and the file has not changed since its stamp: no other connection
// has committed (PRAGMA data_version), the schema is the same and this
// connection has changed no row; none otherwise, or inside a transaction.
std::shared_ptr<const void> kept_record(sqlite3* h, const QByteArray& kind, const QByteArray& args);
// Keeps `record`, read for `args` from the file as `stamp` saw it, beside
// connection `h` as its one record of `kind` until the connection closes;
// nothing for a stamp taken inside a transaction.
void keep_record(sqlite3* h, const QByteArray& kind, const QByteArray& args, const RecordStamp& stamp,
                 std::shared_ptr<const void> record);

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
// without such lines are absent. Taken from the sums the file keeps per day
// and month (whole months from the months, the months a bound falls in from
// their days), or from the lines where those cannot stand in for them.
QHash<qint64, SplitSums> sum_ledger_lines(const Database& db, qint64 company_id, const QString& from_date,
                                          const QString& to_date, const QString& split_date, LedgerScope scope);

// One ledger's lines on the company's live vouchers dated before `date` (on
// or before it when `inclusive`), from the sums the file keeps per day and
// month (so the cost is the ledger's months, not its lines), with the count
// of all its live lines; none where the kept sums cannot stand in for the
// lines (an amount that is not whole paise, a voucher date that is not an ISO
// date, a file without them), where the caller reads the lines.
struct KeptLedgerSums {
    double dr = 0.0;
    double cr = 0.0;
    qint64 lines = 0;     // dated before `date`
    qint64 all_lines = 0; // at any date
};
std::optional<KeptLedgerSums> kept_ledger_sums_before(const Database& db, qint64 company_id, qint64 ledger_id,
                                                      const QString& date, bool inclusive);

// How many of one ledger's lines on the company's live vouchers are dated
// from `from_date` to `to_date`, and voucher ids that bound theirs (every
// such line's voucher id lies from `first_voucher` to `last_voucher`), from
// the kept day sums; none for a file without them.
struct KeptLedgerPeriod {
    qint64 lines = 0;
    qint64 first_voucher = 0;
    qint64 last_voucher = -1;
    qint64 all_lines = 0; // the ledger's at any date
};
std::optional<KeptLedgerPeriod> kept_ledger_period(const Database& db, qint64 company_id, qint64 ledger_id,
                                                   const QString& from_date, const QString& to_date);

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

// The lines of each of `ledger_ids` on the company's live vouchers (of type
// `voucher_type` alone when one is given) dated from `from_date` to
// `to_date` (ISO texts compared as text; empty: no bound), debit and credit
// summed per ledger; every ledger asked for is there, zeros when it has none.
// From the totals the file keeps per ledger and voucher type when no such
// voucher lies before the period (less the lines past its end: the cost is
// the ledgers and those lines, not the history); from the period's lines
// otherwise, and from its own lines for a ledger the totals cannot stand in
// for (an amount that is not whole paise).
QHash<qint64, LineTotals> ledger_totals(const Database& db, qint64 company_id, const QVector<qint64>& ledger_ids,
                                        const QString& voucher_type, const QString& from_date, const QString& to_date);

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
