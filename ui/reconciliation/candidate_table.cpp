#include "ui/reconciliation/candidate_table.h"

#include "core/country/money_text.h"

#include <QItemSelectionModel>

namespace reco_candidates {

record_table::RowsOf<Row>& own_side_amount(record_table::RowsOf<Row>& rows)
{
    const auto own_side = [](const Row& c) {
        const double dr = c.real(u"dr_amount");
        return dr != 0 ? dr : c.real(u"cr_amount");
    };
    return rows.number(own_side, [own_side](const Row& c) -> QString {
        return (c.real(u"dr_amount") != 0 ? QStringLiteral("Dr ") : QStringLiteral("Cr ")) + fmt_money(own_side(c));
    });
}

RecordTable* candidate_table(const QVector<Row>& candidates, const QString& amount_header)
{
    auto* t = new RecordTable({QStringLiteral("Date"), QStringLiteral("Voucher #"), QStringLiteral("Type"),
                               QStringLiteral("Narration"), amount_header});
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    record_table::RowsOf<Row> rows(candidates);
    rows.date([](const Row& c) { return c.text(u"voucher_date"); })
        .text([](const Row& c) { return c.text(u"voucher_number"); })
        .text([](const Row& c) { return c.text(u"voucher_type"); })
        .text([](const Row& c) { return c.text(u"narration"); });
    own_side_amount(rows).key([](const Row& c) { return c.integer(u"id"); });
    t->show_rows(std::move(rows));
    return t;
}

QList<int> selected_candidates(const RecordTable* table)
{
    QList<int> out;
    for (const QModelIndex& i : table->selectionModel()->selectedRows()) {
        const int source = table->records()->source_row(i.row());
        if (source >= 0)
            out.append(source);
    }
    return out;
}

} // namespace reco_candidates
