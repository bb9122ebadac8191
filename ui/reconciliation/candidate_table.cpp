/*
 * Fills the table that offers book entries for a statement line and turns the user's selection
 * back into places in the candidate vector, so a caller must index the same vector it passed in.
 */
#include "ui/reconciliation/candidate_table.h"

#include "core/country/money_text.h"

#include <QItemSelectionModel>

namespace reco_candidates {

// A debit of 0 falls through to the credit: dr 0 with cr 250 gives 250. With both at 0 the result
// is 0, and own_side_text calls it Cr.
double own_side(const OpenBookLine& entry) { return entry.dr_amount != 0 ? entry.dr_amount : entry.cr_amount; }

QString own_side_text(const OpenBookLine& c)
{
    return (c.dr_amount != 0 ? QStringLiteral("Dr ") : QStringLiteral("Cr ")) + fmt_money(own_side(c));
}

RecordTable* candidate_table(const QVector<OpenBookLine>& candidates, const QString& amount_header)
{
    using B = OpenBookLine;
    auto* t = new RecordTable({QStringLiteral("Date"), QStringLiteral("Voucher #"), QStringLiteral("Type"),
                               QStringLiteral("Narration"), amount_header});
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    record_table::RowsOf<B> rows(candidates);
    rows.date([](const B& c) { return c.voucher_date; })
        .text([](const B& c) { return c.voucher_number; })
        .text([](const B& c) { return c.voucher_type; })
        .text([](const B& c) { return c.narration; });
    own_side_amount(rows, [](const B& c) -> const B& { return c; }).key([](const B& c) { return c.id; });
    t->show_rows(std::move(rows));
    return t;
}

QList<int> selected_candidates(const RecordTable* table)
{
    QList<int> out;
    for (const QModelIndex& i : table->selectionModel()->selectedRows()) {
        // A sorted table no longer shows the entries in candidate order, so the row on screen is
        // mapped back; a negative result is skipped.
        const int source = table->records()->source_row(i.row());
        if (source >= 0)
            out.append(source);
    }
    return out;
}

} // namespace reco_candidates
