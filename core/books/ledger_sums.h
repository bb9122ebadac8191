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
//
// The books own these sums: the chart, the reconciler, the reports and the
// society read them from here; the stepping and the keeper under them are
// the platform's (core/platform/sql_scan.h, kept.h).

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

// Room for one slot per voucher id of the file, from 0 to the highest id,
// for a table by id that a scan marks as it reads.
size_t voucher_id_slots(Connection& conn);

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
