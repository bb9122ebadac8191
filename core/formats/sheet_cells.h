#pragma once
// A worksheet's cells as the workbook readers give them: the stored value
// and its kind, never a displayed form, so each caller renders cells its own
// way. Rows are numbered from 0 by their place in the sheet (a row the file
// leaves out is an empty row), each row as wide as its last cell; empty rows
// at the end are dropped.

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

} // namespace formats
