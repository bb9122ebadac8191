#include "core/formats/pdf_interpreter.h"

#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <QFile>
#include <QSysInfo>

#include <algorithm>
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

// Whether a content stream surely holds no inline image: its operator is
// BI, and any B before an I is taken for one. `prev` carries the last byte
// over from the stream before (a page's contents may be several streams).
bool free_of_inline_images(Stream* stream, int& prev)
{
    stream->reset();
    unsigned char buf[4096];
    bool free = true;
    for (int got; free && (got = stream->doGetChars(int(sizeof buf), buf)) > 0;) {
        for (int i = 0; i < got; ++i) {
            if (prev == 'B' && buf[i] == 'I') {
                free = false;
                break;
            }
            prev = buf[i];
        }
    }
    stream->close();
    return free;
}

constexpr int PAGE_SURVEY_DEPTH = 8;

// Fills `out` from one resource dictionary and the forms it holds, each form
// once, down to PAGE_SURVEY_DEPTH.
void survey_resources(Dict* resources, int depth, std::set<Ref>& forms_seen, PdfPageSurvey& out)
{
    if (!resources || !out.plain)
        return;
    if (depth > PAGE_SURVEY_DEPTH) {
        out.plain = false;
        return;
    }
    const auto each = [&](const char* key, auto&& plain_entry) {
        const Object dict = resources->lookup(key);
        if (dict.isNull())
            return true;
        if (!dict.isDict())
            return false;
        for (int i = 0; i < dict.dictGetLength(); ++i) {
            Ref ref = Ref::INVALID();
            const Object entry = dict.getDict()->getVal(i, &ref);
            if (!plain_entry(entry, ref))
                return false;
        }
        return true;
    };
    const auto none = [](const Object&, Ref) { return false; };
    const auto shading = [&](const Object&, Ref) {
        out.shadings = true;
        return true;
    };
    const auto plain_font = [](const Object& font, Ref) {
        return font.isDict() && !font.dictLookup("Subtype").isName("Type3");
    };
    const auto plain_state = [](const Object& state, Ref) {
        if (!state.isDict() || !state.dictLookup("Font").isNull())
            return false;
        const Object mask = state.dictLookup("SMask");
        return mask.isNull() || mask.isName("None");
    };
    const auto plain_object = [&](const Object& x, Ref ref) {
        if (!x.isStream())
            return false;
        const Object subtype = x.streamGetDict()->lookup("Subtype");
        if (subtype.isName("Image")) {
            out.images = true;
            return true;
        }
        if (!subtype.isName("Form"))
            return false;
        if (ref != Ref::INVALID() && !forms_seen.insert(ref).second)
            return true; // looked at already
        const Object own = x.streamGetDict()->lookup("Resources");
        if (!own.isNull() && !own.isDict())
            return false;
        survey_resources(own.isDict() ? own.getDict() : nullptr, depth + 1, forms_seen, out);
        int prev = -1;
        return out.plain && free_of_inline_images(x.getStream(), prev);
    };
    out.plain = each("Pattern", none) && each("Shading", shading) && each("Font", plain_font)
                && each("ExtGState", plain_state) && each("XObject", plain_object);
}

PdfPageSurvey survey_page(::Page* page)
{
    PdfPageSurvey out;
    if (!page)
        return {false};
    const Object annots = page->getAnnotsObject();
    if (!annots.isNull() && !(annots.isArray() && annots.arrayGetLength() == 0))
        return {false};
    std::set<Ref> forms_seen;
    survey_resources(page->getResourceDict(), 0, forms_seen, out);
    if (!out.plain)
        return out;
    const Object contents = page->getContents();
    int prev = -1;
    if (contents.isStream()) {
        out.plain = free_of_inline_images(contents.getStream(), prev);
    } else if (contents.isArray()) {
        for (int i = 0; out.plain && i < contents.arrayGetLength(); ++i) {
            const Object part = contents.arrayGet(i);
            out.plain = part.isStream() && free_of_inline_images(part.getStream(), prev);
        }
    } else {
        out.plain = contents.isNull();
    }
    return out;
}

// Draws a page as the library's own drawing of it does (Poppler::Page::
// renderToImage with this reader's settings) and, from the same run of the
// interpreter, gathers the text its text list (Poppler::Page::textList)
// would. Only for plain pages without shadings, drawn at 72 dpi: on those
// the interpreter makes the same calls for text as it makes for a text
// output of its own; what drawing adds (images, paths, clips) reaches the
// drawing alone.
class DrawAndRead final : public SplashOutputDev {
public:
    explicit DrawAndRead(SplashColorPtr paper)
        : SplashOutputDev(splashModeXBGR8, 4, false, paper, true, splashThinLineDefault, false),
          text_(nullptr, false, 0, false, false)
    {
    }

    TextOutputDev& text() { return text_; }

