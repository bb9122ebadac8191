#include "core/formats/pdf_interpreter.h"

#include "core/formats/pdf_contents.h"
#include "core/formats/pdf_tables.h"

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

#include <zlib.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QRectF>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// The same for bytes already decoded.
bool free_of_inline_images(const QByteArray& bytes, int& prev)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, 'I', size_t(end - at)))); ++at)
        if ((at == begin ? prev : static_cast<unsigned char>(at[-1])) == 'B')
            return false;
    if (!bytes.isEmpty())
        prev = static_cast<unsigned char>(bytes.back());
    return true;
}

// The most of a page's decoded contents held in memory for its run; a page
// with more is run from its streams, decoded as it goes.
constexpr qint64 MAX_HELD_CONTENTS = qint64(64) * 1024 * 1024;

// Appends what `stream` decodes to, through the library's own filters; false
// once more than `room` bytes have come.
bool append_decoded(Stream* stream, QByteArray& out, qint64 room)
{
    stream->reset();
    char buf[65536];
    bool within = true;
    for (int got; within && (got = stream->doGetChars(int(sizeof buf), reinterpret_cast<unsigned char*>(buf))) > 0;) {
        within = out.size() + got <= room;
        if (within)
            out.append(buf, got);
    }
    stream->close();
    return within;
}

