// One run of a page through the PDF library's interpreter gives the words
// its own text list gives and the picture its own drawing gives, bit for
// bit, or the boxes its lines and fills paint, for the rules its drawing
// shows; on pages written here with QPdfWriter and by hand.

#include "core/formats/pdf_interpreter.h"
#include "core/formats/pdf_tables.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/pdf_library.h"
#include "tests/support/test_env.h"

#include <QImage>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

namespace {

using pdf_fixture::PdfPage;
using pdf_fixture::RuledGrid;

RuledGrid coloured_grid()
{
    RuledGrid g;
    g.at = {30, 420};
    g.widths = {70, 180, 90};
    g.rules = QColor(0x33, 0x66, 0x99);
    g.rows = {{"01/04/2024", "Maintenance A-101 \u20B9", "2,500.00"}, {"02/04/2024", "caf\u00E9 \u0928\u092E\u0938\u094D\u0924\u0947", "(75.50)"}};
    return g;
}

QImage picture()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0xC0));
    return image;
}

// Tables ruled in black under a dark header, in colour and in grey.
QVector<RuledGrid> statement_page_grids()
{
    RuledGrid dark = pdf_fixture::statement_grid();
    dark.dark_header = true;
    RuledGrid grey = pdf_fixture::statement_grid();
    grey.at = {40, 600};
    grey.rules = QColor(0xCC, 0xCC, 0xCC);
    return {dark, coloured_grid(), grey};
}

void expect_library_words(const QVector<formats::PdfWord>& got, Poppler::Page& page, const std::string& what)
{
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
    ASSERT_EQ(got.size(), qsizetype(words.size())) << what;
    for (size_t w = 0; w < words.size(); ++w) {
        EXPECT_EQ(got[qsizetype(w)].text, words[w]->text()) << what << " word " << w;
        EXPECT_EQ(got[qsizetype(w)].box, words[w]->boundingBox()) << what << " word " << w;
    }
}

} // namespace

class PdfPageRunTest : public TempEnvTest {};

TEST_F(PdfPageRunTest, OneRunGivesTheLibrarysOwnWordsAndDrawing)
{
    QStringList overflowing;
    for (int i = 0; i < 60; ++i)
        overflowing.append(QStringLiteral("Line %1 runs past the foot of the page").arg(i));
    const QString path = env.path(QStringLiteral("pages.pdf"));
    pdf_fixture::write(path, {PdfPage{{"Statement of account", "Account 0012 3456"}, statement_page_grids()},
                              PdfPage{{"With a picture"}, {pdf_fixture::statement_grid()}, {{picture()}}},
                              PdfPage{overflowing, {}},
                              PdfPage{}});

    const std::unique_ptr<Poppler::Document> library = pdf_library::load_unsmoothed(path);
    ASSERT_TRUE(library);
    const formats::PdfInterpreter interpreter(path);
    ASSERT_EQ(library->numPages(), 4);
    for (int i = 0; i < library->numPages(); ++i) {
        const std::optional<formats::PdfPageRun> run = interpreter.read_and_draw(i, 72.0);
        ASSERT_TRUE(run) << "page " << i;
        const std::unique_ptr<Poppler::Page> page = library->page(i);
        expect_library_words(run->words, *page, "page " + std::to_string(i));
        const QImage drawn = page->renderToImage(72.0, 72.0);
        EXPECT_EQ(run->image.format(), drawn.format()) << "page " << i;
        EXPECT_TRUE(run->image == drawn) << "page " << i;
    }
    EXPECT_GT(library->page(0)->textList().size(), 20u);

    // Drawn at another resolution the words would be measured apart: the
    // caller asks the library for each then.
    EXPECT_FALSE(interpreter.read_and_draw(0, 150.0));
    EXPECT_FALSE(interpreter.read_and_draw(4, 72.0));
}

namespace {

// Two sets of rules agree when they hold the same lines, each within a
// pixel of the other's.
testing::AssertionResult same_rules(const formats::PageRules& a, const formats::PageRules& b)
{
    const auto same = [](const QVector<formats::RuleLine>& x, const QVector<formats::RuleLine>& y, const char* what) {
        if (x.size() != y.size())
            return testing::AssertionFailure() << what << ": " << x.size() << " lines against " << y.size();
        for (qsizetype i = 0; i < x.size(); ++i)
            if (std::abs(x[i].at - y[i].at) > 1 || std::abs(x[i].from - y[i].from) > 1 || std::abs(x[i].to - y[i].to) > 1)
                return testing::AssertionFailure() << what << " " << i << ": " << x[i].at << " " << x[i].from << "-"
                                                   << x[i].to << " against " << y[i].at << " " << y[i].from << "-"
                                                   << y[i].to;
        return testing::AssertionSuccess();
    };
    const testing::AssertionResult level = same(a.horizontal, b.horizontal, "level");
    return level ? same(a.vertical, b.vertical, "upright") : level;
}


} // namespace

