#pragma once
// Reading a GSTR-2B statement downloaded from the GST portal (.xlsx/.xlsm/.xls
// workbook or CSV) into one row per supplier invoice of its B2B sheet. The
// header row is found by keyword among the first rows and columns are
// mapped by keyword, since the portal's titles and wording vary.
//
// The file comes from outside, so the reader is bounded: the file size, the
// decompressed size of each workbook part and the number of rows are capped,
// XML with a document type declaration is refused (no entities of any kind
// are expanded), and formula cells give only their stored value.

#include <QString>
#include <QVariant>
#include <QVector>

struct Gstr2bRow {
    QString gstin;        // trimmed, upper-cased
    QString invoice_no;   // trimmed, case kept
    QString invoice_date; // as the file gives it, trimmed
    double taxable = 0.0; // 2 places
    double igst = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
};

namespace gst_import {

inline constexpr qint64 MAX_FILE_BYTES = 20 * 1024 * 1024;
inline constexpr qint64 MAX_PART_BYTES = 64 * 1024 * 1024; // one decompressed workbook part
inline constexpr int MAX_ROWS = 100000;
inline constexpr int MAX_COLUMNS = 256;
inline constexpr int HEADER_SEARCH_ROWS = 25;

// Throws UserError when the file cannot be read or no header row is found.
QVector<Gstr2bRow> parse_gstr2b(const QString& path);

// The file's raw rows: a workbook's cells as QString, double, QDateTime or an
// invalid QVariant for an empty cell, every row as wide as the sheet; CSV
// fields as QString.
QVector<QVariantList> read_rows(const QString& path);

} // namespace gst_import
