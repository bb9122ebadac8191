#pragma once
// What drawing a PDF page would decode of its pictures, found before it is
// drawn: the page runs through the PDF library's interpreter with an output
// that paints nothing and adds up the pixels of every picture the page shows
// (image objects, inline images, their masks, pictures inside forms, pattern
// cells, glyphs and annotations), each time it is shown. Nothing is decoded
// but the data of small inline images, which sits in the page's own text.
// Every call holds the PDF libraries' lock (the caller takes it).

#include <QString>
#include <QtGlobal>

#include <memory>

class PDFDoc;

namespace formats {

class PdfPictureCount {
public:
    explicit PdfPictureCount(const QString& path);
    ~PdfPictureCount();
    PdfPictureCount(const PdfPictureCount&) = delete;
    PdfPictureCount& operator=(const PdfPictureCount&) = delete;

    // False when the library could not open the file.
    bool ok() const;
    // The pixels page `index` (from 0) decodes when drawn; the count stops
    // soon after it passes `stop_after`.
    qint64 pixels(int index, qint64 stop_after) const;

private:
    std::unique_ptr<PDFDoc> doc_;
};

} // namespace formats
