#pragma once
// The one pass over a company's postings behind the reports that sum every
// ledger (trial balance, balance sheet, profit and loss). Instead of looking
// up each line's voucher, it reads the live vouchers once into a table by id
// and then has SQLite sum the lines off the covering index by ledger against
// that table, so the cost is two index scans whatever the size of the book.

#include "core/platform/database.h"

#include <QHash>
#include <QString>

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
