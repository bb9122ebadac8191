#pragma once
// Reading a GSTR-2B statement downloaded from the GST portal (.xlsx/.xlsm/.xls
// workbook or CSV) into one row per supplier invoice of its B2B sheet. The
// header row is found by keyword among the first rows and columns are
// mapped by keyword, since the portal's titles and wording vary.
//
// The file comes from outside, so the reader is bounded by the shared import
// caps (file size, decompressed part size, rows, columns, cells and the room
// they take), XML with a document type declaration is refused (no entities
// of any kind are expanded), and formula cells give only their stored value.
// A row whose values the books cannot take (an amount that is not finite or
// too large, an overlong or NUL-carrying text) is refused with its number.

#include "core/formats/xlsx_reader.h"
#include "core/platform/import_limits.h"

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

using import_limits::MAX_FILE_BYTES;
using import_limits::MAX_PART_BYTES;
using import_limits::MAX_ROWS;
using import_limits::MAX_COLUMNS;
inline constexpr int HEADER_SEARCH_ROWS = 25;
inline constexpr int GSTIN_LENGTH = 15;
inline constexpr int MAX_TEXT_CHARS = 200; // an invoice number or date as the file gives it

// Throws UserError when the file cannot be read or no header row is found.
QVector<Gstr2bRow> parse_gstr2b(const QString& path);

// The file's raw rows: a workbook's cells as QString, double, QDateTime or an
// invalid QVariant for an empty cell, each row as wide as its last cell (a
// row the file leaves out is empty); CSV fields as QString.
QVector<QVariantList> read_rows(const QString& path);

using formats::column_of;

} // namespace gst_import
