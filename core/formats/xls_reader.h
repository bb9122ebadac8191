#pragma once
// Legacy .xls workbooks: the sheets' names and, one sheet at a time, their
// cell values. An Excel 97-2003 workbook (BIFF8) is read here from its
// records: the cells that hold a value (numbers, texts, logicals, the
// stored results of formulas) and, of the formatting, only the number
// formats that tell a date, so a date comes as its serial day and nothing
// is rendered as text to be read back. Older workbooks (Excel 5-95) go
// through FreeXL, which sets aside every cell of each sheet's declared
// rectangle as it opens the file; the rectangles are read from the bytes and
// checked against the caps before any of it is read.

#include "core/formats/workbook.h"

#include <memory>

namespace formats {

class XlsWorkbook : public Workbook {
public:
    XlsWorkbook(const QString& path, const ReadFor& reader);
    ~XlsWorkbook() override;
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // Worksheets in workbook order, hidden ones included; chart sheets left out.
    QStringList sheet_names() const override { return names_; }
    // The reader's progress hears how far through the workbook's records the
    // read has come, in bytes.
    SheetRows read_sheet(int index) override;

    struct Biff8;

private:
    SheetRows read_legacy_sheet(int index);

    ReadFor reader_;
    QStringList names_;
    std::unique_ptr<Biff8> biff8_;
    const void* xls_ = nullptr; // FreeXL's handle of an older workbook
};

} // namespace formats