// Appends the stream decoded, when it is one FlateDecode over its bytes
// (nearly every page's contents), through zlib, which inflates several times
// faster than the library's own filter; false when it is not, or zlib does
// not take it to its end within `room`: the library's own reading then
// stands, whatever it makes of the stream.
bool append_inflated(Stream* stream, QByteArray& out, qint64 room)
{
    Stream* raw = stream->getNextStream();
    Dict* dict = stream->getDict();
    if (stream->getKind() != strFlate || !raw || raw != stream->getBaseStream() || !dict)
        return false;
    const Object filter = dict->lookup("Filter");
    const bool flate_alone = filter.isName("FlateDecode")
                             || (filter.isArray() && filter.arrayGetLength() == 1 && filter.arrayGet(0).isName("FlateDecode"));
    if (!flate_alone || !dict->lookup("DecodeParms").isNull() || !dict->lookup("DP").isNull())
        return false;
    const qsizetype start = out.size();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    raw->reset();
    unsigned char in[65536];
    char chunk[65536];
    int rc = Z_OK;
    bool read_all = false;
    while (rc == Z_OK) {
        if (z.avail_in == 0 && !read_all) {
            const int got = raw->doGetChars(int(sizeof in), in);
            read_all = got <= 0;
            z.next_in = in;
            z.avail_in = uInt(std::max(got, 0));
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = uInt(sizeof chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype made = qsizetype(sizeof chunk) - qsizetype(z.avail_out);
        if (out.size() + made > room)
            rc = Z_MEM_ERROR;
        else
            out.append(chunk, made);
        // No progress: more input is what it waits for, unless there is none.
        if (rc == Z_BUF_ERROR && !read_all)
            rc = Z_OK;
    }
    raw->close();
    inflateEnd(&z);
    if (rc == Z_STREAM_END)
        return true;
    out.truncate(start);
    return false;
}

// A page's contents decoded, each of its streams apart; false (nothing
// held) when the page has none, they are not all streams, or they come to
// more than MAX_HELD_CONTENTS.
bool decode_contents(::Page* page, std::vector<QByteArray>& held)
{
    held.clear();
    const Object contents = page->getContents();
    std::vector<Object> parts;
    if (contents.isStream()) {
        parts.push_back(contents.copy());
    } else if (contents.isArray()) {
        for (int i = 0; i < contents.arrayGetLength(); ++i)
            parts.push_back(contents.arrayGet(i));
    }
    if (parts.empty())
        return false;
    qint64 room = MAX_HELD_CONTENTS;
    for (const Object& part : parts) {
        if (!part.isStream()) {
            held.clear();
            return false;
        }
        QByteArray bytes;
        if (!append_inflated(part.getStream(), bytes, room)) {
            bytes.clear();
            if (!append_decoded(part.getStream(), bytes, room)) {
                held.clear();
                return false;
            }
        }
        room -= bytes.size();
        held.push_back(std::move(bytes));
    }
    return true;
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

// With `held`, the contents of a page that may be read with its rules are
// decoded once into it, for the survey and the run alike.
PdfPageSurvey survey_page(::Page* page, std::vector<QByteArray>* held)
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
    int prev = -1;
    if (held && !out.images && !out.shadings && decode_contents(page, *held)) {
        for (const QByteArray& part : *held)
            out.plain = out.plain && free_of_inline_images(part, prev);
        return out;
    }
    const Object contents = page->getContents();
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

// The words as the library's text list gathers them (this is the output it
// reads them with, run as it runs it) and, beside them, the lines and boxes
// the page paints, as the boxes of whole pixels they would paint on a grey
// picture of the page at 72 dpi, in the greys the library's drawing turns
// into. Glyphs are no rules and are left out. Anything such boxes would not
// show as the drawing shows it marks the run drawn apart: the caller then
// draws the page.
class ReadAndRule final : public TextOutputDev {
public:
    ReadAndRule() : TextOutputDev(nullptr, false, 0, false, false) {}

    // None when the page must be drawn to find its rules.
    std::optional<PaintedPage> take_painted()
    {
        if (apart_)
            return std::nullopt;
        return std::move(painted_);
    }

    void startPage(int number, GfxState* state, XRef* xref) override
    {
        TextOutputDev::startPage(number, state, xref);
        // Sized as the drawing sizes its page.
        painted_.width = int(state->getPageWidth() + 0.5);
        painted_.height = int(state->getPageHeight() + 0.5);
        painted_.boxes.clear();
        if (painted_.width <= 0 || painted_.height <= 0)
            apart_ = true;
    }
    void stroke(GfxState* state) override
    {
        TextOutputDev::stroke(state);
        if (!apart_)
            paint_stroke(state);
    }
    void fill(GfxState* state) override
    {
        TextOutputDev::fill(state);
        if (!apart_)
            paint_fill(state);
    }
    void eoFill(GfxState* state) override
    {
        TextOutputDev::eoFill(state);
        if (!apart_)
            paint_fill(state);
    }
    // The state keeps the clip's bounding box, which is the clip itself
    // only while every clip is one level box.
    void clip(GfxState* state) override { check_clip(state); }
    void eoClip(GfxState* state) override { check_clip(state); }
    void clipToStrokePath(GfxState*) override { apart_ = true; }
    // Text drawn in a clipping mode clips what follows to its glyphs.
    void updateRender(GfxState* state) override
    {
        if (state->getRender() & 4)
            apart_ = true;
    }
    // The survey leaves no picture on the pages read this way; one that
    // comes all the same is passed over as the text list passes it over.
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                       bool inline_image) override
    {
        apart_ = true;
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inline_image);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colors,
                   bool interpolate, const int* mask_colors, bool inline_image) override
    {
        apart_ = true;
        OutputDev::drawImage(state, ref, str, width, height, colors, interpolate, mask_colors, inline_image);
    }

private:
    struct Point {
        double x, y;
    };

    // Paint the drawing lays on the page as it is: opaque, not blended, not
    // passed through a transfer function.
    static bool plain_paint(GfxState* state, double opacity)
    {
        Function** transfer = state->getTransfer();
        return opacity == 1.0 && state->getBlendMode() == gfxBlendNormal
               && !(transfer && (transfer[0] || transfer[1] || transfer[2] || transfer[3]));
    }

    // The grey of a colour as the library would draw it, the last one kept.
    uchar grey_of(const GfxRGB& c)
    {
        const QRgb colour = qRgb(colToByte(c.r), colToByte(c.g), colToByte(c.b));
        if (!grey_known_ || colour != last_colour_) {
            last_colour_ = colour;
            last_grey_ = page_grey(colour);
            grey_known_ = true;
        }
        return last_grey_;
    }

    // The subpath's points on the page; false when it holds a curve.
    static bool page_points(GfxState* state, const GfxSubpath* sub, std::vector<Point>& out)
    {
        out.clear();
        for (int i = 0; i < sub->getNumPoints(); ++i) {
            if (sub->getCurve(i))
                return false;
            Point p{};
            state->transform(sub->getX(i), sub->getY(i), &p.x, &p.y);
            out.push_back(p);
        }
        return true;
    }

    static bool level(const Point& a, const Point& b) { return std::abs(a.y - b.y) < 1e-6; }
    static bool upright(const Point& a, const Point& b) { return std::abs(a.x - b.x) < 1e-6; }

    // The box a closed run of points outlines, when it is one level box.
    static std::optional<QRectF> box_of(std::vector<Point> p)
    {
        p.erase(std::unique(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
                p.end());
        if (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y)
            p.pop_back();
        if (p.size() != 4)
            return std::nullopt;
        for (size_t i = 0; i < 4; ++i) {
            const Point& a = p[i];
            const Point& b = p[(i + 1) % 4];
            const Point& c = p[(i + 2) % 4];
            if (!((level(a, b) && upright(b, c)) || (upright(a, b) && level(b, c))))
                return std::nullopt;
        }
        const QRectF box = QRectF(QPointF(p[0].x, p[0].y), QPointF(p[2].x, p[2].y)).normalized();
        if (!(box.width() > 0 && box.height() > 0))
            return std::nullopt;
        return box;
    }

    // A box of paint on the picture, within the clip, as whole pixels:
    // its edges at the nearest pixel edges, and a pixel at least across.
    void paint(double x0, double y0, double x1, double y1, uchar grey, GfxState* state)
    {
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        state->getClipBBox(&cx0, &cy0, &cx1, &cy1);
        x0 = std::max(x0, cx0);
        y0 = std::max(y0, cy0);
        x1 = std::min(x1, cx1);
        y1 = std::min(y1, cy1);
        if (!(x0 <= x1 && y0 <= y1))
            return;
        const auto span = [](double from, double to, int limit) {
            int a = int(std::lround(from)), b = int(std::lround(to));
            if (b <= a) {
                a = int(std::floor((from + to) / 2));
                b = a + 1;
            }
            return std::pair{std::clamp(a, 0, limit), std::clamp(b, 0, limit)};
        };
        const auto [left, right] = span(x0, x1, painted_.width);
        const auto [top, bottom] = span(y0, y1, painted_.height);
        if (left < right && top < bottom)
            painted_.boxes.append({left, top, right, bottom, grey});
    }

    void paint_stroke(GfxState* state)
    {
        double dash_start = 0;
        if (!plain_paint(state, state->getStrokeOpacity()) || !state->getLineDash(&dash_start).empty()) {
            apart_ = true;
            return;
        }
        // Lines stay level or upright only under a matrix that keeps them so.
        const double* m = state->getCTM();
        const bool kept = (m[1] == 0 && m[2] == 0) || (m[0] == 0 && m[3] == 0);
        if (!kept) {
            apart_ = true;
            return;
        }
        const double width = state->getLineWidth();
        const double across_level = width * (std::abs(m[1]) + std::abs(m[3]));
        const double across_upright = width * (std::abs(m[0]) + std::abs(m[2]));
        const bool capped = state->getLineCap() != 0;
        GfxRGB rgb{};
        state->getStrokeRGB(&rgb);
        const uchar colour = grey_of(rgb);
        const GfxPath* path = state->getPath();
        for (int s = 0; s < path->getNumSubpaths(); ++s) {
            const GfxSubpath* sub = path->getSubpath(s);
            if (!page_points(state, sub, points_)) {
                apart_ = true;
                return;
            }
            const bool closed = sub->isClosed();
            bool drawn = false;
            for (size_t i = 0; i + 1 < points_.size(); ++i) {
                const Point& a = points_[i];
                const Point& b = points_[i + 1];
                if (level(a, b) && upright(a, b))
                    continue;
                // The pen reaches past a joint, and past an end with a cap.
                const double reach_a = (i > 0 || closed || capped) ? 1.0 : 0.0;
                const double reach_b = (i + 2 < points_.size() || closed || capped) ? 1.0 : 0.0;
                if (level(a, b)) {
                    const double half = across_level / 2;
                    const bool forward = a.x <= b.x;
                    const double from = forward ? a.x - reach_a * half : b.x - reach_b * half;
                    const double to = forward ? b.x + reach_b * half : a.x + reach_a * half;
                    paint(from, a.y - half, to, a.y + half, colour, state);
                } else if (upright(a, b)) {
                    const double half = across_upright / 2;
                    const bool forward = a.y <= b.y;
                    const double from = forward ? a.y - reach_a * half : b.y - reach_b * half;
                    const double to = forward ? b.y + reach_b * half : a.y + reach_a * half;
                    paint(a.x - half, from, a.x + half, to, colour, state);
                } else {
                    apart_ = true;
                    return;
                }
                drawn = true;
            }
            // A subpath that goes nowhere is a dot where the line has caps.
            if (!drawn && capped && !points_.empty()) {
                const Point& p = points_.front();
                paint(p.x - across_upright / 2, p.y - across_level / 2, p.x + across_upright / 2, p.y + across_level / 2,
                      colour, state);
            }
        }
    }

    void paint_fill(GfxState* state)
    {
        if (!plain_paint(state, state->getFillOpacity())) {
            apart_ = true;
            return;
        }
        boxes_.clear();
        const GfxPath* path = state->getPath();
        for (int s = 0; s < path->getNumSubpaths(); ++s) {
            const GfxSubpath* sub = path->getSubpath(s);
            if (sub->getNumPoints() < 2)
                continue; // a point alone fills nothing
            std::optional<QRectF> box;
            if (page_points(state, sub, points_))
                box = box_of(points_);
            if (!box) {
                apart_ = true;
                return;
            }
            boxes_.push_back(*box);
        }
        // Boxes that overlap would fill by the fill rule.
        constexpr size_t MANY_BOXES = 256;
        if (boxes_.size() > MANY_BOXES) {
            apart_ = true;
            return;
        }
        for (size_t i = 0; i < boxes_.size(); ++i)
            for (size_t j = i + 1; j < boxes_.size(); ++j) {
                const QRectF both = boxes_[i].intersected(boxes_[j]);
                if (both.width() > 0 && both.height() > 0) {
                    apart_ = true;
                    return;
                }
            }
        GfxRGB rgb{};
        state->getFillRGB(&rgb);
        const uchar colour = grey_of(rgb);
        for (const QRectF& b : boxes_)
            paint(b.left(), b.top(), b.right(), b.bottom(), colour, state);
    }

    void check_clip(GfxState* state)
    {
        const GfxPath* path = state->getPath();
        if (path->getNumSubpaths() != 1 || !page_points(state, path->getSubpath(0), points_) || !box_of(points_))
            apart_ = true;
    }

    PaintedPage painted_;
    bool apart_ = false;
    bool grey_known_ = false;
    QRgb last_colour_ = 0;
    uchar last_grey_ = 0;
    std::vector<Point> points_;
    std::vector<QRectF> boxes_;
};

// Whether the named graphics state of `resources` sets only what no
// operator but one naming a graphics state sets: a repeat of it then
// changes nothing while no other graphics state is named between.
bool sets_only_its_own(Dict* resources, QByteArrayView name)
{
    const Object states = resources ? resources->lookup("ExtGState") : Object();
    if (!states.isDict())
        return false;
    const Object state = states.dictLookup(std::string(name.data(), size_t(name.size())).c_str());
    if (!state.isDict())
        return false;
    static constexpr const char* OWN[] = {"Type", "CA", "ca", "SA", "SM", "AIS", "BM", "OP", "op", "OPM", "TK", "SMask"};
    for (int i = 0; i < state.dictGetLength(); ++i) {
        const char* key = state.getDict()->getKey(i);
        if (std::none_of(std::begin(OWN), std::end(OWN), [&](const char* own) { return std::strcmp(key, own) == 0; }))
            return false;
    }
    const Object mask = state.dictLookup("SMask");
    return mask.isNull() || mask.isName("None");
}

// The words a text output gathered, as Poppler::Page::textList lists them.
QVector<PdfWord> words_of(TextOutputDev& text)
{
    QVector<PdfWord> out;
    const std::unique_ptr<TextWordList> words = text.makeWordList();
    for (int i = 0; words && i < words->getLength(); ++i) {
        const TextWord* word = words->get(i);
        const std::unique_ptr<GooString> content(word->getText());
        double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
        word->getBBox(&x_min, &y_min, &x_max, &y_max);
        out.append({QString::fromUtf8(content->c_str()), QRectF(x_min, y_min, x_max - x_min, y_max - y_min)});
    }
    return out;
}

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
    if (!found) {
        held_contents_.clear();
        found = survey_page(doc_->getPage(index + 1), &held_contents_);
        held_page_ = held_contents_.empty() ? -1 : index;
    }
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
    out.words = words_of(run.text());
    return out;
}

std::optional<PdfPageRun> PdfInterpreter::read_with_rules(int index) const
{
    if (index < 0 || index >= doc_->getNumPages())
        return std::nullopt;
    const PdfPageSurvey& surveyed = survey(index);
    ::Page* page = doc_->getPage(index + 1);
    if (!surveyed.plain || surveyed.shadings || surveyed.images || !page)
        return std::nullopt;
    const PDFRectangle* crop = page->getCropBox();
    const PDFRectangle* media = page->getMediaBox();
    if (crop->x1 != media->x1 || crop->y1 != media->y1 || crop->x2 != media->x2 || crop->y2 != media->y2)
        return std::nullopt;
    // The contents the survey decoded, else decoded now: the run reads them
    // from memory instead of inflating them again as it goes.
    std::vector<QByteArray> contents;
    if (held_page_ == index)
        contents.swap(held_contents_);
    else
        decode_contents(page, contents);
    held_page_ = -1;
    held_contents_.clear();
    // Settings that repeat the one in force are not run again.
    Dict* resources = page->getResourceDict();
    QByteArray last_state;
    bool last_plain = false;
    drop_repeated_settings(contents, [&](QByteArrayView name) {
        if (name != last_state) {
            last_state = name.toByteArray();
            last_plain = sets_only_its_own(resources, name);
        }
        return last_plain;
    });
    ReadAndRule run;
    count_pdf_page_run();
    if (contents.empty()) {
        doc_->displayPageSlice(&run, index + 1, 72, 72, 0, false, true, false, -1, -1, -1, -1, nullptr, nullptr,
                               nullptr, nullptr, true);
    } else {
        // What the library's display of the page does (a plain page has no
        // annotations), over the same bytes.
        Object streams(new Array(doc_->getXRef()));
        for (const QByteArray& part : contents)
            streams.arrayAdd(Object(static_cast<Stream*>(
                new MemStream(part.constData(), 0, part.size(), Object(new Dict(doc_->getXRef()))))));
        const std::unique_ptr<Gfx> gfx(
            page->createGfx(&run, 72, 72, 0, false, true, -1, -1, -1, -1, false, nullptr, nullptr, doc_->getXRef()));
        gfx->saveState();
        gfx->display(&streams);
        gfx->restoreState();
    }
    PdfPageRun out;
    out.painted = run.take_painted();
    out.words = words_of(run);
    return out;
}

} // namespace formats
