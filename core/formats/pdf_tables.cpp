#include "core/formats/pdf_tables.h"

#include <QHash>
#include <QMap>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

namespace formats {
namespace {

// Darker than this (0 black, 255 white) is ink: light grey rules (#CCCCCC)
// count, the paler shading of alternate rows does not.
constexpr int INK_BELOW = 216;
// A run this long (pixels) may be part of a line; glyph strokes are shorter.
constexpr int MIN_RUN = 10;
// A band of runs up to this thick is one line; a thicker one is a filled box.
constexpr int MAX_LINE_THICKNESS = 6;
// Points within which two lines are one, or a line reaches another.
constexpr double SNAP = 2.0;

struct Run {
    int across; // the row (or column) it lies in
    int from;
    int to; // inclusive
};

struct Band {
    int across_min, across_max, from, to;
};

int find_root(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Runs in neighbouring rows that overlap are one band.
QVector<Band> bands_of(const QVector<Run>& runs)
{
    std::vector<int> parent(size_t(runs.size()));
    std::iota(parent.begin(), parent.end(), 0);
    int prev_begin = 0, prev_end = 0; // the previous row's runs
    for (int i = 0; i < runs.size();) {
        int end = i;
        while (end < runs.size() && runs[end].across == runs[i].across)
            ++end;
        const bool adjacent = prev_end > prev_begin && runs[prev_begin].across + 1 == runs[i].across;
        if (adjacent) {
            for (int a = i; a < end; ++a)
                for (int b = prev_begin; b < prev_end; ++b)
                    if (runs[a].from <= runs[b].to && runs[b].from <= runs[a].to)
                        parent[size_t(find_root(parent, a))] = find_root(parent, b);
        }
        prev_begin = i;
        prev_end = end;
        i = end;
    }
    QHash<int, Band> by_root;
    for (int i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        const int root = find_root(parent, i);
        auto it = by_root.find(root);
        if (it == by_root.end()) {
            by_root.insert(root, {r.across, r.across, r.from, r.to});
        } else {
            it->across_min = std::min(it->across_min, r.across);
            it->across_max = std::max(it->across_max, r.across);
            it->from = std::min(it->from, r.from);
            it->to = std::max(it->to, r.to);
        }
    }
    return by_root.values().toVector();
}

// Lines of one direction: positions within SNAP share one position, and
// pieces that touch or overlap along it are joined.
QVector<RuleLine> merged(QVector<RuleLine> lines)
{
    std::sort(lines.begin(), lines.end(), [](const RuleLine& a, const RuleLine& b) { return a.at < b.at; });
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].at - lines[i - 1].at <= SNAP)
            lines[i].at = lines[i - 1].at;
    std::sort(lines.begin(), lines.end(), [](const RuleLine& a, const RuleLine& b) {
        return a.at != b.at ? a.at < b.at : a.from < b.from;
    });
    QVector<RuleLine> out;
    for (const RuleLine& l : lines) {
        if (!out.isEmpty() && out.last().at == l.at && l.from <= out.last().to + SNAP)
            out.last().to = std::max(out.last().to, l.to);
        else
            out.append(l);
    }
    return out;
}

// `lines` in order of their position: only those at `at` are looked at.
bool covers(const QVector<RuleLine>& lines, double at, double a, double b)
{
    const auto by_at = [](const RuleLine& l, double v) { return l.at < v; };
    for (auto l = std::lower_bound(lines.cbegin(), lines.cend(), at, by_at); l != lines.cend() && l->at == at; ++l)
        if (l->from - SNAP <= a && l->to + SNAP >= b)
            return true;
    return false;
}

QVector<RuleLine> by_position(QVector<RuleLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const RuleLine& a, const RuleLine& b) { return a.at < b.at; });
    return lines;
}

constexpr int GREY_SAMPLE = 40; // wider than any batch the grey conversion works in

// The pixel value as it stands in the page, many times over in a row, turned to grey.
QImage grey_sample_of(QRgb pixel)
{
    QImage sample(GREY_SAMPLE, 1, QImage::Format_RGB32);
    QRgb* px = reinterpret_cast<QRgb*>(sample.scanLine(0));
    std::fill(px, px + GREY_SAMPLE, pixel);
    return sample.convertToFormat(QImage::Format_Grayscale8);
}

