// PDF pages drawn here with QPdfWriter and read back: words, lines, ruled
// tables, page pictures, the caps, and the one lock every call holds.

#include "core/formats/pdf_reader.h"
#include "core/formats/pdf_tables.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>

namespace {

// Both phrases come back in the refusals checked below: "a test" ends "too large for a test." and
// "a PDF" stands in "can't be read as a PDF". Changing either one means changing those expected
// sentences.
const formats::ReadFor READ_FOR{QStringLiteral("a test"), QStringLiteral("a PDF")};

using pdf_fixture::PdfPage;
using pdf_fixture::RuledGrid;
using pdf_fixture::statement_grid;

} // namespace

class PdfReaderTest : public TempEnvTest {
protected:
    // The default size is an A4 page in points. The height of 842 matters elsewhere too: the
    // hand-written tables turn a distance from the page's top into a PDF height by subtracting it
    // from 842.
    QString write(const QString& name, const QVector<PdfPage>& pages, const QSizeF& points = QSizeF(595, 842)) const
    {
        const QString path = env.path(name);
        pdf_fixture::write(path, pages, points);
        return path;
    }
};

TEST_F(PdfReaderTest, LinesInReadingOrderAndRuledTablesAsRowsOfCells)
{
    RuledGrid joined; // a cell spanning two columns, and a dark header box
    joined.at = {40, 400};
    joined.dark_header = true;
    // The "<<" cell joins the one to its left, so "Total" spans the first two columns. It is read
    // back as an empty cell, which keeps three cells in the row.
    joined.rows = {{"Code", "Item", "Qty"}, {"A1", "Widget", "3"}, {"Total", "<<", "7"}};
    const QString path = write(QStringLiteral("statement.pdf"),
                               {PdfPage{{"Statement of account", "Account 0012 3456"}, {statement_grid(), joined}},
                                PdfPage{}});
    const formats::PdfDocument pdf(path, READ_FOR);
    ASSERT_EQ(pdf.page_count(), 2);

    const formats::PdfPageText first = pdf.read_page(0);
    const QStringList lines = first.text.split(u'\n');
    // The lines are indexed below, so a short page has to end the test here instead of reading
    // past the list's end.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Statement of account"));
    EXPECT_EQ(lines[1], QStringLiteral("Account 0012 3456"));
    EXPECT_EQ(lines[2], QStringLiteral("Date Narration Amount"));
    // The three cells of a table row share a height on the page, so in the plain text they come
    // out as one line joined by spaces.
    EXPECT_EQ(lines[3], QStringLiteral("01-04-2024 Opening balance 1,000.00"));

    ASSERT_EQ(first.tables.size(), 2);
    const formats::TextTable expected = {{"Date", "Narration", "Amount"},
                                         {"01-04-2024", "Opening balance", "1,000.00"},
                                         {"02-04-2024", "Rent for April", "25,000.00"}};
    EXPECT_EQ(first.tables[0], expected);
    const formats::TextTable spanned = {{"Code", "Item", "Qty"}, {"A1", "Widget", "3"}, {"Total", "", "7"}};
    EXPECT_EQ(first.tables[1], spanned);

    // Word boxes are in points from the top left: "Narration" sits in its cell.
    const auto it = std::find_if(first.words.begin(), first.words.end(),
                                 [](const formats::PdfWord& w) { return w.text == QLatin1String("Narration"); });
    // This must stop the test when the word isn't found, since the next line reads through the
    // iterator.
    ASSERT_NE(it, first.words.end());
    // The rectangle runs from x 140 to 340 and y 200 to 218. Testing the word's centre and not its
    // whole box leaves room for small differences in how the font's height is measured. A box
    // counted from the page's foot would fall far outside it.
    EXPECT_TRUE(QRectF(140, 200, 200, 18).contains(it->box.center())) << it->box.x() << "," << it->box.y();

    // The second page was written with nothing on it. Reading it must give empty results and not
    // an error.
    const formats::PdfPageText blank = pdf.read_page(1);
    EXPECT_TRUE(blank.text.isEmpty());
    EXPECT_TRUE(blank.words.isEmpty());
    EXPECT_TRUE(blank.tables.isEmpty());
}

namespace {

// A statement's table of three columns and three rows written by hand, its
// rules drawn by `rules` (PDF operators, the page's origin at its foot), its
// header's text in `header_colour`.
QByteArray table_drawn_by(const QByteArray& rules, const QByteArray& header_colour = "0 g")
{
    const QByteArray rows[3][3] = {{"Date", "Narration", "Amount"},
                                   {"01-04-2024", "Opening balance", "1,000.00"},
                                   {"02-04-2024", "Rent for April", "25,000.00"}};
    // These are the left edges of the columns and must agree with the vertical rules in
    // grid_rules, or the words fall in other cells.
    const int xs[] = {40, 140, 300};
    QByteArray c = rules + "\n";
    // Text starts 3 points right of its column's rule, on a baseline 13 points below the row's
    // top. Row 0 lies between 742 and 724 with its baseline at 729; row 2 lies between 706 and 688
    // with its baseline at 693. The q and Q around each cell keep the header's colour from running
    // on into the next one. The font name /F1 has to be in the resources the caller gives the
    // page.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            c += "q " + (r == 0 ? header_colour : QByteArray("0 g")) + " BT /F1 9 Tf " + QByteArray::number(xs[col] + 3)
                 + " " + QByteArray::number(842 - 100 - 18 * r - 13) + " Td (" + rows[r][col] + ") Tj ET Q\n";
    return c;
}

// The grid's rules as `each(x0, y0, x1, y1)` gives each line's operators.
QByteArray grid_rules(const std::function<QByteArray(int, int, int, int)>& each)
{
    // Three rows need four rules, at heights 742, 724, 706 and 688.
    QByteArray c;
    for (int r = 0; r <= 3; ++r)
        c += each(40, 842 - 100 - 18 * r, 400, 842 - 100 - 18 * r);
    // Vertical rules are passed from the top down, 742 to 688, so y0 is the larger height. A
    // drawer that needs a positive height takes y0 - y1, here 54.
    for (const int x : {40, 140, 300, 400})
        c += each(x, 842 - 100, x, 842 - 154);
    return c;
}

// Taking a double lets one helper write whole coordinates and those moved by 0.3, such as 741.7.
QByteArray number_text(double v) { return QByteArray::number(v); }

} // namespace

