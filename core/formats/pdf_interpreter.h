#pragma once
// The PDF library's own interpreter, run here with outputs of our own.
//
// What drawing a page would decode of its pictures, found before it is
// drawn: the page runs through the interpreter with an output that paints
// nothing and adds up the pixels of every picture the page shows (image
// objects, inline images, their masks, pictures inside forms, pattern cells,
// glyphs and annotations), each time it is shown. Nothing is decoded but the
// data of small inline images, which sits in the page's own text. A page
// whose resources and bytes show it holds no picture at all is not run.
//
// A page's words and its drawing from one run instead of two, where the two
// runs would give the same.
//
// Every call holds the PDF libraries' lock (the caller takes it).

#include "core/formats/pdf_reader.h"
#include "core/formats/pdf_tables.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class PDFDoc;

namespace formats {

// What a page's resources and contents hold, looked at without running
// them. `plain` is false as soon as anything is found that the interpreter
// treats apart for different outputs, or that can show a picture other than
// an image object: annotations, patterns, Type 3 fonts, soft masks or fonts
// set by a graphics state, inline images, forms nested too deep, anything
// unexpected.
struct PdfPageSurvey {
    bool plain = true;
    bool images = false;   // image objects
    bool shadings = false; // shading resources
};

// A page's words and the page drawn, or the boxes its lines and fills
// paint, from one run of the interpreter.
struct PdfPageRun {
    QVector<PdfWord> words;
    QImage image; // null when the page could not be drawn
    std::optional<PaintedPage> painted;
};

class PdfInterpreter {
public:
    explicit PdfInterpreter(const QString& path);
    ~PdfInterpreter();
    PdfInterpreter(const PdfInterpreter&) = delete;
    PdfInterpreter& operator=(const PdfInterpreter&) = delete;

    // False when the library could not open the file.
    bool ok() const;
    // The pixels page `index` (from 0) decodes when drawn; the count stops
    // soon after it passes `stop_after`.
    qint64 pixels(int index, qint64 stop_after) const;

    // The words of page `index` exactly as Poppler::Page::textList gives
    // them, and the page drawn at `dpi` exactly as Poppler::Page::
    // renderToImage draws it (no smoothing, white paper), from one run of
    // the interpreter instead of two; none when the page holds anything the
    // two treat apart (annotations, patterns, shadings, Type 3 fonts, soft
    // masks, inline images, a crop box) or `dpi` is not 72: the caller then
    // asks the library for each. The picture cap is the caller's to check
    // first.
    std::optional<PdfPageRun> read_and_draw(int index, double dpi) const;

    // The words of page `index` exactly as Poppler::Page::textList gives
    // them, from its own run, and the lines and boxes the page paints, as
    // the boxes of pixels they come to at 72 dpi where the library's drawing
    // would put them (no glyphs): what the page's rules are found from
    // without drawing the page. No boxes (`painted` none) when the page
    // paints what such boxes cannot stand for (curves, slanted or dashed
    // lines, see-through paint, blending, clips other than boxes, text that
    // clips): the caller then draws the page. Settings that repeat the one
    // in force are not run again. None on the pages read_and_draw refuses
    // and on those with image objects. The picture cap is the caller's to
    // check first.
    std::optional<PdfPageRun> read_with_rules(int index) const;

private:
    // What the page holds, looked at once from its resources and bytes.
    const PdfPageSurvey& survey(int index) const;

    std::unique_ptr<PDFDoc> doc_;
    mutable std::vector<std::optional<PdfPageSurvey>> surveys_;
    // The decoded contents of the page last surveyed, until its run.
    mutable int held_page_ = -1;
    mutable std::vector<QByteArray> held_contents_;
};

} // namespace formats
