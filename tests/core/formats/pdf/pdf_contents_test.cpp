// Settings that repeat the one in force are left out of a page's contents,
// and only those: the library draws and reads the page left so as it draws
// and reads the page as written.

#include "core/formats/pdf_contents.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/pdf_library.h"
#include "tests/support/test_env.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Of the graphics states a test page names, GSa (as QPdfWriter writes it)
// sets only what no other operator sets; GSw sets a line width too.
bool plain_test_state(QByteArrayView name) { return name == "GSa"; }

struct SettingsCase {
    const char* name;
    std::vector<QByteArray> parts;
    std::vector<QByteArray> left; // white space runs as one blank; empty: refused
};

} // namespace

TEST(PdfContentsTest, OnlySettingsThatRepeatTheOneInForceAreLeftOut)
{
    const SettingsCase cases[] = {
        {"a line's settings made again before the next line",
         {"0 0 0 SCN 0.8 w 2 J 2 j []0 d 20 50 m 575 50 l S 0 0 0 SCN 0.8 w 2 J 2 j [] 0 d 20 66 m 575 66 l S"},
         {"0 0 0 SCN 0.8 w 2 J 2 j []0 d 20 50 m 575 50 l S 20 66 m 575 66 l S"}},
        {"a width that changes, and changes back",
         {"0.8 w 20 50 m 575 50 l S 1 w 0.8 w S 0.8 w"}, {"0.8 w 20 50 m 575 50 l S 1 w 0.8 w S"}},
        {"a save and restore give back what was in force at the save",
         {"0 0 0 SCN q 1 0 0 SCN 1 0 0 SCN Q 0 0 0 SCN q 0 0 1 SCN Q 0 0 1 SCN"},
         {"0 0 0 SCN q 1 0 0 SCN Q q 0 0 1 SCN Q 0 0 1 SCN"}},
        {"a colour space named again sets its first colour: kept after a colour",
         {"/CSp CS /CSp CS 1 0 0 SCN /CSp CS /CSp cs 0 1 0 scn /CSp cs"},
         {"/CSp CS 1 0 0 SCN /CSp CS /CSp cs 0 1 0 scn /CSp cs"}},
        {"a colour after another space, or set by a gray or RGB operator",
         {"/A CS 1 SCN /B CS 1 SCN 0 G 0 G 0 0 0 RG 0 0 0 SCN 1 g 1 g"}, {"/A CS 1 SCN /B CS 1 SCN 0 G 0 0 0 RG 0 0 0 SCN 1 g"}},
        {"fill and stroke colours apart", {"0 0 0 scn 0 0 0 SCN 0 0 0 scn 0 0 0 SCN"}, {"0 0 0 scn 0 0 0 SCN"}},
        {"a plain graphics state named again, another one between",
         {"/GSa gs q /GSa gs Q /GSa gs /GSw gs /GSa gs"}, {"/GSa gs q Q /GSw gs /GSa gs"}},
        {"a graphics state that sets the width too: the width is no longer known",
         {"1 w /GSw gs 1 w 2 J /GSw gs 2 J"}, {"1 w /GSw gs 1 w 2 J /GSw gs 2 J"}},
        {"an operator of unknown effect, a form, a restore without a save",
         {"1 w /Fm0 Do 1 w 2 J 7 ri 2 J 3 j Q 3 j"}, {"1 w /Fm0 Do 1 w 2 J 7 ri 2 J 3 j Q 3 j"}},
        {"text between: strings, names and comments that look like settings",
         {"1 w BT /F1 10 Tf 1 0 0 1 40 40 Tm (1 w\\) 1 w) Tj [(a) -20 (b)] TJ ET % 2 J\n1 w /w Tf 1 w"},
         {"1 w BT /F1 10 Tf 1 0 0 1 40 40 Tm (1 w\\) 1 w) Tj [(a) -20 (b)] TJ ET % 2 J /w Tf"}},
        {"operands other than in the first, or in a dash array",
         {"[3 2] 0 d [3 2] 0 d [3 2] 1 d 5 1 w 1 w"}, {"[3 2] 0 d [3 2] 1 d 5 1 w 1 w"}},
        {"contents in streams parted by white space; an operator whose operands began in the stream before",
         {"1 w 2 J\n", "1 w 2 J 1", " w 1 w"}, {"1 w 2 J", "1", "w 1 w"}},
        {"an inline image", {"1 w BI /W 1 /H 1 ID x EI 1 w"}, {}},
        {"a token split between two streams", {"1 w 0.", "5 w 1 w"}, {}},
        {"a string running on into the next stream", {"1 w (abc ", ") Tj 1 w"}, {}},
        {"a comment running on into the next stream", {"1 w % abc", "\n1 w"}, {}},
        {"a number the library reads as a number and an operator", {"1 w 2w 1 w"}, {}},
    };
    for (const SettingsCase& c : cases) {
        std::vector<QByteArray> parts = c.parts;
        const bool read = formats::drop_repeated_settings(parts, plain_test_state);
        if (c.left.empty()) {
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(parts, c.parts) << c.name;
            continue;
        }
        ASSERT_TRUE(read) << c.name;
        ASSERT_EQ(parts.size(), c.left.size()) << c.name;
        for (size_t p = 0; p < parts.size(); ++p)
            EXPECT_EQ(parts[p].simplified().toStdString(), c.left[p].toStdString()) << c.name << ", stream " << p;
    }
}

