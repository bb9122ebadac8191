#include "core/formats/pdf_pictures.h"

#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <QFile>

#include <set>
#include <utility>

namespace formats {
namespace {

// Paints nothing; counts the pixels of each picture shown and asks the
// interpreter to stop once the count is past its limit.
class PictureTally final : public OutputDev {
public:
    explicit PictureTally(qint64 stop_after) : stop_after_(stop_after) {}

    qint64 pixels() const { return pixels_; }
    static bool past_limit(void* data)
    {
        const auto* tally = static_cast<const PictureTally*>(data);
        return tally->pixels_ > tally->stop_after_;
    }

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return false; }
    bool interpretType3Chars() override { return true; }
    // Patterns and shadings are taken over so the interpreter does not
    // break them into thousands of pieces for an output that paints nothing.
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int) override { return true; }

    bool tilingPatternFill(GfxState*, Gfx* gfx, Catalog*, GfxTilingPattern* pattern, const double* mat, int, int, int,
                           int, double, double) override
    {
        // The drawing library paints one cell and repeats its bitmap.
        if (pattern->getPaintType() == 1)
            gfx->drawForm(pattern->getContentStream(), pattern->getResDict(), mat, pattern->getBBox());
        return true;
    }
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return true; }
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return true; }
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return true; }
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return true; }
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return true; }

    // A glyph is drawn once per font and then reused, as the drawing
    // library caches it: true (already drawn) skips its procedure.
    bool beginType3Char(GfxState* state, double, double, double, double, CharCode code, const Unicode*, int) override
    {
        return !glyphs_.insert({state->getFont().get(), code}).second;
    }

    // An inline image's data is read past (the base class does that) only
    // within the limit; past it the interpreter stops anyway.
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                       bool inline_image) override
    {
        if (take(width, height))
            OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inline_image);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colors,
                   bool interpolate, const int* mask_colors, bool inline_image) override
    {
        if (take(width, height))
            OutputDev::drawImage(state, ref, str, width, height, colors, interpolate, mask_colors, inline_image);
    }
    void drawMaskedImage(GfxState*, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*,
                         int mask_width, int mask_height, bool, bool) override
    {
        take(width, height);
        take(mask_width, mask_height);
    }
    void drawSoftMaskedImage(GfxState*, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*,
                             int mask_width, int mask_height, GfxImageColorMap*, bool) override
    {
        take(width, height);
        take(mask_width, mask_height);
    }

private:
    bool take(int width, int height)
    {
        if (width > 0 && height > 0)
            pixels_ += qint64(width) * qint64(height);
        return pixels_ <= stop_after_;
    }

    qint64 stop_after_;
    qint64 pixels_ = 0;
    std::set<std::pair<const GfxFont*, CharCode>> glyphs_;
};

} // namespace

PdfPictureCount::PdfPictureCount(const QString& path)
    : doc_(std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).constData())))
{
}

PdfPictureCount::~PdfPictureCount() = default;

bool PdfPictureCount::ok() const { return doc_->isOk(); }

qint64 PdfPictureCount::pixels(int index, qint64 stop_after) const
{
    PictureTally tally(stop_after);
    if (index < 0 || index >= doc_->getNumPages())
        return 0;
    // As the page is drawn for reading: its crop box, annotations shown.
    doc_->displayPage(&tally, index + 1, 72, 72, 0, false, true, false, &PictureTally::past_limit, &tally);
    return tally.pixels();
}

} // namespace formats