// Which pixels are ink, as the page turned to grey (the image library's
// own conversion) and compared with INK_BELOW. A drawn page holds few
// colours, so each colour is turned to grey once and the answer kept; the
// conversion is checked to give one grey for a colour wherever it stands in
// a row, else every page is converted whole.
class InkMap {
public:
    explicit InkMap(const QImage& source)
    {
        if (source.format() == QImage::Format_RGB32 && per_pixel_conversion())
            rgb_ = source;
        else
            grey_ = source.format() == QImage::Format_Grayscale8 ? source : source.convertToFormat(QImage::Format_Grayscale8);
    }

    int width() const { return rgb_.isNull() ? grey_.width() : rgb_.width(); }
    int height() const { return rgb_.isNull() ? grey_.height() : rgb_.height(); }

    // 1 for ink, 0 for paper, one byte a pixel.
    void row(int y, uchar* out)
    {
        const int w = width();
        if (rgb_.isNull()) {
            const uchar* grey = grey_.constScanLine(y);
            int x = 0;
#if defined(__SSE2__)
            // Sixteen pixels a step: ink where the grey less the last ink grey saturates at zero.
            const __m128i last_ink = _mm_set1_epi8(char(INK_BELOW - 1));
            const __m128i one = _mm_set1_epi8(1);
            for (; x + 16 <= w; x += 16) {
                const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
                const __m128i ink = _mm_cmpeq_epi8(_mm_subs_epu8(g, last_ink), _mm_setzero_si128());
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(ink, one));
            }
#endif
            for (; x < w; ++x)
                out[x] = grey[x] < INK_BELOW;
            return;
        }
        const QRgb* px = reinterpret_cast<const QRgb*>(rgb_.constScanLine(y));
        if (!started_) {
            // The page's first colour is most likely its paper.
            started_ = true;
            paper_ = last_ = px[0];
            paper_ink_ = last_ink_ = ink_of(paper_);
        }
        // Paper first, sixteen pixels a step where the processor allows;
        // every other pixel is marked, then looked up.
        constexpr uchar OTHER = 2;
        int x = 0;
#if defined(__SSE2__)
        const __m128i paper = _mm_set1_epi32(int(paper_));
        const __m128i paper_ink = _mm_set1_epi8(char(paper_ink_));
        const __m128i other = _mm_set1_epi8(char(OTHER));
        for (; x + 16 <= w; x += 16) {
            const auto same = [&](int at) {
                return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x + at)), paper);
            };
            const __m128i is_paper = _mm_packs_epi16(_mm_packs_epi32(same(0), same(4)), _mm_packs_epi32(same(8), same(12)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_or_si128(_mm_and_si128(is_paper, paper_ink), _mm_andnot_si128(is_paper, other)));
        }
#endif
        for (; x < w; ++x)
            out[x] = px[x] == paper_ ? paper_ink_ : OTHER;
        for (uchar* at = out; (at = static_cast<uchar*>(std::memchr(at, OTHER, size_t(out + w - at)))); ++at) {
            const QRgb colour = px[at - out];
            if (colour != last_) {
                last_ = colour;
                last_ink_ = ink_of(colour);
            }
            *at = last_ink_;
        }
    }

private:

    // Whether the conversion turns each colour into one grey wherever it
    // stands and whatever stands beside it, tried on colours whose parts
    // differ, alone and mixed in one row.
    static bool per_pixel_conversion()
    {
        static const bool holds = [] {
            const QRgb colours[] = {qRgb(0, 0, 0),      qRgb(255, 255, 255), qRgb(204, 204, 204),
                                    qRgb(37, 141, 222), qRgb(250, 128, 3),   qRgb(215, 216, 217)};
            constexpr int count = int(std::size(colours));
            uchar alone[count];
            for (int i = 0; i < count; ++i) {
                const QImage grey = grey_sample_of(colours[i]);
                const uchar* g = grey.constScanLine(0);
                if (!std::all_of(g, g + GREY_SAMPLE, [&](uchar v) { return v == g[0]; }))
                    return false;
                alone[i] = g[0];
            }
            QImage mixed(GREY_SAMPLE, 1, QImage::Format_RGB32);
            QRgb* px = reinterpret_cast<QRgb*>(mixed.scanLine(0));
            for (int x = 0; x < GREY_SAMPLE; ++x)
                px[x] = colours[(x * 7 + x / 3) % count];
            const QImage grey = mixed.convertToFormat(QImage::Format_Grayscale8);
            for (int x = 0; x < GREY_SAMPLE; ++x)
                if (grey.constScanLine(0)[x] != alone[(x * 7 + x / 3) % count])
                    return false;
            return true;
        }();
        return holds;
    }

    uchar ink_of(QRgb colour)
    {
        const auto found = inks_.constFind(colour);
        if (found != inks_.constEnd())
            return *found;
        const uchar ink = page_grey(colour) < INK_BELOW;
        inks_.insert(colour, ink);
        return ink;
    }

    QImage rgb_, grey_;
    QHash<QRgb, uchar> inks_;
    bool started_ = false;
    QRgb paper_ = 0, last_ = 0;
    uchar paper_ink_ = 0, last_ink_ = 0;
};

} // namespace

