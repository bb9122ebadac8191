// One run of a page through the PDF library's interpreter gives the words
// its own text list gives and the picture its own drawing gives, bit for
// bit, on pages written here with QPdfWriter.

#include "core/formats/pdf_interpreter.h"
#include "tests/support/pdf_fixture.h"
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

} // namespace

class PdfPageRunTest : public TempEnvTest {};

TEST_F(PdfPageRunTest, OneRunGivesTheLibrarysOwnWordsAndDrawing)
{
    RuledGrid dark = pdf_fixture::statement_grid();
    dark.dark_header = true;
    RuledGrid grey = pdf_fixture::statement_grid();
    grey.at = {40, 600};
    grey.rules = QColor(0xCC, 0xCC, 0xCC);
    QStringList overflowing;
    for (int i = 0; i < 60; ++i)
        overflowing.append(QStringLiteral("Line %1 runs past the foot of the page").arg(i));
    const QString path = env.path(QStringLiteral("pages.pdf"));
    pdf_fixture::write(path, {PdfPage{{"Statement of account", "Account 0012 3456"}, {dark, coloured_grid(), grey}},
                              PdfPage{{"With a picture"}, {pdf_fixture::statement_grid()}, {{picture()}}},
                              PdfPage{overflowing, {}},
                              PdfPage{}});

    const std::unique_ptr<Poppler::Document> library = Poppler::Document::load(path);
    ASSERT_TRUE(library);
    library->setRenderHint(Poppler::Document::Antialiasing, false);
    library->setRenderHint(Poppler::Document::TextAntialiasing, false);
    const formats::PdfInterpreter interpreter(path);
    ASSERT_EQ(library->numPages(), 4);
    for (int i = 0; i < library->numPages(); ++i) {
        const std::optional<formats::PdfPageRun> run = interpreter.read_and_draw(i, 72.0);
        ASSERT_TRUE(run) << "page " << i;
        const std::unique_ptr<Poppler::Page> page = library->page(i);
        const std::vector<std::unique_ptr<Poppler::TextBox>> words = page->textList();
        ASSERT_EQ(run->words.size(), qsizetype(words.size())) << "page " << i;
        for (size_t w = 0; w < words.size(); ++w) {
            EXPECT_EQ(run->words[qsizetype(w)].text, words[w]->text()) << "page " << i << " word " << w;
            EXPECT_EQ(run->words[qsizetype(w)].box, words[w]->boundingBox()) << "page " << i << " word " << w;
        }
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
