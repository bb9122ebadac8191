#include "core/formats/xls_reader.h"

#include "core/platform/import_limits.h"
#include "core/platform/xls_grid.h"

#include <QFile>

#include <freexl.h>

#include <cmath>

namespace formats {

XlsWorkbook::XlsWorkbook(const QString& path, const ReadFor& reader) : reader_(reader)
{
    const std::optional<QVector<XlsGrid>> grids =
        xls_declared_grids(read_capped_file(path, reader, import_limits::MAX_FILE_BYTES));
    if (!grids)
        refuse(reader_, QStringLiteral("it is not a readable .xls workbook."));
    qint64 room = 0;
    for (const XlsGrid& g : *grids)
        room = import_limits::check_grid(g.rows, g.columns, room, reader_.what);
    const int opened = freexl_open(QFile::encodeName(path).constData(), &xls_);
    if (opened != FREEXL_OK || !xls_) {
        if (xls_)
            freexl_close(xls_);
        xls_ = nullptr;
        // The library reports some records it can't take as success with no
        // workbook, so its code says nothing worth showing.
        refuse(reader_, QStringLiteral("it is an .xls workbook written in a way this program can't read. Open it in "
                                       "a spreadsheet program and save it as .xlsx or CSV, then import that file."));
    }
    unsigned int sheets = 0;
    if (freexl_get_info(xls_, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
        freexl_close(xls_);
        xls_ = nullptr;
        refuse(reader_, QStringLiteral("its sheets can't be listed."));
    }
    for (unsigned short i = 0; i < sheets && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        names_.append(freexl_get_worksheet_name(xls_, i, &name) == FREEXL_OK && name ? QString::fromUtf8(name)
                                                                                     : QString());
    }
}

XlsWorkbook::~XlsWorkbook()
{
    if (xls_)
        freexl_close(xls_);
}

SheetRows XlsWorkbook::read_sheet(int index)
{
    unsigned int row_count = 0;
    unsigned short col_count = 0;
    if (index < 0 || index >= names_.size() || freexl_select_active_worksheet(xls_, (unsigned short)index) != FREEXL_OK
        || freexl_worksheet_dimensions(xls_, &row_count, &col_count) != FREEXL_OK)
        refuse(reader_, QStringLiteral("its worksheet can't be read."));
    import_limits::check_grid(row_count, col_count, 0, reader_.what);

    const QDateTime epoch = serial_epoch();
    SheetRows rows(static_cast<qsizetype>(row_count));
    for (unsigned int r = 0; r < row_count; ++r) {
        SheetRow& cells = rows[qsizetype(r)];
        for (unsigned short c = 0; c < col_count; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls_, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL)
                continue;
            SheetCell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.kind = CellKind::Number;
                cell.number = double(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                if (std::isfinite(v.value.double_value)) {
                    cell.kind = CellKind::Number;
                    cell.number = v.value.double_value;
                } else {
                    // Kept as text, so it is refused where it lands as an amount.
                    cell.kind = CellKind::Text;
                    cell.text = QString::number(v.value.double_value);
                }
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.kind = CellKind::Text;
                cell.text = QString::fromUtf8(v.value.text_value);
                import_limits::check_cell_text(cell.text.size(), reader_.max_cell_chars,
                                               QStringLiteral("Row %1 of sheet %2").arg(r + 1).arg(names_.at(index)),
                                               reader_.what);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                // FreeXL gives dates as text; the serial day is worked back from it.
                const QString stamp = QString::fromLatin1(v.value.text_value);
                QDateTime at = v.type == FREEXL_CELL_DATE
                                   ? QDateTime(QDate::fromString(stamp, Qt::ISODate), QTime(0, 0), Qt::UTC)
                                   : QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                at.setTimeSpec(Qt::UTC);
                cell.kind = CellKind::DateTime;
                cell.when = at;
                cell.number = double(epoch.msecsTo(at)) / 86400000.0;
                break;
            }
            case FREEXL_CELL_TIME:
                cell.kind = CellKind::Text;
                cell.text = QString::fromLatin1(v.value.text_value);
                break;
            default:
                continue;
            }
            if (cells.size() <= c)
                cells.resize(c + 1); // as wide as the row's last cell
            cells[c] = cell;
        }
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace formats