// However a generator draws a table's rules, the table is found and read
// the same: lines stroked, thin boxes filled, both over each other, each
// cell stroked as a box, rules in grey, a dark header with light text.
TEST_F(PdfReaderTest, RulesDrawnAnyWayAGeneratorDrawsThemMakeTheSameTable)
{
    // The declared return type makes the result a QByteArray of its own, even where Qt's + is set
    // to return an expression that refers to its operands.
    const auto stroked = [](int x0, int y0, int x1, int y1) -> QByteArray {
        return number_text(x0) + " " + number_text(y0) + " m " + number_text(x1) + " " + number_text(y1) + " l S\n";
    };
    // Each rule becomes a box 0.6 points thick, centred on the line. The rule at height 742 is
    // filled from 741.7 to 742.3, and the one at x 40 from 39.7 to 40.3, starting at its lower
    // end.
    const auto filled = [](int x0, int y0, int x1, int y1) -> QByteArray {
        if (y0 == y1)
            return number_text(x0) + " " + number_text(y0 - 0.3) + " " + number_text(x1 - x0) + " 0.6 re f\n";
        return number_text(x0 - 0.3) + " " + number_text(y1) + " 0.6 " + number_text(y0 - y1) + " re f\n";
    };
    // Nine boxes are stroked, one for each cell. Neighbours share an edge, so every inner rule is
    // painted twice and must still count as one. The first box has its foot at 842 - 100 - 18 =
    // 724 and reaches up to 742.
    QByteArray cells;
    for (int r = 0; r < 3; ++r)
        for (const auto& [x, w] : {std::pair{40, 100}, std::pair{140, 160}, std::pair{300, 100}})
            cells += number_text(x) + " " + number_text(842 - 100 - 18 * (r + 1)) + " " + number_text(w) + " 18 re S\n";
    // In the last case the box from 724 up to 742 covers just the header row, and "1 g" paints the
    // header's words white on it. It comes before the rules, so they are stroked over it. The grey
    // of 0.8 is 204 of 255, the same 0xCC that the next test draws.
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"lines stroked", table_drawn_by("0 G 0.8 w " + grid_rules(stroked))},
        {"thin boxes filled", table_drawn_by("0 g " + grid_rules(filled))},
        {"filled boxes under stroked lines", table_drawn_by("0 g " + grid_rules(filled) + "0 G 0.5 w " + grid_rules(stroked))},
        {"each cell stroked as a box", table_drawn_by("0 G 0.6 w " + cells)},
        {"grey lines stroked", table_drawn_by("0.8 G 1 w " + grid_rules(stroked))},
        {"a dark header box, its text light",
         table_drawn_by("0 g 40 724 360 18 re f 0 G 0.8 w " + grid_rules(stroked), "1 g")},
    };
    const formats::TextTable expected = {{"Date", "Narration", "Amount"},
                                         {"01-04-2024", "Opening balance", "1,000.00"},
                                         {"02-04-2024", "Rent for April", "25,000.00"}};
    for (const auto& c : cases) {
        // Each turn writes table.pdf anew. The document opened on it ends with the turn, so none
        // is left open on the file when the next one is written.
        const QString path = env.write_file(QStringLiteral("table.pdf"), pdf_fixture::handmade(pdf_fixture::HELVETICA, c.contents, {}));
        const formats::PdfDocument pdf(path, READ_FOR);
        const formats::PdfPageText page = pdf.read_page(0);
        // The name of the case is printed because the loop hides which drawing failed. A wrong
        // count ends the test, as the first table is read next.
        ASSERT_EQ(page.tables.size(), 1) << c.name;
        EXPECT_EQ(page.tables[0], expected) << c.name;
    }
}

TEST_F(PdfReaderTest, GreyRulesMakeTablesAndPaleShadingDoesNot)
{
    // The number beside each colour is how many tables it should make. The line between rule and
    // shading therefore lies somewhere between 0xCC and 0xE6.
    const std::pair<QColor, int> cases[] = {{QColor(0x99, 0x99, 0x99), 1}, {QColor(0xCC, 0xCC, 0xCC), 1},
                                            {QColor(0xE6, 0xE6, 0xE6), 0}};
    for (const auto& [colour, tables] : cases) {
        RuledGrid grid = statement_grid();
        grid.rules = colour;
        const QString path = write(QStringLiteral("grey.pdf"), {PdfPage{{}, {grid}}});
        // The document is a temporary that closes at the end of this statement, so the page it
        // gave has to stand without it.
        const formats::PdfPageText page = formats::PdfDocument(path, READ_FOR).read_page(0);
        ASSERT_EQ(page.tables.size(), tables) << colour.name().toStdString();
        if (tables) {
            EXPECT_EQ(page.tables[0], formats::TextTable(statement_grid().rows)) << colour.name().toStdString();
        }
    }
}