uchar page_grey(QRgb colour) { return grey_sample_of(colour).constScanLine(0)[0]; }

namespace {

// The rules the runs of ink (MIN_RUN long or longer, rows in order of row
// then start) make.
PageRules rules_from_runs(const QVector<Run>& rows, QVector<Run> columns, double points_per_pixel);

// The runs of ink MIN_RUN long or longer along each row of the painted page
// (with `along_rows` false, down each column), in order of row (column),
// then start: what scanning its picture finds. The boxes cover the same
// rows (columns) between two of their edges, so each such band is worked
// out once; within it, each box shows where no box painted later covers it.
QVector<Run> painted_runs(const PaintedPage& page, bool along_rows)
{
    const int lines = along_rows ? page.height : page.width;
    struct Span {
        int from, to; // [from, to)
    };
    struct Placed {
        Span across, along;
        bool ink;
    };
    std::vector<Placed> boxes;
    std::vector<int> edges{0, lines};
    for (const PaintedBox& b : page.boxes) {
        const Span x{std::clamp(b.left, 0, page.width), std::clamp(b.right, 0, page.width)};
        const Span y{std::clamp(b.top, 0, page.height), std::clamp(b.bottom, 0, page.height)};
        if (x.from >= x.to || y.from >= y.to)
            continue;
        boxes.push_back({along_rows ? y : x, along_rows ? x : y, b.grey < INK_BELOW});
        edges.push_back(boxes.back().across.from);
        edges.push_back(boxes.back().across.to);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // The boxes over each band, in the order painted.
    const auto band_of = [&](int at) { return size_t(std::lower_bound(edges.begin(), edges.end(), at) - edges.begin()); };
    std::vector<size_t> starts(edges.size() + 1, 0);
    for (const Placed& b : boxes)
        for (size_t k = band_of(b.across.from), last = band_of(b.across.to); k < last; ++k)
            ++starts[k + 1];
    for (size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    std::vector<const Placed*> over(starts.back());
    {
        std::vector<size_t> filled(starts.begin(), starts.end() - 1);
        for (const Placed& b : boxes)
            for (size_t k = band_of(b.across.from), last = band_of(b.across.to); k < last; ++k)
                over[filled[k]++] = &b;
    }
    QVector<Run> out;
    std::vector<Span> covered, uncovered, ink, runs;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int first = edges[e], end = edges[e + 1];
        covered.clear();
        ink.clear();
        for (size_t k = starts[e + 1]; k-- > starts[e];) {
            const Placed* const b = over[k];
            // The parts of the box no later box covers, then the box taken
            // into what is covered.
            uncovered.clear();
            int at = b->along.from;
            auto c = std::lower_bound(covered.begin(), covered.end(), at, [](const Span& s, int v) { return s.to < v; });
            const auto first_touched = c;
            for (; c != covered.end() && c->from <= b->along.to; ++c) {
                if (c->from > at)
                    uncovered.push_back({at, c->from});
                at = std::max(at, c->to);
            }
            if (at < b->along.to)
                uncovered.push_back({at, b->along.to});
            if (b->ink)
                ink.insert(ink.end(), uncovered.begin(), uncovered.end());
            Span joined = b->along;
            if (first_touched != c) {
                joined.from = std::min(joined.from, first_touched->from);
                joined.to = std::max(joined.to, std::prev(c)->to);
            }
            *covered.insert(covered.erase(first_touched, c), joined) = joined;
        }
        std::sort(ink.begin(), ink.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
        runs.clear();
        for (const Span& s : ink) {
            if (!runs.empty() && runs.back().to == s.from)
                runs.back().to = s.to;
            else
                runs.push_back(s);
        }
        runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Span& r) { return r.to - r.from < MIN_RUN; }),
                   runs.end());
        for (int line = first; !runs.empty() && line < end; ++line)
            for (const Span& r : runs)
                out.append({line, r.from, r.to - 1});
    }
    return out;
}

} // namespace

