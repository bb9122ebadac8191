#pragma once
// The pickers' table of book entries offered for one statement line, in the
// bank and the ledger reconciliation: a record table over the entries the
// engine listed, its cells made only for the rows in view.

#include "core/reconciliation/reco_records.h"
#include "ui/kit/record_table.h"

#include <QList>
#include <QVector>

namespace reco_candidates {

// The entry's amount on its own side: the debit, else the credit.
double own_side(const OpenBookLine& entry);

// "Dr 500.00": the entry's amount on its own side, with the side.
QString own_side_text(const OpenBookLine& entry);

// Adds the column of an entry's amount on its own side ("Dr 500.00"), sorted
// by its value; `entry` gives a row's entry.
template <class R, class Entry>
record_table::RowsOf<R>& own_side_amount(record_table::RowsOf<R>& rows, Entry entry)
{
    return rows.number([entry](const R& r) { return own_side(entry(r)); },
                       [entry](const R& r) { return own_side_text(entry(r)); });
}

// Date, voucher number, type, narration and the entry's amount on its own
// side ("Dr 500.00", sorted by its value), under `amount_header`; each row
// keyed by its voucher line id. Whole rows are selected; nothing is edited.
RecordTable* candidate_table(const QVector<OpenBookLine>& candidates, const QString& amount_header);

// The entries of the selected rows (their places in the candidates), in
// the order the selection model lists them.
QList<int> selected_candidates(const RecordTable* table);

} // namespace reco_candidates