// Ink is told from paper by the page's grey, as the image library turns
// each colour to grey: a drawn page and its grey picture give one set of
// rules, for colours on either side of the line between them.
TEST_F(PdfReaderTest, RulesOfADrawnPageAreThoseOfItsGreyPicture)
{
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    // The first three greys are one step apart, where a small difference in rounding would show.
    // The tinted colours test how red, green and blue are weighed together, which equal channels
    // can't.
    const QColor colours[] = {QColor(0xD6, 0xD6, 0xD6), QColor(0xD8, 0xD8, 0xD8), QColor(0xD7, 0xD7, 0xD7),
                              QColor(0xFF, 0xC0, 0xC0), QColor(0x30, 0x60, 0xF0), QColor(0xE0, 0xD0, 0xC0),
                              QColor(0xC8, 0xE8, 0xD8), Qt::black};
    // Horizontal lines fall at y 5, 25 and so on to 145, and vertical ones, two pixels wide, at x
    // 25 to 165. Each colour is painted over those before it, so pale lines cut dark ones where
    // they cross.
    int at = 5;
    for (const QColor& c : colours) {
        p.fillRect(QRect(10, at, 280, 1), c);
        p.fillRect(QRect(at + 20, 0, 2, 190), c);
        at += 20;
    }
    // A solid dark block with white words in it gives the search rows of ink broken by light
    // glyphs, as a dark table header does.
    p.fillRect(QRect(200, 120, 60, 30), QColor(0x40, 0x40, 0x40));
    p.setPen(Qt::white);
    p.drawText(QRect(200, 120, 60, 30), Qt::AlignCenter, QStringLiteral("Total"));
    // Painting ends before the image is read or converted, so that both searches see the finished
    // pixels.
    p.end();
    // The sizes are compared first because std::equal is given no end for the second list and
    // would run past it if that list were shorter.
    const auto same = [](const QVector<formats::RuleLine>& a, const QVector<formats::RuleLine>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                   return x.at == y.at && x.from == y.from && x.to == y.to;
               });
    };
    const formats::PageRules drawn = formats::find_rules(page, 1.0);
    const formats::PageRules grey = formats::find_rules(page.convertToFormat(QImage::Format_Grayscale8), 1.0);
    EXPECT_TRUE(same(drawn.horizontal, grey.horizontal));
    EXPECT_TRUE(same(drawn.vertical, grey.vertical));
    // Two empty lists are the same too, so the comparison above proves something only if a fair
    // number of rules was found.
    EXPECT_GE(drawn.horizontal.size(), 4);
    EXPECT_GE(drawn.vertical.size(), 4);
}

