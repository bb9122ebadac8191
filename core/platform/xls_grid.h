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

// One grid per dimensions record of the workbook stream, in file order; an
// empty list when it declares none. nullopt when the bytes are no compound
// file with a workbook stream in it, or the stream is protected by a password.
std::optional<QVector<XlsGrid>> xls_declared_grids(const QByteArray& file);
