#pragma once
// Legacy .xls workbooks through FreeXL: the sheets' names and, one sheet at
// a time, their cell values. FreeXL sets aside every cell of each sheet's
// declared rectangle as it opens the file, so the rectangles are read from
// the bytes and checked against the caps before it is opened.

#include "core/formats/workbook.h"

namespace formats {

class XlsWorkbook : public Workbook {
public:
    XlsWorkbook(const QString& path, const ReadFor& reader);
    ~XlsWorkbook() override;
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    QStringList sheet_names() const override { return names_; }
    SheetRows read_sheet(int index) override;

private:
    ReadFor reader_;
    const void* xls_ = nullptr;
    QStringList names_;
};

} // namespace formats
