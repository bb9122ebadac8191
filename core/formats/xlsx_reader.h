#pragma once
// Office Open XML workbooks (.xlsx, .xlsm) through libzip + pugixml: the
// worksheets' names and, one sheet at a time, their stored cell values (a
// formula gives the value last stored, never its formula). Bounded by the
// shared caps; cells are counted across every sheet read from one workbook,
// and a cell's text longer than the reader's cap refuses the workbook naming
// the row.

#include "core/formats/read_source.h"
#include "core/formats/sheet_cells.h"
#include "core/platform/import_limits.h"

#include <QSet>
#include <QStringList>

#include <memory>

namespace formats {

class ZipPackage;

class XlsxWorkbook {
public:
    XlsxWorkbook(const QString& path, const ReadFor& reader);
    ~XlsxWorkbook();

    // Worksheets in workbook order, hidden ones included; chart sheets left out.
    QStringList sheet_names() const { return names_; }
    SheetRows read_sheet(int index);

private:
    ReadFor reader_;
    std::unique_ptr<ZipPackage> zip_;
    QStringList names_;
    QStringList parts_;
    QStringList shared_;
    QSet<int> too_long_; // shared strings over the cell text cap
    QVector<bool> date_style_;
    bool date1904_ = false;
    import_limits::SheetBudget budget_;
};

// The column (from 0) of a cell reference such as "B7"; -1 when it starts
// with no letter or with more than three (no sheet is that wide), so the
// letters are never summed past what an int holds.
int column_of(const char* ref);

} // namespace formats
