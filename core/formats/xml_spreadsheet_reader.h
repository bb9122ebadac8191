#pragma once
// Excel's XML Spreadsheet 2003, which some bank portals send named ".xls":
// each <Worksheet> one sheet by its ss:Name, its rows and cells placed as
// the file places them (one after another, or at their ss:Index; a cell's
// ss:MergeAcross leaves the columns it covers empty), each cell its <Data>
// by its ss:Type: Number, DateTime, Boolean, String (rich text as its plain
// text) and Error as text. Elements and attributes are read by namespace.
// Parsed without document types or entities under the XML memory cap; rows
// and cells are counted as the file holds them, never by the counts it
// declares.

#include "core/formats/workbook.h"
#include "core/platform/import_limits.h"

#include <pugixml.hpp>

#include <vector>

namespace formats {

class XmlSpreadsheetWorkbook : public Workbook {
public:
    XmlSpreadsheetWorkbook(const QString& path, const ReadFor& reader);

    QStringList sheet_names() const override { return names_; }
    SheetRows read_sheet(int index) override;

private:
    ReadFor reader_;
    pugi::xml_document doc_;
    std::vector<pugi::xml_node> sheets_;
    QStringList names_;
    import_limits::SheetBudget budget_;
};

// The namespace of the format's elements and attributes.
inline constexpr const char* XML_SPREADSHEET_NAMESPACE = "urn:schemas-microsoft-com:office:spreadsheet";

} // namespace formats
