#pragma once
// The pages of a PDF read in a helper process (acctarsk-pdf-pages) and sent
// back over its standard output: frames of a length and a QDataStream body,
// first the document's page count and file size (so a file changed since the
// reader opened it is noticed), then each page of the helper's range in page
// order, or the refusal of the page that stopped it, then an end.

#include "core/formats/pdf_reader.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace formats::page_stream {

enum class Kind : quint8 { head = 1, page = 2, refusal = 3, end = 4 };

struct Record {
    Kind kind = Kind::end;
    int index = 0;        // the page's, for a page or a refusal
    int pages = 0;        // the document's, for the head
    qint64 file_size = 0; // for the head
    PdfPageText page;
    QString refusal;
};

QByteArray head_frame(int pages, qint64 file_size);
QByteArray page_frame(int index, const PdfPageText& page);
QByteArray refusal_frame(int index, const QString& sentence);
QByteArray end_frame();

// What the reader sends the helper on its standard input: whom the pages are
// read for (the refusals' sentences name it) and the cap on a cell's text.
QByteArray reader_frame(const ReadFor& reader);
std::optional<ReadFor> reader_of(const QByteArray& bytes);

// The whole frame at `at` in `bytes`, `at` moved past it: nothing while it
// is still coming in; a frame that can't be read throws Malformed.
struct Malformed {};
std::optional<Record> take_record(const QByteArray& bytes, qsizetype& at);

} // namespace formats::page_stream