    bool needCharCount() override { return true; }

// Each call the text output takes goes to the drawing, then to the text.
#define PDF_DRAW_AND_READ_BOTH(name, params, args)                                                                    \
    void name params override                                                                                         \
    {                                                                                                                 \
        SplashOutputDev::name args;                                                                                   \
        text_.name args;                                                                                              \
    }
    PDF_DRAW_AND_READ_BOTH(setDefaultCTM, (const double* ctm), (ctm))
    PDF_DRAW_AND_READ_BOTH(startPage, (int number, GfxState* state, XRef* xref), (number, state, xref))
    PDF_DRAW_AND_READ_BOTH(endPage, (), ())
    PDF_DRAW_AND_READ_BOTH(restoreState, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(updateAll, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(updateFont, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(beginString, (GfxState * state, const GooString* s), (state, s))
    PDF_DRAW_AND_READ_BOTH(endString, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(drawChar,
                           (GfxState * state, double x, double y, double dx, double dy, double origin_x,
                            double origin_y, CharCode code, int bytes, const Unicode* u, int u_len),
                           (state, x, y, dx, dy, origin_x, origin_y, code, bytes, u, u_len))
    PDF_DRAW_AND_READ_BOTH(incCharCount, (int chars), (chars))
    PDF_DRAW_AND_READ_BOTH(beginActualText, (GfxState * state, const GooString* text), (state, text))
    PDF_DRAW_AND_READ_BOTH(endActualText, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(stroke, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(fill, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(eoFill, (GfxState * state), (state))
    PDF_DRAW_AND_READ_BOTH(processLink, (AnnotLink * link), (link))
#undef PDF_DRAW_AND_READ_BOTH

    // The drawing as the library hands it over: opaque, 32 bits a pixel.
    QImage take_image()
    {
        SplashBitmap* bitmap = getBitmap();
        if (!bitmap || !bitmap->convertToXBGR(SplashBitmap::conversionOpaque))
            return {};
        const int width = bitmap->getWidth(), height = bitmap->getHeight(), row = bitmap->getRowSize();
        SplashColorPtr data = bitmap->takeData();
        QImage image(data, width, height, row, QImage::Format_RGB32, gfree, data);
        if (image.isNull())
            gfree(data);
        return image;
    }

private:
    TextOutputDev text_;
};

} // namespace

PdfInterpreter::PdfInterpreter(const QString& path)
    : doc_(std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).constData())))
{
}

PdfInterpreter::~PdfInterpreter() = default;

bool PdfInterpreter::ok() const { return doc_->isOk(); }

const PdfPageSurvey& PdfInterpreter::survey(int index) const
{
    if (surveys_.size() != size_t(doc_->getNumPages()))
        surveys_.assign(size_t(std::max(doc_->getNumPages(), 0)), std::nullopt);
    std::optional<PdfPageSurvey>& found = surveys_[size_t(index)];
    if (!found)
        found = survey_page(doc_->getPage(index + 1));
    return *found;
}

qint64 PdfInterpreter::pixels(int index, qint64 stop_after) const
{
    PictureTally tally(stop_after);
    if (index < 0 || index >= doc_->getNumPages())
        return 0;
    // A plain page without image objects shows no picture: no need to run it.
    const PdfPageSurvey& page = survey(index);
    if (page.plain && !page.images)
        return 0;
    // As the page is drawn for reading: its crop box, annotations shown.
    count_pdf_page_run();
    doc_->displayPage(&tally, index + 1, 72, 72, 0, false, true, false, &PictureTally::past_limit, &tally);
    return tally.pixels();
}

std::optional<PdfPageRun> PdfInterpreter::read_and_draw(int index, double dpi) const
{
    // The words are measured at 72 dpi; the drawing's bytes are the
    // library's pixels as they stand in this byte order only.
    if (index < 0 || index >= doc_->getNumPages() || dpi != 72.0 || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return std::nullopt;
    const PdfPageSurvey& surveyed = survey(index);
    ::Page* page = doc_->getPage(index + 1);
    if (!surveyed.plain || surveyed.shadings || !page)
        return std::nullopt;
    const PDFRectangle* crop = page->getCropBox();
    const PDFRectangle* media = page->getMediaBox();
    if (crop->x1 != media->x1 || crop->y1 != media->y1 || crop->x2 != media->x2 || crop->y2 != media->y2)
        return std::nullopt;
    // White paper, no smoothing of lines or glyphs, no hinting: the
    // library's drawing with the hints this reader sets.
    SplashColor paper = {255, 255, 255};
    DrawAndRead run(paper);
    run.setFontAntialias(false);
    run.setVectorAntialias(false);
    run.setFreeTypeHinting(false, false);
    run.startDoc(doc_.get());
    count_pdf_page_run();
    doc_->displayPageSlice(&run, index + 1, dpi, dpi, 0, false, true, false, -1, -1, -1, -1, nullptr, nullptr,
                           nullptr, nullptr, true);
    PdfPageRun out;
    out.image = run.take_image();
    const std::unique_ptr<TextWordList> words = run.text().makeWordList();
    for (int i = 0; words && i < words->getLength(); ++i) {
        const TextWord* word = words->get(i);
        const std::unique_ptr<GooString> text(word->getText());
        double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
        word->getBBox(&x_min, &y_min, &x_max, &y_max);
        out.words.append({QString::fromUtf8(text->c_str()), QRectF(x_min, y_min, x_max - x_min, y_max - y_min)});
    }
    return out;
}

} // namespace formats
