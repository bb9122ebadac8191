#pragma once
// Ruled tables found from the lines drawn on a page: on the page rendered
// small (one pixel a point), or on the boxes of pixels its lines and fills
// would paint there, long runs of dark pixels become ruling lines (a filled
// dark box gives its four edges), lines meeting at corners close cells, and
// cells sharing a corner form one table.

#include <QImage>
#include <QRectF>
#include <QVector>

namespace formats {

struct RuleLine {
    double at = 0;   // y of a horizontal line, x of a vertical one, in points
    double from = 0; // its extent along the line
    double to = 0;
    friend bool operator==(const RuleLine&, const RuleLine&) = default;
};

struct PageRules {
    QVector<RuleLine> horizontal;
    QVector<RuleLine> vertical;
};

// `image` is the page at `points_per_pixel` (1 at 72 dpi).
PageRules find_rules(const QImage& image, double points_per_pixel);

// A box of paint in whole pixels, [left, right) by [top, bottom), in the
// grey page_grey turns its colour into.
struct PaintedBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    uchar grey = 0;
};

// The boxes of paint a page's lines and fills come to, in the order they
// are painted (the last on top), over white paper of `width` by `height`
// pixels.
struct PaintedPage {
    int width = 0, height = 0;
    QVector<PaintedBox> boxes;
};

// The rules find_rules finds in the picture of `page`, found from its boxes
// without painting them.
PageRules find_rules(const PaintedPage& page, double points_per_pixel);

// The page's boxes painted on its paper, one grey byte a pixel.
QImage picture_of(const PaintedPage& page);

// The grey (0 black, 255 white) the image library turns a colour of a drawn
// page into, as find_rules sees it: what tells ink from paper.
uchar page_grey(QRgb colour);

// Each table as rows of cell boxes in points, top to bottom, each row as
// wide as the table's columns; a null box where no cell starts at that
// column in that row (a cell spanning columns or rows). Tables in page order
// (top, then left).
using RuledTable = QVector<QVector<QRectF>>;
QVector<RuledTable> ruled_tables(const PageRules& rules);

} // namespace formats