PageRules find_rules(const PaintedPage& page, double points_per_pixel)
{
    return rules_from_runs(painted_runs(page, true), painted_runs(page, false), points_per_pixel);
}

QImage picture_of(const PaintedPage& page)
{
    QImage picture(page.width, page.height, QImage::Format_Grayscale8);
    picture.fill(page_grey(qRgb(255, 255, 255)));
    for (const PaintedBox& b : page.boxes) {
        const int left = std::clamp(b.left, 0, page.width), right = std::clamp(b.right, 0, page.width);
        for (int y = std::clamp(b.top, 0, page.height); y < std::clamp(b.bottom, 0, page.height); ++y)
            std::fill(picture.scanLine(y) + left, picture.scanLine(y) + std::max(left, right), b.grey);
    }
    return picture;
}

PageRules find_rules(const QImage& source, double points_per_pixel)
{
    InkMap ink(source);
    const int w = ink.width(), h = ink.height();
    QVector<Run> rows, columns;
    std::vector<int> column_start(size_t(w), -1);
    // The columns inside a vertical run, and those of the row below.
    std::vector<int> open_columns, still_open;
    std::vector<uchar> line(size_t(w) + 1, 0);
    for (int y = 0; y <= h; ++y) {
        if (y < h)
            ink.row(y, line.data());
        else
            std::fill(line.begin(), line.end(), uchar(0));
        still_open.clear();
        for (const int x : open_columns) {
            if (line[size_t(x)]) {
                still_open.push_back(x);
                continue;
            }
            int& cs = column_start[size_t(x)];
            if (y - cs >= MIN_RUN)
                columns.append({x, cs, y - 1});
            cs = -1;
        }
        // line[w] stays 0: every run ends by the right edge.
        for (int x = 0; x < w;) {
            const uchar* at = static_cast<const uchar*>(std::memchr(line.data() + x, 1, size_t(w - x)));
            if (!at)
                break;
            const int start = int(at - line.data());
            int end = start;
            while (line[size_t(end)])
                ++end;
            if (end - start >= MIN_RUN)
                rows.append({y, start, end - 1});
            for (int c = start; c < end; ++c) {
                int& cs = column_start[size_t(c)];
                if (cs < 0) {
                    cs = y;
                    still_open.push_back(c);
                }
            }
            x = end;
        }
        open_columns.swap(still_open);
    }
    return rules_from_runs(rows, std::move(columns), points_per_pixel);
}

namespace {

PageRules rules_from_runs(const QVector<Run>& rows, QVector<Run> columns, double points_per_pixel)
{
    std::sort(columns.begin(), columns.end(),
              [](const Run& a, const Run& b) { return a.across != b.across ? a.across < b.across : a.from < b.from; });

    const double k = points_per_pixel;
    QVector<RuleLine> horizontal, vertical;
    auto add_box = [&](double left, double top, double right, double bottom) {
        horizontal.append({top, left, right});
        horizontal.append({bottom, left, right});
        vertical.append({left, top, bottom});
        vertical.append({right, top, bottom});
    };
    // A thick band of long runs is a filled box; the runs down through it
    // (between the glyphs of light text on it) are no lines.
    QVector<Band> boxes;
    for (const Band& b : bands_of(rows)) {
        if (b.across_max - b.across_min + 1 <= MAX_LINE_THICKNESS) {
            horizontal.append({(b.across_min + b.across_max + 1) / 2.0 * k, b.from * k, (b.to + 1) * k});
        } else {
            boxes.append(b);
            add_box(b.from * k, b.across_min * k, (b.to + 1) * k, (b.across_max + 1) * k);
        }
    }
    columns.erase(std::remove_if(columns.begin(), columns.end(),
                                 [&](const Run& r) {
                                     return std::any_of(boxes.begin(), boxes.end(), [&](const Band& b) {
                                         return r.across >= b.from && r.across <= b.to && r.from >= b.across_min - 1
                                                && r.to <= b.across_max + 1;
                                     });
                                 }),
                  columns.end());
    for (const Band& b : bands_of(columns)) {
        if (b.across_max - b.across_min + 1 <= MAX_LINE_THICKNESS)
            vertical.append({(b.across_min + b.across_max + 1) / 2.0 * k, b.from * k, (b.to + 1) * k});
        else
            add_box(b.across_min * k, b.from * k, (b.across_max + 1) * k, (b.to + 1) * k);
    }
    // A column rule drawn over a dark box is lost in it: a rule that ends on
    // the box's edge is taken to run on through the box.
    vertical = merged(vertical);
    for (RuleLine& line : vertical) {
        for (const Band& b : boxes) {
            const double left = b.from * k, right = (b.to + 1) * k;
            const double top = b.across_min * k, bottom = (b.across_max + 1) * k;
            if (line.at <= left + SNAP || line.at >= right - SNAP)
                continue;
            if (std::abs(line.from - bottom) <= SNAP)
                line.from = std::min(line.from, top);
            if (std::abs(line.to - top) <= SNAP)
                line.to = std::max(line.to, bottom);
        }
    }
    return {merged(horizontal), merged(vertical)};
}

} // namespace

