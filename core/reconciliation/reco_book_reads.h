#pragma once
// Reads that both reconcilers share: the book balance of one ledger as of a
// date, and the review lists, read row by row into their records.
// read_records is made for the records of reco_records.h.

#include "core/platform/database.h"
#include "core/reconciliation/reco_records.h"

#include <QString>
#include <QVector>

#include <utility>

namespace reco_reads {

// Opening balance plus the lines of the company's live vouchers dated up to
// `as_of_date` (debit positive), rounded to cents. A ledger of another
// company has none.
double ledger_book_balance(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of_date);

// The records `sql` selects, each column into the record's field of its name
// (a column the record has not is a programming error). A review list runs
// to thousands of rows: they are read row by row, each short text that
// repeats (dates, signs, states, voucher types) is made once, and no cursor
// holds a second copy.
template <class R>
reco_records::Records<R> read_records(const Database& db, const QString& sql, const QVariantList& params);

// The book lines `sql` selects (id, voucher_date, voucher_number,
// voucher_type, narration, reference, dr_amount, cr_amount, in voucher
// order), put in date order; lines of one day keep their order.
OpenBookLines read_book_lines(const Database& db, const QString& sql, const QVariantList& params);

// The ids of the book lines `sql` selects (id, voucher_date, in voucher
// order), in the order read_book_lines puts those lines in.
QVector<qint64> read_book_line_ids(const Database& db, const QString& sql, const QVariantList& params);

// The statement lines `sql` selects (id, match_status, txn_date,
// line_index), each as its id and state, by date and then running number
// (as SQLite orders them; lines of one key in the order read). Put in that
// order here for a fraction of SQLite's sorter, which looks up every
// line's row for its keys first.
QVector<std::pair<qint64, QString>> read_line_states_by_day(const Database& db, const QString& sql,
                                                           const QVariantList& params);

// The records with these ids, one per id in its order (a default record,
// id 0, for one `sql` did not find): `sql` ends in "IN " and selects the id
// first; `params` come before the ids.
template <class R>
QVector<R> read_records_by_id(const Database& db, const QString& sql, const QVariantList& params,
                              const QVector<qint64>& ids);

} // namespace reco_reads
