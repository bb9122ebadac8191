/*
 * Sorts number formats into dates and times, and places cells and rows while a sheet is read. Both
 * placing functions ask the budget for room before they grow anything.
 */
#include "core/formats/sheet_cells.h"

namespace formats {

DateParts date_parts_of_format(int id, const QString& code)
{
    if (id >= 14 && id <= 17)
        return DateParts::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return DateParts::Time;
    if (id == 22)
        return DateParts::DateTime;
    if (code.isEmpty())
        return DateParts::None;
    QString bare;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u'[') {
            const int end = code.indexOf(u']', i);
            // Moves to the bracket's end, so the "d" of "[Red]" is not taken for a day; an
            // unclosed bracket ends the scan.
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\') {
            ++i;
        } else if (!quoted) {
            bare += c.toLower();
        }
    }
    const bool time = bare.contains(u'h') || bare.contains(u's');
    // "mm:ss" holds an "s", so its "m" is no month.
    const bool date = bare.contains(u'd') || bare.contains(u'y') || (bare.contains(u'm') && !time);
    return date && time ? DateParts::DateTime : date ? DateParts::Date : time ? DateParts::Time : DateParts::None;
}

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
    // Numbers must rise. With two rows kept, number 5 pays for two empty rows and lands at index
    // 4.
    budget_.take_room(number - 1 - rows_.size());
    rows_.resize(number - 1);
    rows_.append(std::move(row));
}

} // namespace formats
