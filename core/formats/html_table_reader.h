#pragma once
// Web pages of tables, which many bank portals send named ".xls": each
// <table> is one sheet ("Table 1", "Table 2", … in the order they begin, a
// table inside a cell a sheet of its own), each <tr> a row, each <td> or
// <th> a text cell holding the text a browser shows (blanks run together,
// <br> a line break, character references decoded). A cell spanning columns
// or rows stands in its first place, the places it covers left empty, as a
// spreadsheet program opens such a page. The page is read as text only:
// nothing it names is fetched, no script or style is read, and no entity is
// known but HTML's own. Bounded by the shared caps, rows and cells counted
// as the page holds them.

#include "core/formats/workbook.h"

namespace formats {

class HtmlWorkbook : public Workbook {
public:
    HtmlWorkbook(const QString& path, const ReadFor& reader);

    QStringList sheet_names() const override { return names_; }
    SheetRows read_sheet(int index) override { return tables_.at(index); }

private:
    QStringList names_;
    QVector<SheetRows> tables_;
};

// The page's text, as its byte order mark says, else as its <meta> charset
// names, else UTF-8 when it is valid UTF-8 and Windows-1252 when it is not.
QString decode_html_page(const QByteArray& bytes);

} // namespace formats
