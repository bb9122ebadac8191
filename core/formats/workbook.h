#pragma once
// A spreadsheet file from outside, whichever its format: the worksheets'
// names and, one sheet at a time, their cells. open_workbook picks the
// reader by what the file holds, not by its name alone: what banks send as
// ".xls" is as often an HTML table or an XML Spreadsheet 2003 file (or an
// .xlsx package) as a legacy workbook.

#include "core/formats/read_source.h"
#include "core/formats/sheet_cells.h"

#include <QStringList>

#include <memory>

namespace formats {

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual QStringList sheet_names() const = 0;
    virtual SheetRows read_sheet(int index) = 0;
};

enum class WorkbookFormat {
    OfficeOpenXml,  // .xlsx, .xlsm, .xltx, .xltm
    Legacy,         // a BIFF .xls workbook
    HtmlTable,      // a web page of tables, each table one sheet
    XmlSpreadsheet, // Excel's XML Spreadsheet 2003
};

struct OpenedWorkbook {
    WorkbookFormat format;
    std::unique_ptr<Workbook> book;
};

// The spreadsheet files every importer takes, by the suffix of their name
// (lower case, without the dot): "xlsx", "xlsm", "xltx", "xltm", "xls".
const QStringList& workbook_suffixes();
bool is_workbook_file(const QString& path);

// Opens a file of one of the workbook suffixes. A file that is none of the
// formats is refused as the format its suffix names; an OpenDocument
// spreadsheet, whatever its name, is refused saying what it is and to save
// it as .xlsx.
OpenedWorkbook open_workbook(const QString& path, const ReadFor& reader);

// Whether the file is an OpenDocument spreadsheet (what LibreOffice Calc
// saves, .ods), by the media type the format puts first in the archive.
bool is_opendocument_spreadsheet(const QString& path);

} // namespace formats