// Rules found from the boxes a page's lines and fills paint are those of
// the boxes painted, to the pixel, however a generator draws them: hairline
// and thicker strokes, thin filled boxes, both over each other, a dark
// header with rules running on through it, paper over a line, light paint
// over dark, lines of touching pieces, boxes past the page's edges.
TEST_F(PdfReaderTest, RulesFromPaintedBoxesAreThoseOfTheBoxesPainted)
{
    using formats::PaintedBox;
    // The greys come from page_grey, the library's own turning of colour to grey, so the boxes
    // fall on the same side of the line between ink and paper as drawn pixels do.
    const uchar ink = formats::page_grey(qRgb(0, 0, 0)), grey = formats::page_grey(qRgb(0xCC, 0xCC, 0xCC));
    const uchar pale = formats::page_grey(qRgb(0xE6, 0xE6, 0xE6)), paper = formats::page_grey(qRgb(255, 255, 255));
    // A grid of `rows` by three cells, each rule painted by `rule`.
    const auto grid = [](int rows, const std::function<void(QVector<PaintedBox>&, int, int, int, int)>& rule) {
        // Horizontal rules run the full width from x 20 to 575, while vertical ones are added a
        // row at a time, 16 pixels each, and have to be joined into long lines. The largest grid
        // used, 46 rows, ends at y 786, still on the page of 842.
        QVector<PaintedBox> boxes;
        const int xs[] = {20, 80, 300, 575};
        for (int r = 0; r <= rows; ++r)
            rule(boxes, xs[0], 50 + 16 * r, xs[3], 50 + 16 * r);
        for (int r = 0; r < rows; ++r)
            for (const int x : xs)
                rule(boxes, x, 50 + 16 * r, x, 66 + 16 * r);
        return boxes;
    };
    // The two parts add up to the width for odd and even numbers: width 1 gives 0 and 1, width 3
    // gives 1 and 2, which paints y0 - 1 to y0 + 1. A box's right and lower edges lie just past
    // its last pixel. The inner lambda copies what it uses because it outlives this call and its
    // parameter.
    const auto stroke = [&](int width) {
        return [=](QVector<PaintedBox>& b, int x0, int y0, int x1, int y1) {
            const int lo = width / 2, hi = width - width / 2;
            b.append(y0 == y1 ? PaintedBox{x0 - lo, y0 - lo, x1 + hi, y0 + hi, ink}
                              : PaintedBox{x0 - lo, y0 - lo, x0 + hi, y1 + hi, ink});
        };
    };
    // These boxes stop exactly at x1 and y1, with no overlap past the crossing. The single pixel
    // at the grid's lower right corner is therefore left bare, and the rules meeting there only
    // touch at a corner.
    const auto filled = [&](QVector<PaintedBox>& b, int x0, int y0, int x1, int y1) {
        b.append(y0 == y1 ? PaintedBox{x0, y0, x1, y0 + 1, grey} : PaintedBox{x0, y0, x0 + 1, y1, grey});
    };
    // The order matters, since later boxes paint over earlier ones. The grey pixel at y0
    // disappears under a black stroke covering y0 - 1 and y0, so one rule should be found where
    // two boxes were painted.
    const auto both = [&](QVector<PaintedBox>& b, int x0, int y0, int x1, int y1) {
        filled(b, x0, y0, x1, y1);
        stroke(2)(b, x0, y0, x1, y1);
    };
    // Pieces are 7 pixels wide or 5 tall and the last is cut to fit. From 20 to 575 that leaves a
    // last piece of 2 pixels, from 573; a vertical of 16 pixels ends in a piece of 1. They touch
    // without overlapping, so a search that wants a gap or an overlap between lines would break
    // them up.
    const auto pieces = [&](QVector<PaintedBox>& b, int x0, int y0, int x1, int y1) {
        if (y0 == y1) {
            for (int x = x0; x < x1; x += 7)
                b.append({x, y0, std::min(x + 7, x1), y0 + 1, ink});
        } else {
            for (int y = y0; y < y1; y += 5)
                b.append({x0, y, x0 + 1, std::min(y + 5, y1), ink});
        }
    };
    QVector<PaintedBox> header = grid(4, stroke(1));
    // The header goes to the front of the list to lie under the rules, and fills the first row
    // exactly, y 50 to 66. The paper box goes to the end so that it is painted over both.
    header.prepend({20, 50, 575, 66, ink});
    header.append({100, 54, 160, 62, paper}); // white text on the header
    QVector<PaintedBox> covered = grid(3, stroke(1));
    // The grid's rules lie from y 50 to 98, so these two boxes, from 40 to 120, cut every
    // horizontal rule at x 200 to 260 and 400 to 420. Pale paint hides a line just as paper does.
    // The small dark box after them lies across two rules.
    covered.append({200, 40, 260, 120, paper});
    covered.append({400, 40, 420, 120, pale});
    covered.append({90, 70, 95, 90, ink});
    // The page is 595 by 842, so the first four boxes have to be cut to it before they are used.
    // The fifth has no width and paints nothing, and the last is a dark square of 5 pixels.
    const QVector<PaintedBox> edges = {{-30, 10, 700, 11, ink}, {-5, -5, 3, 900, ink}, {590, 0, 600, 842, grey},
                                       {10, 830, 500, 850, ink}, {300, 300, 300, 400, ink}, {40, 40, 45, 45, ink}};
    const struct {
        const char* name;
        QVector<PaintedBox> boxes;
    } cases[] = {
        {"hairline strokes", grid(46, stroke(1))},
        {"thicker strokes", grid(5, stroke(3))},
        {"thin filled boxes", grid(5, filled)},
        {"filled boxes and strokes over them", grid(5, both)},
        {"a dark header, rules through it", header},
        {"paper and pale paint over lines, a small dark box", covered},
        {"lines of touching pieces", grid(4, pieces)},
        {"boxes past the edges, empty and tiny boxes", edges},
    };
    for (const auto& c : cases) {
        const formats::PaintedPage page{595, 842, c.boxes};
        const formats::PageRules found = formats::find_rules(page, 1.0);
        // The same boxes are painted into a picture and searched pixel by pixel. That result is
        // the measure for the search that works from the boxes alone.
        const formats::PageRules pictured = formats::find_rules(formats::picture_of(page), 1.0);
        // If the picture had no rules, two empty results would agree and the case would prove
        // nothing.
        EXPECT_FALSE(pictured.horizontal.isEmpty()) << c.name;
        EXPECT_EQ(found.horizontal, pictured.horizontal) << c.name;
        EXPECT_EQ(found.vertical, pictured.vertical) << c.name;
        // The tables built from the rules are counted as well, so that the grids are compared as a
        // whole and not just line by line.
        EXPECT_EQ(formats::ruled_tables(found).size(), formats::ruled_tables(pictured).size()) << c.name;
    }
}

TEST_F(PdfReaderTest, TextAloneMakesNoTable)
{
    // Long strokes of glyphs are no ruling lines.
    const QString path = write(QStringLiteral("text.pdf"),
                               {PdfPage{{"Name ______________________________ Date ______________",
                                         "A | B | C | D | E | F", "IIIIIIIIIIIIIIII llllllllllllll ==========",
                                         "| | | | | |", "----------------------------------------"},
                                        {}}});
    const formats::PdfDocument pdf(path, READ_FOR);
    const formats::PdfPageText page = pdf.read_page(0);
    EXPECT_TRUE(page.tables.isEmpty()) << page.tables.size();
    // Five lines of text give four line breaks, so the text has none after its last line. This
    // also shows that the strokes were kept as text and not dropped as rules.
    EXPECT_EQ(page.text.count(u'\n'), 4);
}

TEST_F(PdfReaderTest, PagesArePicturedAt150DpiInRgbWithoutAntiAliasing)
{
    const QString path = write(QStringLiteral("picture.pdf"), {PdfPage{{"Statement of account"}, {statement_grid()}}});
    const formats::PdfDocument pdf(path, READ_FOR);
    const QImage image = pdf.render(0, 150);
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    // Whole-number division gives 1239 by 1754 from 1239.58 and 1754.17. The margin of one pixel
    // lets the renderer round either way.
    EXPECT_NEAR(image.width(), 595 * 150 / 72, 1);
    EXPECT_NEAR(image.height(), 842 * 150 / 72, 1);
    // Black ink on white paper without smoothing has no grey in it.
    int ink = 0;
    // Each row is fetched by its own scan line, because QImage may pad rows to a multiple of four
    // bytes and one running pointer would drift.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // The loop goes over bytes, three to a pixel, so a coloured fringe is caught as well as
        // grey. The count of ink therefore goes up by three for each black pixel.
        for (int x = 0; x < image.width() * 3; ++x) {
            ASSERT_TRUE(line[x] == 0 || line[x] == 255) << x / 3 << "," << y << " = " << int(line[x]);
            ink += line[x] == 0;
        }
    }
    // A blank white page would pass the check of every byte above, so some ink has to be there.
    EXPECT_GT(ink, 1000);
}

