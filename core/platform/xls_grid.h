#pragma once
// What a legacy .xls workbook declares about the size of its sheets, read
// from the file's bytes before any library allocates for it: FreeXL sets
// aside every cell of each sheet's declared rectangle the moment it opens
// the file, so the rectangles are checked first.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <optional>

struct XlsGrid {
    qint64 rows = 0;    // the last row plus one, as declared
    qint64 columns = 0; // the last column plus one
};

// The workbook stream of a compound file: BIFF8's "Workbook" or, failing
// that, BIFF5's "Book"; nullopt when the bytes are no compound file or hold
// neither.
struct XlsStream {
    QByteArray bytes;
    bool biff8 = true;
};
std::optional<XlsStream> xls_workbook_stream(const QByteArray& file);

// What a compound file that gives no grids is instead, for the sentence
// that refuses it.
enum class XlsGridRefusal {
    not_a_workbook,     // no compound file, or one without a workbook stream
    protected_workbook, // a workbook stream encrypted under a password
    encrypted_package,  // an Office Open XML workbook (.xlsx) encrypted under a password
};
XlsGridRefusal why_no_xls_grids(const QByteArray& file);

// One grid per dimensions record of the workbook stream, in file order; an
// empty list when it declares none. nullopt when the bytes are no compound
// file with a workbook stream in it, or the stream is protected by a password.
std::optional<QVector<XlsGrid>> xls_declared_grids(const QByteArray& file);
// The same of a workbook stream already taken out of its file.
std::optional<QVector<XlsGrid>> xls_declared_grids(const XlsStream& stream);