// A plain page's words come from the library's own text reading and its
// rules from the lines and boxes it paints, drawn alone: the same rules its
// drawing shows, on pages of ruled tables, filled boxes, paint over paint
// and clips; a page that paints what such lines cannot stand for is left to
// be drawn. Its contents are read as the library reads them, stream by
// stream, compressed or not.
TEST_F(PdfPageRunTest, RulesFromTheLinesPaintedAreThoseOfTheDrawing)
{
    RuledGrid pale = pdf_fixture::statement_grid();
    pale.at = {40, 720};
    pale.rules = QColor(0xE6, 0xE6, 0xE6);
    const QString written = env.path(QStringLiteral("written.pdf"));
    pdf_fixture::write(written, {PdfPage{{"Statement of account", "Account 0012 3456"}, statement_page_grids() << pale}});
    const QByteArray text = "BT /F1 10 Tf 60 760 Td (Opening balance) Tj ET\n";
    const QByteArray boxes = "0 0 0 rg 40 700 300 0.6 re f 40 680 300 0.6 re f 40 660 300 0.6 re f\n"
                             "40 660 0.6 40 re f 340 660 0.6 40 re f 190 660 0.6 40 re f\n"
                             "0.2 0.2 0.2 rg 40 500 300 24 re f 40 400 100 50 re 200 400 100 50 re f\n";
    const QByteArray over = "0 0 0 RG 2 w 40 300 m 540 300 l S 300 250 m 300 350 l S 40 250 m 540 250 l S\n"
                            "1 1 1 rg 100 290 80 20 re f\n";
    const QByteArray clipped = "q 100 100 200 200 re W n 0 0 0 RG 1 w 0 150 m 595 150 l S 150 0 m 150 842 l S Q\n"
                               "0 0 0 RG 0.5 w 0 J 40 80 m 540 80 l 540 40 l 40 40 l h S\n";
    const QByteArray thick = "0 0 0 RG 9 w 2 J 60 200 m 400 200 l S 0.4 0 0 -0.4 100 800 cm 1 w 0 0 m 500 0 l S\n";
    const QByteArray first = "0 0 0 RG 1 w 40 700 m 540 700 l S BT /F1 10 Tf 4";
    const QByteArray second = "0 680 Td (Split across streams) Tj ET 40 600 m 540 600 l S 40 600 m 40 700 l S\n";
    const auto compressed = [](const QByteArray& data) { return qCompress(data).mid(4); };
    const struct {
        const char* name;
        QString path;
        bool drawn;
    } cases[] = {
        {"ruled tables, a dark header, grey and pale rules", written, false},
        {"thin and thick filled boxes",
         env.write_file(QStringLiteral("boxes.pdf"), pdf_fixture::handmade(pdf_fixture::HELVETICA, text + boxes, {})), false},
        {"paint over a line", env.write_file(QStringLiteral("over.pdf"), pdf_fixture::handmade(pdf_fixture::HELVETICA, over + text, {})),
         false},
        {"lines cut by a clip, a closed box with butt ends",
         env.write_file(QStringLiteral("clipped.pdf"), pdf_fixture::handmade({}, clipped, {})), false},
        {"thick lines, a scaled matrix", env.write_file(QStringLiteral("thick.pdf"), pdf_fixture::handmade({}, thick, {})),
         false},
        {"contents in two streams, one compressed",
         env.write_file(QStringLiteral("streams.pdf"),
                        pdf_fixture::handmade(pdf_fixture::HELVETICA, compressed(first), {"/Filter /FlateDecode\n" + compressed(second)},
                                              {}, "[4 0 R 5 0 R]", "/Filter /FlateDecode")),
         false},
        {"a curve", env.write_file(QStringLiteral("curve.pdf"), pdf_fixture::handmade({}, "40 40 m 100 100 200 100 300 40 c S\n", {})),
         true},
        {"a slanted line", env.write_file(QStringLiteral("slanted.pdf"), pdf_fixture::handmade({}, "40 40 m 300 200 l S\n", {})),
         true},
        {"a dashed line", env.write_file(QStringLiteral("dashed.pdf"), pdf_fixture::handmade({}, "[4 2] 0 d 40 40 m 300 40 l S\n", {})),
         true},
        {"see-through paint",
         env.write_file(QStringLiteral("faint.pdf"),
                        pdf_fixture::handmade("/ExtGState << /G << /CA 0.5 >> >>", "/G gs 40 40 m 300 40 l S\n", {})),
         true},
        {"a clip that is no box",
         env.write_file(QStringLiteral("triangle.pdf"),
                        pdf_fixture::handmade({}, "40 40 m 300 40 l 170 300 l h W n 40 100 m 300 100 l S\n", {})),
         true},
        {"text that clips",
         env.write_file(QStringLiteral("textclip.pdf"),
                        pdf_fixture::handmade(pdf_fixture::HELVETICA, "BT 7 Tr /F1 40 Tf 40 400 Td (Clip) Tj ET 40 410 m 300 410 l S\n", {})),
         true},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Poppler::Document> library = pdf_library::load_unsmoothed(c.path);
        ASSERT_TRUE(library) << c.name;
        const std::unique_ptr<Poppler::Page> page = library->page(0);
        const formats::PdfInterpreter interpreter(c.path);
        const std::optional<formats::PdfPageRun> run = interpreter.read_with_rules(0);
        ASSERT_TRUE(run) << c.name;
        expect_library_words(run->words, *page, c.name);
        if (c.drawn) {
            EXPECT_FALSE(run->painted) << c.name;
            continue;
        }
        ASSERT_TRUE(run->painted) << c.name;
        const formats::PageRules drawn = formats::find_rules(page->renderToImage(72.0, 72.0), 1.0);
        EXPECT_FALSE(drawn.horizontal.isEmpty()) << c.name;
        const formats::PageRules painted = formats::find_rules(*run->painted, 1.0);
        EXPECT_TRUE(same_rules(painted, drawn)) << c.name;
        // Found from the boxes, the rules are those of the boxes painted, to the pixel.
        const formats::PageRules pictured = formats::find_rules(formats::picture_of(*run->painted), 1.0);
        EXPECT_EQ(painted.horizontal, pictured.horizontal) << c.name;
        EXPECT_EQ(painted.vertical, pictured.vertical) << c.name;
    }
}