TEST_F(PdfReaderTest, FilesAndPagesOverTheCapsAreRefusedNamingTheLimit)
{
    // 3000 mm square: 8504 points, past the pixel cap at 150 dpi, still
    // readable for its words at one pixel a point or less.
    const QString huge = write(QStringLiteral("huge.pdf"), {PdfPage{{"Tiny text on a huge page"}, {}}}, QSizeF(8504, 8504));
    const formats::PdfDocument pdf(huge, READ_FOR);
    // At 150 dpi the side is 8504 * 150 / 72, about 17,717 pixels, or some 314 million in all.
    // Opening the file succeeds and only the drawing is refused.
    EXPECT_EQ(user_error_of([&] { pdf.render(0, 150); }),
              QStringLiteral("Page 1 would be a picture of more than %1 million pixels, too large for a test.")
                  .arg(import_limits::MAX_IMAGE_PIXELS / 1000000));
    EXPECT_EQ(pdf.read_page(0).text, QStringLiteral("Tiny text on a huge page"));

    const QString pages = write(QStringLiteral("pages.pdf"), {PdfPage{}, PdfPage{}, PdfPage{}});
    // The document is opened inside the lambda, so the sentence checked is whichever refusal comes
    // first, on opening or on counting. Three pages against a limit of two is the smallest excess.
    EXPECT_EQ(user_error_of([&] { formats::PdfDocument(pages, READ_FOR).require_at_most(2); }),
              QStringLiteral("The PDF has more than 2 pages, too many for a test."));

    const QString big = env.path(QStringLiteral("big.pdf"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte past the cap is the smallest size refused. The file holds no PDF either, so the
    // sentence about its size shows that size is checked before the contents are.
    ASSERT_TRUE(f.resize(import_limits::MAX_PDF_BYTES + 1)); // sparse: nothing is written
    f.close();
    const QString junk = env.path(QStringLiteral("junk.pdf"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // The junk begins with a true PDF header, so looking at the first bytes alone would not be
    // enough to turn it away.
    j.write("%PDF-1.4 this is no PDF");
    j.close();
    QDir().mkpath(env.path(QStringLiteral("folder.pdf")));
    const std::pair<QString, QString> cases[] = {
        {big, QStringLiteral("The file is larger than %1 MB, too large for a test.").arg(import_limits::MAX_PDF_BYTES / (1024 * 1024))},
        {junk, QStringLiteral("This file can't be read as a PDF: it is not a readable PDF.")},
        {env.path(QStringLiteral("folder.pdf")), QStringLiteral("This file can't be read as a PDF: it is a folder.")},
    };
    // The lambda takes the path through a named reference because C++17 doesn't let a lambda
    // capture a structured binding directly.
    for (const auto& [path, sentence] : cases)
        EXPECT_EQ(user_error_of([&file = path] { formats::PdfDocument(file, READ_FOR); }), sentence) << path.toStdString();
}

namespace {

// A white one-bit picture's data, compressed as the PDF's Flate filter wants.
QByteArray blank_bits(int width, int height)
{
    // Rows are rounded up to whole bytes, as PDF wants: 300 bits take 38. Set bits are white in a
    // grey picture of one bit. qCompress puts a four-byte length before the zlib stream, which the
    // filter would not understand, so it is cut off.
    return qCompress(QByteArray(qsizetype((width + 7) / 8) * height, '\xFF')).mid(4);
}

QByteArray image_object(int width, int height)
{
    // The dictionary's entries stand before the line break and the stream's bytes after it, so
    // nothing may be added between the break and the data.
    return "/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
           + QByteArray::number(height) + " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode\n"
           + blank_bits(width, height);
}

QByteArray inline_image(int width, int height)
{
    // The short names are those PDF allows for inline images. The picture is shown 100 points wide
    // whatever its own size, so only its width and height in pixels can take it past the cap.
    return "q 100 0 0 100 40 400 cm BI /W " + QByteArray::number(width) + " /H " + QByteArray::number(height)
           + " /BPC 1 /CS /G /F /Fl ID " + blank_bits(width, height) + " EI Q\n";
}

// A form showing image object 6.
const QByteArray FORM_OF_IMAGE =
    "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Im 6 0 R >> >>\n"
    "q 200 0 0 200 40 300 cm /Im Do Q";

} // namespace

// What a page's pictures decode is counted before the page is drawn, each
// showing of a picture once; past the pixel cap reading and drawing refuse
// the page, naming it and the cap.
TEST_F(PdfReaderTest, PicturesOverThePixelCapRefuseThePageBeforeItIsDrawn)
{
    // One bit to a pixel keeps even the 8000 by 8000 picture at 8 MB in memory, though it counts
    // as 64 million pixels.
    const auto picture = [](int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(1);
        return image;
    };
    const QImage square = picture(4000, 4000);
    const QRectF box(40, 300, 100, 100);
    struct Case {
        const char* name;
        QString path;
        qint64 pixels; // exact when within the cap
        bool refused;
    };
    // Extra objects given to handmade are referred to from number 5 up, in the order of the list:
    // the form is 5 and the image it shows is 6. Putting another object in front would break those
    // references.
    const Case cases[] = {
        {"a small picture", write(QStringLiteral("small.pdf"), {PdfPage{{"Statement"}, {}, {{picture(2000, 1000)}}}}),
         2000 * 1000, false},
        {"one huge picture", write(QStringLiteral("huge.pdf"), {PdfPage{{"Statement"}, {}, {{picture(8000, 8000)}}}}),
         8000 * 8000, true},
        {"a picture shown four times",
         write(QStringLiteral("four.pdf"),
               {PdfPage{{}, {}, {{square, box}, {square, box.translated(120, 0)}, {square, box.translated(240, 0)},
                                 {square, box.translated(360, 0)}}}}),
         4 * 4000 * 4000, true},
        {"an inline image", env.write_file(QStringLiteral("inline.pdf"), pdf_fixture::handmade({}, inline_image(8000, 8000), {})),
         8000 * 8000, true},
        {"a picture inside a form",
         env.write_file(QStringLiteral("form.pdf"),
                        pdf_fixture::handmade("/XObject << /F 5 0 R >>", "/F Do\n", {FORM_OF_IMAGE, image_object(7100, 7100)})),
         7100 * 7100, true},
        {"a small inline image, then a form",
         env.write_file(QStringLiteral("both.pdf"), pdf_fixture::handmade("/XObject << /F 5 0 R >>", inline_image(100, 100) + "/F Do\n",
                                                                 {FORM_OF_IMAGE, image_object(1000, 1000)})),
         100 * 100 + 1000 * 1000, false},
    };
    const QString sentence = QStringLiteral("Page 1 shows pictures of more than %1 million pixels, too large for a test.")
                                 .arg(import_limits::MAX_IMAGE_PIXELS / 1000000);
    for (const Case& c : cases) {
        const formats::PdfDocument pdf(c.path, READ_FOR);
        const qint64 counted = pdf.picture_pixels(0);
        if (c.refused) {
            // For a refused page the count is only bounded, above the cap and no higher than the
            // full sum. That leaves room for a count that stops once past the cap, as with the
            // four showings that come to 64 million together.
            EXPECT_GT(counted, import_limits::MAX_IMAGE_PIXELS) << c.name;
            EXPECT_LE(counted, c.pixels) << c.name;
            EXPECT_EQ(user_error_of([&] { pdf.read_page(0); }), sentence) << c.name;
            EXPECT_EQ(user_error_of([&] { pdf.render(0, 150); }), sentence) << c.name;
        } else {
            // Within the cap the count must be exact. The last case adds an inline image to one
            // reached through a form: 10,000 + 1,000,000 pixels.
            EXPECT_EQ(counted, c.pixels) << c.name;
            EXPECT_NO_THROW(pdf.read_page(0)) << c.name;
            EXPECT_NO_THROW(pdf.render(0, 150)) << c.name;
        }
    }
    // The page is named: the first page is read, the second refused.
    const formats::PdfDocument two(write(QStringLiteral("two.pdf"), {PdfPage{{"Statement"}, {}}, PdfPage{{}, {}, {{picture(8000, 8000)}}}}), READ_FOR);
    EXPECT_EQ(two.read_page(0).text, QStringLiteral("Statement"));
    // The sentence is copied before the page number is changed, since replace alters the string it
    // is called on.
    EXPECT_EQ(user_error_of([&] { two.read_page(1); }), QString(sentence).replace(QStringLiteral("Page 1"), QStringLiteral("Page 2")));
}

// Pictures are counted wherever the page shows them from, however deep:
// a page is passed over without running it only when nothing on it can
// show a picture at all.
TEST_F(PdfReaderTest, PicturesShownFromPatternsGlyphsMasksAndAnnotationsAreCounted)
{
    const QByteArray image = image_object(300, 200);
    // Every case draws the image by the name /Im, so the resources beside it have to use that
    // name, whatever number the image object has.
    const QByteArray show = "q 100 0 0 100 0 0 cm /Im Do Q";
    struct Case {
        const char* name;
        QByteArray pdf;
    };
    // Objects are numbered from 5 in list order, so the image is 6 behind the pattern but 7 where
    // a glyph or form stands between. No page's own contents draw a picture; it is reached only
    // through the pattern, the font, the graphics state or the annotation.
    const Case cases[] = {
        {"a tiling pattern",
         pdf_fixture::handmade("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 200 200 re f\n",
                      {"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 "
                       "/YStep 100 /Resources << /XObject << /Im 6 0 R >> >>\n" + show,
                       image})},
        {"a Type 3 glyph",
         pdf_fixture::handmade("/Font << /T 5 0 R >>", "BT /T 12 Tf 100 100 Td (a) Tj ET\n",
                      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                       "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
                       "/LastChar 97 /Widths [100] /Resources << /XObject << /Im 7 0 R >> >> >>",
                       "\n100 0 d0 " + show, image})},
        {"a soft mask",
         pdf_fixture::handmade("/ExtGState << /G 5 0 R >>", "/G gs 0 0 100 100 re f\n",
                      {"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
                       "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS /DeviceGray >> "
                       "/Resources << /XObject << /Im 7 0 R >> >>\n" + show,
                       image})},
        {"an annotation's appearance",
         pdf_fixture::handmade({}, "0 0 1 1 re f\n",
                      {"<< /Type /Annot /Subtype /Square /Rect [0 0 200 200] /AP << /N 6 0 R >> >>",
                       "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Im 7 0 R >> >>\n" + show,
                       image},
                      "/Annots [5 0 R] ")},
    };
    for (const Case& c : cases) {
        const formats::PdfDocument pdf(env.write_file(QStringLiteral("hidden.pdf"), c.pdf), READ_FOR);
        // The exact count is left open because one image may be run more than once: the pattern's
        // tiles of 100 points fill an area of 200 by 200.
        EXPECT_GT(pdf.picture_pixels(0), 0) << c.name;
        EXPECT_NO_THROW(pdf.read_page(0)) << c.name;
    }
}

// A plain page is read in one run of the PDF library's interpreter; a page
// showing a picture is counted first, and a page with what the runs treat
// apart (here an annotation) is run for its text and its drawing apart.
TEST_F(PdfReaderTest, APlainPageIsReadInOneRunOfTheInterpreter)
{
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    // The numbers are runs for reading and for drawing. The logo adds one run to each, for the
    // count: 1 + 1 = 2. The annotated page takes a count, a run for text and a run for drawing
    // when read, 3, and a count and a drawing when pictured, 2.
    const struct {
        const char* name;
        QString path;
        quint64 reading;
        quint64 drawing;
    } cases[] = {
        {"a ruled page", write(QStringLiteral("plain.pdf"), {PdfPage{{"Statement"}, {statement_grid()}}}), 1, 1},
        {"a page with a logo", write(QStringLiteral("logo.pdf"), {PdfPage{{"Statement"}, {statement_grid()}, {{logo}}}}),
         2, 2},
        {"a page with an annotation",
         env.write_file(QStringLiteral("annotated.pdf"),
                        pdf_fixture::handmade({}, "0 0 1 1 re f\n", {"<< /Type /Annot /Subtype /Square /Rect [0 0 20 20] >>"},
                                     "/Annots [5 0 R] ")),
         3, 2},
    };
    for (const auto& c : cases) {
        const formats::PdfDocument pdf(c.path, READ_FOR);
        // The counter goes on growing through the cases, so only differences mean anything. It
        // belongs to this thread, so the reading has to happen here too.
        const quint64 before = formats::pdf_page_runs_on_this_thread();
        pdf.read_page(0);
        EXPECT_EQ(formats::pdf_page_runs_on_this_thread() - before, c.reading) << c.name;
        // Drawing starts from a newly opened document, so nothing the first one may have kept from
        // its reading can spare it a run.
        const formats::PdfDocument again(c.path, READ_FOR);
        const quint64 drawn_from = formats::pdf_page_runs_on_this_thread();
        again.render(0, 150);
        EXPECT_EQ(formats::pdf_page_runs_on_this_thread() - drawn_from, c.drawing) << c.name;
    }
}

TEST_F(PdfReaderTest, EveryCallWaitsForThePdfLock)
{
    const QString path = write(QStringLiteral("lock.pdf"), {PdfPage{{"Statement of account"}, {statement_grid()}}});
    const std::function<void(const formats::PdfDocument&)> calls[] = {
        [](const formats::PdfDocument&) {}, // open and close
        [](const formats::PdfDocument& pdf) { pdf.read_page(0); },
        [](const formats::PdfDocument& pdf) { pdf.render(0, 72); },
    };
    for (const auto& call : calls) {
        std::atomic<bool> done = false;
        std::optional<formats::PdfDocument> opened;
        if (&call != &calls[0])
            opened.emplace(path, READ_FOR);
        std::unique_lock held(formats::pdf_library_mutex());
        std::thread worker([&] {
            if (opened)
                call(*opened);
            else
                formats::PdfDocument(path, READ_FOR);
            done = true;
        });
        // The pause gives the worker time to reach the lock. A slow machine can't make the check
        // fail, because the call can't finish before the unlock however long it takes to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // This must not be an ASSERT: that would leave the function with the thread still
        // unjoined, and destroying such a std::thread ends the whole program.
        EXPECT_FALSE(done) << "a call ran while another held the lock";
        held.unlock();
        worker.join();
        EXPECT_TRUE(done);
    }
}

TEST_F(PdfReaderTest, SeveralThreadsReadingAtOnceGetWhatOneThreadGets)
{
    const QString path = write(QStringLiteral("shared.pdf"),
                               {PdfPage{{"Page one"}, {statement_grid()}}, PdfPage{{"Page two"}, {statement_grid()}}});
    // Each call opens its own document on the shared file, so threads meet in the PDF library and
    // not in one document object.
    auto read_all = [&] {
        const formats::PdfDocument pdf(path, READ_FOR);
        QStringList out;
        for (int i = 0; i < pdf.page_count(); ++i) {
            const formats::PdfPageText page = pdf.read_page(i);
            out.append(page.text);
            for (const formats::TextTable& t : page.tables)
                for (const QStringList& row : t)
                    out.append(row.join(u'|'));
            // Of the drawn page only the size in bytes is compared, which tells its dimensions and
            // format but not its pixels.
            out.append(QString::number(pdf.render(i, 50).sizeInBytes()));
        }
        return out;
    };
    const QStringList expected = read_all();
    ASSERT_FALSE(expected.isEmpty());
    constexpr int THREADS = 4;
    // The list has its full length before any thread starts, and each thread writes its own entry
    // alone, so no lock is needed. It must not be copied while they run: QVector shares its data,
    // and writing through [] would then detach it.
    QVector<QStringList> got(THREADS);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads are still
    // running.
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // Repeating the reading makes the threads more likely to overlap. Each round replaces
            // the last, so the third round's result is the one compared.
            for (int round = 0; round < 3; ++round)
                got[t] = read_all();
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(got[t], expected) << t;
}

namespace {

// What a page read gives, in one comparable list: its text, every word with
// its box, every table's rows.
QStringList reading_of(const formats::PdfPageText& page)
{
    QStringList out{page.text};
    for (const formats::PdfWord& w : page.words)
        out.append(QStringLiteral("%1 @ %2,%3 %4x%5").arg(w.text).arg(w.box.x()).arg(w.box.y()).arg(w.box.width()).arg(w.box.height()));
    for (const formats::TextTable& t : page.tables) {
        // The marker keeps tables apart, so two tables of one row each don't compare equal to one
        // table of two rows.
        out.append(QStringLiteral("table"));
        for (const QStringList& row : t)
            out.append(row.join(u'|'));
    }
    return out;
}

} // namespace

// Reading all the pages at once gives each page as reading it alone does,
// in page order, whatever road each page takes through the library (its
// words and painted lines in one run, its words and drawing, or drawn apart
// for a curve); a refusal is the one page-by-page reading meets first,
// after the pages before it were handed over.
TEST_F(PdfReaderTest, ReadingAllPagesGivesWhatReadingEachPageGives)
{
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    RuledGrid dark = statement_grid();
    dark.dark_header = true;
    RuledGrid lower = statement_grid();
    lower.at = {40, 500};
    // This grey still counts as a rule, as the test of grey rules shows, so the lower table has to
    // be found beside the dark one.
    lower.rules = QColor(0xCC, 0xCC, 0xCC);
    const QVector<PdfPage> pages = {PdfPage{{"Axis Bank", "Account No. 9988776655"}, {dark, lower}},
                                    PdfPage{{"Page with a logo"}, {statement_grid()}, {{logo}}},
                                    PdfPage{},
                                    PdfPage{{"Closing balance 25,000.00"}, {}},
                                    PdfPage{{"Last page"}, {lower}}};
    const QString mixed = write(QStringLiteral("mixed.pdf"), pages);
    // The page holds a word, a curve and four strokes that make a box from 40 to 540 and 600 to
    // 700. The word stands at height 760, above the box, so the table found there has no text to
    // show.
    const QString curve = env.write_file(
        QStringLiteral("curve.pdf"),
        pdf_fixture::handmade("/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>",
                              "BT /F1 10 Tf 60 760 Td (Opening balance) Tj ET\n40 40 m 100 100 200 100 300 40 c S\n"
                              "0 0 0 RG 1 w 40 700 m 540 700 l S 40 600 m 540 600 l S 40 600 m 40 700 l S 540 600 m 540 700 l S\n",
                              {}));
    for (const QString& path : {mixed, curve}) {
        const formats::PdfDocument pdf(path, READ_FOR);
        QVector<QStringList> alone;
        for (int i = 0; i < pdf.page_count(); ++i)
            alone.append(reading_of(pdf.read_page(i)));
        QVector<QStringList> together;
        pdf.read_pages(pdf.page_count(), [&](int index, formats::PdfPageText&& page) {
            // Comparing the index with the number of pages collected so far catches a page out of
            // order, skipped or given twice at the moment it arrives.
            EXPECT_EQ(index, together.size()) << path.toStdString();
            together.append(reading_of(page));
        });
        EXPECT_EQ(together, alone) << path.toStdString();
    }
    // Both ways of reading would agree as well if neither found the box, so its table is checked
    // by itself.
    EXPECT_FALSE(formats::PdfDocument(curve, READ_FOR).read_page(0).tables.isEmpty()) << "the drawn page's box is a table";

    QImage scan(8000, 8000, QImage::Format_Mono);
    scan.fill(1);
    RuledGrid wordy = statement_grid();
    // This cell has 35 characters, against the cap of 20 set below. The longest of the grid's
    // usual cells, "Opening balance", has 15, so only the added row is refused.
    wordy.rows.append({"03-04-2024", "A narration far longer than the cap", "1.00"});
    const formats::ReadFor short_cells{READ_FOR.what, READ_FOR.as, 20};
    // Page indexes start at 0, so page 2 is index 1. In the first case two pages would be refused
    // for different reasons, and the long cell on page 2 must win even if the pictures of page 3
    // are looked at sooner.
    const struct {
        const char* name;
        QVector<PdfPage> pages;
        int handed_over; // pages handed over before the refusal
        int refused;     // the page whose refusal is met first
    } refusals[] = {
        {"a long cell on page 2, too many pixels on page 3",
         {PdfPage{{"One"}, {statement_grid()}}, PdfPage{{"Two"}, {wordy}}, PdfPage{{}, {}, {{scan}}}}, 1, 1},
        {"too many pixels on page 3",
         {PdfPage{{"One"}, {statement_grid()}}, PdfPage{{"Two"}, {statement_grid()}}, PdfPage{{}, {}, {{scan}}}}, 2, 2},
        {"a long cell on the last page", {PdfPage{{"One"}, {statement_grid()}}, PdfPage{{"Two"}, {wordy}}}, 1, 1},
    };
    for (const auto& c : refusals) {
        const QString path = write(QStringLiteral("refused.pdf"), c.pages);
        const formats::PdfDocument pdf(path, short_cells);
        const QString first = user_error_of([&] { pdf.read_page(c.refused); });
        // The refusal of the page read alone is the measure for the reading of all pages. If it
        // were empty, the comparison below could hold with nothing refused.
        ASSERT_FALSE(first.isEmpty()) << c.name;
        int handed = 0;
        EXPECT_EQ(user_error_of([&] { pdf.read_pages(pdf.page_count(), [&](int, formats::PdfPageText&&) { ++handed; }); })
                      .toStdString(),
                  first.toStdString())
            << c.name;
        // Pages before the refused one must still reach the caller, and none after it, so a caller
        // has to be ready for a refusal when it already holds some pages.
        EXPECT_EQ(handed, c.handed_over) << c.name;
    }
}
