#pragma once
// Office Open XML workbooks (.xlsx, .xlsm) through libzip + pugixml: the
// worksheets' names and, one sheet at a time, their stored cell values (a
// formula gives the value last stored, never its formula; a date stored as
// ISO text, as strict Open XML keeps it, is a date), texts with the
// format's _xHHHH_ escapes decoded. Its parts are where the package's
// relationships put them. A sheet is as wide as its cells with a value. Bounded by the shared caps; rows and
// cells are counted as the file holds them (not by the numbers it gives
// them) across every sheet read from one workbook, and a cell's text longer
// than the reader's cap refuses the workbook naming the row.

#include "core/formats/workbook.h"
#include "core/platform/import_limits.h"

#include <QSet>
#include <QStringList>

#include <memory>

namespace formats {

class ZipPackage;

class XlsxWorkbook : public Workbook {
public:
    XlsxWorkbook(const QString& path, const ReadFor& reader);
    ~XlsxWorkbook() override;

    // Worksheets in workbook order, hidden ones included; chart sheets left out.
    QStringList sheet_names() const override { return names_; }
    SheetRows read_sheet(int index) override;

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

// Text as the format stores it, with each "_xHHHH_" standing for the UTF-16
// unit HHHH ("_x000D_" a carriage return, "_x005F_" the underscore that
// keeps a literal "_x" from being read so).
QString decode_xml_escapes(const QString& stored);

} // namespace formats
