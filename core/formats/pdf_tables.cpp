#include "core/formats/pdf_tables.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>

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

bool covers(const QVector<RuleLine>& lines, double at, double a, double b)
{
    for (const RuleLine& l : lines)
        if (l.at == at && l.from - SNAP <= a && l.to + SNAP >= b)
            return true;
    return false;
}

} // namespace

PageRules find_rules(const QImage& source, double points_per_pixel)
{
    const QImage image = source.format() == QImage::Format_Grayscale8 ? source
                                                                      : source.convertToFormat(QImage::Format_Grayscale8);
    const int w = image.width(), h = image.height();
    QVector<Run> rows, columns;
    std::vector<int> column_start(size_t(w), -1);
    for (int y = 0; y <= h; ++y) {
        const uchar* line = y < h ? image.constScanLine(y) : nullptr;
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            const bool ink = line && x < w && line[x] < INK_BELOW;
            if (ink && start < 0)
                start = x;
            if (!ink && start >= 0) {
                if (x - start >= MIN_RUN)
                    rows.append({y, start, x - 1});
                start = -1;
            }
            if (x < w) {
                int& cs = column_start[size_t(x)];
                if (ink && cs < 0)
                    cs = y;
                if (!ink && cs >= 0) {
                    if (y - cs >= MIN_RUN)
                        columns.append({x, cs, y - 1});
                    cs = -1;
                }
            }
        }
    }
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

QVector<RuledTable> ruled_tables(const PageRules& rules)
{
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
