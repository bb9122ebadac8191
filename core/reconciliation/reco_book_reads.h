#pragma once
// Reads of one ledger's book lines that both reconcilers share: the book
// balance as of a date, and the date order of lines read in voucher order.

#include "core/platform/database.h"

#include <QString>
#include <QVector>

namespace reco_reads {

// Opening balance plus the lines of the company's live vouchers dated up to
// `as_of_date` (debit positive), rounded to cents. A ledger of another
// company has none.
double ledger_book_balance(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of_date);

// Puts rows in order of the text in `date_column`, then of the integer in
// `tie_column` (none when negative). Rows that tie keep their order.
void sort_rows_by_date(QVector<Row>& rows, int date_column, int tie_column = -1);

} // namespace reco_reads
