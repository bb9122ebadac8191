#pragma once
// Word documents (.docx) through libzip + pugixml: the body's paragraphs and
// its tables, in document order each, their elements read by namespace
// whatever prefix the writer gave them. Headers, footers and tables nested
// inside a cell are not read.

#include "core/formats/read_source.h"

#include <QStringList>
#include <QVector>

namespace formats {

using TextTable = QVector<QStringList>; // rows of cell texts

struct DocxContent {
    QStringList paragraphs; // every body paragraph's text, blank ones included
    // A row gives one cell text per grid column it covers: a cell spanning
    // columns stands in each of them, a cell continuing a vertical merge
    // gives the text of the merge's first cell. A cell's text is its
    // paragraphs joined by line feeds.
    QVector<TextTable> tables;
};

DocxContent read_docx(const QString& path, const ReadFor& reader);

} // namespace formats