namespace {

const QByteArray STATE_RESOURCES =
    "/ColorSpace << /CSp /DeviceRGB >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
    " /ExtGState << /GSa << /Type /ExtGState /SA true /SM 0.02 /ca 1.0 /CA 1.0 /AIS false /SMask /None >>"
    " /GSw << /LW 4 >> /GSh << /ca 0.5 >> >>";

// A statement page's contents as QPdfWriter writes them: every cell's text
// in its own save with its colour space, colour and graphics state, every
// rule after its line settings; then settings that look like repeats and
// are not.
QByteArray repeating_contents()
{
    QByteArray c = "/GSa gs /CSp cs /CSp CS\n1 0 0 -1 0 842 cm\n";
    for (int row = 0; row < 12; ++row) {
        const QByteArray y = QByteArray::number(60 + row * 16);
        c += "q /CSp cs " + QByteArray(row % 3 ? "0 0 0" : "0.2 0.2 0.6") + " scn /GSa gs\nBT /F1 10 Tf 1 0 0 -1 0 0 Tm 43 -"
             + QByteArray::number(72 + row * 16) + " Td (Row " + QByteArray::number(row) + " NEFT 1,250.50) Tj ET Q\n";
        c += "0 0 0 SCN 0.8 w 2 J 2 j []0  d\n20 " + y + " m 575 " + y + " l S\n";
        c += "0 0 0 SCN 0.8 w 2 J 2 j []0  d\n300 " + y + " m 300 " + QByteArray::number(76 + row * 16) + " l S\n";
        c += "0 0 0 SCN 1 w 2 J 2 j []0  d\n";
    }
    // The width a graphics state sets, then the one set before it.
    c += "1 w /GSw gs 1 w 20 300 m 575 300 l S\n";
    // A colour space named again: the colour goes back to black.
    c += "/CSp CS 1 0 0 SCN 20 320 m 575 320 l S /CSp CS 20 340 m 575 340 l S\n";
    // Colours and widths of a save, then those in force before it.
    c += "q 0 0 1 SCN 3 w 20 360 m 575 360 l S Q 0 0 0 SCN 1 w 20 380 m 575 380 l S\n";
    // See-through paint, then the plain state again.
    c += "/GSh gs 0 0 0 rg 20 400 200 30 re f /GSa gs 20 440 200 30 re f /GSa gs 20 480 200 30 re f\n";
    c += "q /CSp cs 0 0 0 scn /GSa gs BT /F1 12 Tf 1 0 0 -1 0 0 Tm 40 -520 Td (Closing balance) Tj ET Q\n";
    return c;
}

} // namespace

class PdfContentsPageTest : public TempEnvTest {};

TEST_F(PdfContentsPageTest, APageLeftWithoutItsRepeatedSettingsDrawsAndReadsAsWritten)
{
    const QByteArray contents = repeating_contents();
    std::vector<QByteArray> parts{contents};
    ASSERT_TRUE(formats::drop_repeated_settings(parts, plain_test_state));
    EXPECT_LT(parts[0].size(), contents.size() * 3 / 4);
    for (const char* kept : {"1 w 20 300 m", "/CSp CS 20 340 m", "Q 0 0 0 SCN 20 380 m", "/GSa gs 20 440"})
        EXPECT_TRUE(parts[0].simplified().contains(kept)) << kept;

    const QString written =
        env.write_file(QStringLiteral("written.pdf"), pdf_fixture::handmade(STATE_RESOURCES, contents, {}));
    const QString left = env.write_file(QStringLiteral("left.pdf"), pdf_fixture::handmade(STATE_RESOURCES, parts[0], {}));
    const std::unique_ptr<Poppler::Document> a = pdf_library::load_unsmoothed(written);
    const std::unique_ptr<Poppler::Document> b = pdf_library::load_unsmoothed(left);
    ASSERT_TRUE(a && b);
    const std::unique_ptr<Poppler::Page> page_a = a->page(0), page_b = b->page(0);
    const std::vector<std::unique_ptr<Poppler::TextBox>> words_a = page_a->textList(), words_b = page_b->textList();
    ASSERT_EQ(words_a.size(), words_b.size());
    EXPECT_GT(words_a.size(), 40u);
    for (size_t w = 0; w < words_a.size(); ++w) {
        EXPECT_EQ(words_a[w]->text(), words_b[w]->text()) << "word " << w;
        EXPECT_EQ(words_a[w]->boundingBox(), words_b[w]->boundingBox()) << "word " << w;
    }
    for (const double dpi : {72.0, 150.0}) {
        const QImage image_a = page_a->renderToImage(dpi, dpi), image_b = page_b->renderToImage(dpi, dpi);
        ASSERT_FALSE(image_a.isNull());
        EXPECT_TRUE(image_a == image_b) << dpi << " dpi";
    }
}