QVector<RuledTable> ruled_tables(const PageRules& page_rules)
{
    const PageRules rules{by_position(page_rules.horizontal), by_position(page_rules.vertical)};
    // Corners: where a horizontal and a vertical line meet or cross.
    std::set<std::pair<double, double>> corners; // (y, x)
    for (const RuleLine& hl : rules.horizontal)
        for (const RuleLine& vl : rules.vertical)
            if (vl.at >= hl.from - SNAP && vl.at <= hl.to + SNAP && hl.at >= vl.from - SNAP && hl.at <= vl.to + SNAP)
                corners.insert({hl.at, vl.at});

    // The smallest cell closed at each corner, as its top-left.
    QVector<QRectF> cells;
    const std::vector<std::pair<double, double>> points(corners.begin(), corners.end());
    for (size_t i = 0; i < points.size(); ++i) {
        const auto [y, x] = points[i];
        bool found = false;
        for (size_t j = i + 1; j < points.size() && !found; ++j) {
            const double y2 = points[j].first;
            if (points[j].second != x || !covers(rules.vertical, x, y, y2))
                continue;
            for (size_t r = i + 1; r < points.size() && points[r].first == y; ++r) {
                const double x2 = points[r].second;
                if (!covers(rules.horizontal, y, x, x2))
                    continue;
                if (corners.count({y2, x2}) && covers(rules.vertical, x2, y, y2) && covers(rules.horizontal, y2, x, x2)) {
                    cells.append(QRectF(QPointF(x, y), QPointF(x2, y2)));
                    found = true;
                    break;
                }
            }
        }
    }

    // Cells sharing a corner are one table.
    std::vector<int> parent(size_t(cells.size()));
    std::iota(parent.begin(), parent.end(), 0);
    QMap<std::pair<double, double>, int> owner;
    for (int i = 0; i < cells.size(); ++i) {
        const QRectF& c = cells[i];
        for (const QPointF& p : {c.topLeft(), c.topRight(), c.bottomLeft(), c.bottomRight()}) {
            const auto key = std::make_pair(p.y(), p.x());
            const auto it = owner.constFind(key);
            if (it == owner.constEnd())
                owner.insert(key, i);
            else
                parent[size_t(find_root(parent, i))] = find_root(parent, *it);
        }
    }
    QMap<int, QVector<QRectF>> groups;
    for (int i = 0; i < cells.size(); ++i)
        groups[find_root(parent, i)].append(cells[i]);

    QVector<std::pair<QRectF, RuledTable>> tables;
    for (const QVector<QRectF>& group : groups) {
        QVector<double> tops, lefts;
        QRectF bounds;
        for (const QRectF& c : group) {
            tops.append(c.top());
            lefts.append(c.left());
            bounds = bounds.united(c);
        }
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::sort(lefts.begin(), lefts.end());
        lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
        RuledTable table(tops.size(), QVector<QRectF>(lefts.size()));
        for (const QRectF& c : group) {
            const auto row = std::lower_bound(tops.begin(), tops.end(), c.top()) - tops.begin();
            const auto col = std::lower_bound(lefts.begin(), lefts.end(), c.left()) - lefts.begin();
            table[row][col] = c;
        }
        tables.append({bounds, table});
    }
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
        return a.first.top() != b.first.top() ? a.first.top() < b.first.top() : a.first.left() < b.first.left();
    });
    QVector<RuledTable> out;
    for (auto& t : tables)
        out.append(std::move(t.second));
    return out;
}

} // namespace formats
