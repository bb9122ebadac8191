#pragma once
// A worksheet's cells as the workbook readers give them: the stored value
// and its kind, never a displayed form, so each caller renders cells its own
// way. Rows are numbered from 0 by their place in the sheet (a row the file
// leaves out, or whose cells hold no value, is an empty row), each row as
// wide as its last cell; empty rows at the end are dropped.

#include "core/platform/import_limits.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace formats {

enum class CellKind { Empty, Text, Number, DateTime, Logical };

struct SheetCell {
    CellKind kind = CellKind::Empty;
    QString text;      // Text
    double number = 0; // Number; Logical 1 or 0; DateTime its serial day (fraction = time)
    QDateTime when;    // DateTime, in UTC
};

using SheetRow = QVector<SheetCell>;
using SheetRows = QVector<SheetRow>;

// The serial day of 1899-12-30, where the workbooks' day numbers start.
QDateTime serial_epoch(bool date1904 = false);

// Past the serial day of 9999-12-31 a date-styled number is no date and is
// kept as a number (far enough out, its milliseconds would not fit an integer).
inline constexpr double MAX_SERIAL_DAY = 2958466.0;

// What a number format shows of the number it styles: a date, a time of
// day, both or neither, by its built-in number (14-22, 45-47) or its code
// (day, year, month, hour or second placeholders outside quotes, brackets
// and escapes; a month beside hours or seconds is minutes).
enum class DateParts { None, Date, Time, DateTime };
DateParts date_parts_of_format(int id, const QString& code);

// The cell at `col` of a row being read, the row widened to it under the
// budget's room: a row is only as wide as its last cell, so one far cell
// costs its own row, not the sheet.
SheetCell& cell_at(SheetRow& row, qint64 col, import_limits::SheetBudget& budget);

// A sheet's rows as a reader keeps them: each row that holds a value at its
// place, numbered from 1, counted as one the sheet holds; the rows before it
// that the file leaves out are empty rows, which cost only their room (a
// sheet may number its last rows 1048575 and 1048576).
class SheetRowsKept {
public:
    explicit SheetRowsKept(import_limits::SheetBudget& budget) : budget_(budget) {}
    void keep(qint64 number, SheetRow row);
    SheetRows take() { return std::move(rows_); }

private:
    import_limits::SheetBudget& budget_;
    SheetRows rows_;
    qint64 held_ = 0;
};

} // namespace formats
