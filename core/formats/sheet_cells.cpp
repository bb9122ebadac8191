#include "core/formats/sheet_cells.h"

namespace formats {

SheetCell& cell_at(SheetRow& row, qint64 col, import_limits::SheetBudget& budget)
{
    if (row.size() <= col) {
        budget.take_room(col + 1 - row.size());
        row.resize(col + 1);
    }
    return row[col];
}

void SheetRowsKept::keep(qint64 number, SheetRow row)
{
    budget_.take_row(++held_);
    budget_.take_room(number - 1 - rows_.size());
    rows_.resize(number - 1);
    rows_.append(std::move(row));
}

} // namespace formats
