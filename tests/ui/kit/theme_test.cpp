/*
 * Checks the colour theme from its palette data up to the pixels Qt draws with it. The usual path
 * is to switch mode, which copies the light or dark palette into the single active map, then build
 * the stylesheet text from that map, set it on the application, show a widget and read colours
 * back from a grabbed image. Palettes, active map and application sheet are shared by the whole
 * process, so the fixture saves and restores them around each test. One test starts a separate
 * program several times instead, to see what a killed process leaves on disk.
 */
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QProcess>
#include <QDoubleSpinBox>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using theme::THEME;

// Every test starts in light mode with the stock palettes and leaves them so.
class ThemeTest : public ::testing::Test {
protected:
    // The palettes are copied before anything else because tests edit them through the mutable
    // references that THEME_LIGHT() and THEME_DARK() return.
    void SetUp() override
    {
        saved_light_ = theme::THEME_LIGHT();
        saved_dark_ = theme::THEME_DARK();
        theme::set_theme_mode("light");
    }
    void TearDown() override
    {
        // Palettes go back before the mode is set, since the active map takes palette edits only
        // on a switch. The other way round, an edited colour would stay in THEME() for the next
        // test.
        theme::THEME_LIGHT() = saved_light_;
        theme::THEME_DARK() = saved_dark_;
        theme::set_theme_mode("light");
        // The sheet belongs to the application and outlives the widgets, so it is cleared here. A
        // test that needs it has to set it itself.
        qApp->setStyleSheet(QString());
    }

private:
    // Full copies, not references, so removing or changing a key in a test cannot touch them.
    theme::Palette saved_light_;
    theme::Palette saved_dark_;
};

// Renders the widget with its children and reads one pixel. The point is relative to the widget's
// own top left corner, and the position must lie inside the picture.
QColor theme_pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// Applies the current stylesheet to the whole application, as a mode switch does.
void apply_stylesheet() { qApp->setStyleSheet(theme::get_stylesheet()); }

TEST_F(ThemeTest, PalettesHoldTheSameKeysWithWellFormedColours)
{
    // Only six upper-case digits pass, so "#0ea5a5" or a short "#FFF" would fail.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    ASSERT_EQ(theme::palette_keys().size(), 48);
    // The size check complements the key loop: the loop finds a missing key, the size finds an
    // extra one that the list does not name.
    for (const theme::Palette* p : {&theme::THEME_LIGHT(), &theme::THEME_DARK()}) {
        EXPECT_EQ(p->size(), 48);
        for (const QString& key : theme::palette_keys()) {
            ASSERT_TRUE(p->contains(key)) << key.toStdString();
            // These two entries are not hex colours: one holds the mode's word and the other an
            // rgba() text.
            if (key == "mode" || key == "shadow")
                continue;
            EXPECT_TRUE(hex.match(p->value(key)).hasMatch()) << key.toStdString() << " " << p->value(key).toStdString();
        }
    }
    EXPECT_EQ(theme::THEME_LIGHT().value("mode"), "light");
    EXPECT_EQ(theme::THEME_DARK().value("mode"), "dark");
    EXPECT_EQ(theme::THEME_LIGHT().value("purchase"), "#6622CC");
    EXPECT_EQ(theme::THEME_DARK().value("shadow"), "rgba(0, 0, 0, 0.30)");
    EXPECT_EQ(theme::FONT.body, 12);
    EXPECT_EQ(theme::FONT.display, 26);
}

// Case is ignored but spaces are not, and whatever is not recognised selects light, including an
// empty or null string. An unknown word therefore does not keep the current mode: "blue" given
// while dark is active ends in light.
TEST_F(ThemeTest, SetThemeModeAcceptsOnlyLightOrDarkInAnyCase)
{
    struct Case {
        QString mode;
        bool dark;
    };
    const Case cases[] = {
        {"dark", true},  {"DARK", true},   {"Dark", true},   {"light", false}, {"LIGHT", false},
        {" dark", false}, {"dark ", false}, {"blue", false}, {"", false},      {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        // Start from the other mode so a switch that does nothing is caught.
        theme::set_theme_mode(c.dark ? "light" : "dark");
        theme::set_theme_mode(c.mode);
        EXPECT_EQ(theme::get_theme_mode(), c.dark ? "dark" : "light");
        EXPECT_EQ(theme::is_dark(), c.dark);
        EXPECT_EQ(THEME().value("mode"), c.dark ? "dark" : "light");
        EXPECT_EQ(THEME().value("bg_main"), c.dark ? "#0B0F1A" : "#F1F4F9");
        // Compares the whole map, so a switch that refreshed only some of the colours would be
        // caught.
        EXPECT_EQ(THEME(), c.dark ? theme::THEME_DARK() : theme::THEME_LIGHT());
    }
}

// Code may keep the reference from THEME() across switches and still read current colours.
// Replacing the map with another object would leave such references on the old one.
TEST_F(ThemeTest, ThemeIsOneMapRefilledInPlace)
{
    const theme::Palette& held = THEME();
    theme::set_theme_mode("dark");
    EXPECT_EQ(&held, &THEME());
    EXPECT_EQ(held.value("accent"), "#2DD4C3");
    theme::set_theme_mode("light");
    EXPECT_EQ(held.value("accent"), "#0EA5A5");
}

// The active map is a copy, so an edit stays invisible until set_theme_mode runs. That call must
// not return early when the mode is unchanged: the fixture's restore relies on the re-copy as
// well.
TEST_F(ThemeTest, PaletteEditsReachThemeOnlyOnTheNextSwitch)
{
    theme::THEME_LIGHT()["accent"] = "#123456";
    EXPECT_EQ(THEME().value("accent"), "#0EA5A5");
    theme::set_theme_mode("light");  // same mode: still re-copies
    EXPECT_EQ(THEME().value("accent"), "#123456");
    theme::set_theme_mode("dark");
    EXPECT_EQ(THEME().value("accent"), "#2DD4C3");
}

TEST_F(ThemeTest, AtThrowsForAMissingKey)
{
    EXPECT_EQ(theme::at("border"), "#E5E9F1");
    EXPECT_THROW(theme::at("acent"), std::out_of_range);
    // A failed lookup must not add the key, as the subscript operator of a mutable Qt map would.
    EXPECT_FALSE(THEME().contains("acent"));
}

// Words are matched without regard to case, and several words share one pair of colours: "PAID"
// and "clear" both give the green pair in light. Everything else gets a neutral pair, which also
// differs by mode.
TEST_F(ThemeTest, StatusColoursByWordAndSynonym)
{
    struct Case {
        const char* mode;
        QString kind;
        const char* fg;
        const char* bg;
    };
    const Case cases[] = {
        {"light", "PAID", "#057A55", "#D9F5E6"},
        {"light", "clear", "#057A55", "#D9F5E6"},
        {"light", "Overdue", "#C83A3A", "#FBE1E1"},
        {"light", "fail", "#C83A3A", "#FBE1E1"},
        {"light", "Warning", "#B45309", "#FDEBD0"},
        {"light", "draft", "#1849A9", "#D8E5FC"},
        {"dark", "due", "#FBBF24", "#3A2B0E"},
        {"dark", "success", "#4ADE80", "#1A3A24"},
        // Fallback: not trimmed, unknown words, empty, no value.
        {"light", " ok", "#5A6B8B", "#EEF2F7"},
        {"light", "pending", "#5A6B8B", "#EEF2F7"},
        {"light", "", "#5A6B8B", "#EEF2F7"},
        {"light", QString(), "#5A6B8B", "#EEF2F7"},
        {"dark", " ok", "#8895B8", "#1B2238"},
        {"dark", QString(), "#8895B8", "#1B2238"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " '" + c.kind.toStdString() + "'");
        // The mode has to be set first, because the pair is looked up for the mode active at the
        // time of the call.
        theme::set_theme_mode(c.mode);
        const auto [fg, bg] = theme::status_colours(c.kind);
        EXPECT_EQ(fg, c.fg);
        EXPECT_EQ(bg, c.bg);
    }
}

TEST_F(ThemeTest, VoucherColoursFollowTheActiveMode)
{
    // Taken once and used across several switches, which shows that the map looks up the palette
    // at each access and does not store colours.
    const theme::VoucherColourMap& colours = theme::VOUCHER_COLOURS;
    EXPECT_EQ(colours["SALES"], "#1849A9");
    theme::set_theme_mode("dark");
    EXPECT_EQ(colours["SALES"], "#60A5FA");

    const std::pair<const char*, const char*> keys[] = {
        {"PAYMENT", "payment"}, {"RECEIPT", "receipt"}, {"CONTRA", "contra"},
        {"JOURNAL", "journal"}, {"SALES", "sales"},     {"PURCHASE", "purchase"},
        {"DEBIT_NOTE", "debit_note"}, {"CREDIT_NOTE", "credit_note"},
    };
    for (const char* mode : {"light", "dark"}) {
        theme::set_theme_mode(mode);
        for (const auto& [type, key] : keys)
            EXPECT_EQ(colours[type], THEME().value(key)) << mode << " " << type;
        // Debit notes share the payment colour and credit notes the receipt colour in both modes,
        // so a palette change to one of a pair must be made to the other.
        EXPECT_EQ(colours["DEBIT_NOTE"], colours["PAYMENT"]);
        EXPECT_EQ(colours["CREDIT_NOTE"], colours["RECEIPT"]);
    }
}

// Voucher types are case-sensitive, unlike modes and status words: "Sales" is unknown while
// "SALES" is found. The subscript throws for an unknown type, whereas get() returns the given
// fallback, or nullopt when there is none.
TEST_F(ThemeTest, VoucherColoursUnknownTypes)
{
    EXPECT_THROW(theme::VOUCHER_COLOURS["Sales"], std::out_of_range);
    EXPECT_THROW(theme::VOUCHER_COLOURS[""], std::out_of_range);
    EXPECT_EQ(theme::VOUCHER_COLOURS.get("Sales"), std::nullopt);
    EXPECT_EQ(theme::VOUCHER_COLOURS.get("", THEME().value("text_secondary")), "#5A6B8B");
    EXPECT_EQ(theme::VOUCHER_COLOURS.get("SALES", "#000000"), "#1849A9");

    // A product layer that dropped a palette key gets the fallback too.
    theme::THEME_LIGHT().remove("journal");
    // Switching to the same mode carries the removal into the active map. Without it the lookup
    // would still find the old colour.
    theme::set_theme_mode("light");
    EXPECT_THROW(theme::VOUCHER_COLOURS["JOURNAL"], std::out_of_range);
    EXPECT_EQ(theme::VOUCHER_COLOURS.get("JOURNAL", "#111111"), "#111111");
}

// Reads "rgba(r, g, b, a)" back as a QColor.
QColor read_rgba(const QString& text)
{
    // The alpha must be a whole number, so a text such as "rgba(0, 0, 0, 0.30)" does not match and
    // comes back as an invalid colour.
    static const QRegularExpression re(QStringLiteral(R"(^rgba\((\d+), (\d+), (\d+), (\d+)\)$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QColor();
    return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// The alpha may be two hex digits or a number. As digits, "33" becomes 51 in the written text, and
// letter case does not matter in either argument.
TEST_F(ThemeTest, TintWritesRgbaWithTheAlpha)
{
    struct Case {
        QString colour;
        QString alpha_hex;
        QColor expected;
    };
    const Case cases[] = {
        {"#0EA5A5", "33", QColor(0x0E, 0xA5, 0xA5, 0x33)},
        {"#C83A3A", "22", QColor(0xC8, 0x3A, 0x3A, 0x22)},
        {"#2dd4c3", "66", QColor(0x2D, 0xD4, 0xC3, 0x66)},
        {"#FFFFFF", "ff", QColor(255, 255, 255, 255)},
        {"#000000", "00", QColor(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.toStdString() + " " + c.alpha_hex.toStdString());
        const QColor got = read_rgba(theme::tint(c.colour, c.alpha_hex));
        ASSERT_TRUE(got.isValid()) << theme::tint(c.colour, c.alpha_hex).toStdString();
        // rgba() packs the alpha with the three channels, so a wrong alpha fails here too; rgb()
        // would ignore it.
        EXPECT_EQ(got.rgba(), c.expected.rgba());
    }
    // A numeric alpha is clamped to 0..255: 400 becomes 255 and -3 becomes 0.
    EXPECT_EQ(read_rgba(theme::tint("#0EA5A5", 0x55)).alpha(), 0x55);
    EXPECT_EQ(read_rgba(theme::tint("#0EA5A5", 400)).alpha(), 255);
    EXPECT_EQ(read_rgba(theme::tint("#0EA5A5", -3)).alpha(), 0);
    // Not a colour Qt reads (e.g. the shadow text): returned as given.
    EXPECT_EQ(theme::tint("rgba(0, 0, 0, 0.30)", "33"), "rgba(0, 0, 0, 0.30)");
    EXPECT_EQ(theme::tint("nonsense", "33"), "nonsense");
}

// Confirms that Qt's stylesheet parser reads the written alpha on the 0..255 scale. The label has
// no text, so the centre pixel is pure background.
TEST_F(ThemeTest, TintIsDrawnAsABlendByTheStyleSheet)
{
    QWidget host;
    host.resize(40, 40);
    host.setStyleSheet("QWidget { background-color: #FFFFFF; } QLabel { background-color: "
                       + theme::tint("#C83A3A", "80") + "; }");
    QLabel patch(&host);
    patch.resize(40, 40);
    show_and_wait(&host);
    const QColor c = theme_pixel(&host, QPoint(20, 20));
    // Half of #C83A3A over white.
    EXPECT_NEAR(c.red(), (0xC8 + 255) / 2, 2);
    // Hex 80 is 128 of 255, about one half. Red goes from 200 to about 227, green and blue from 58
    // to about 156, and the margin of 2 absorbs rounding.
    EXPECT_NEAR(c.green(), (0x3A + 255) / 2, 2);
    EXPECT_NEAR(c.blue(), (0x3A + 255) / 2, 2);
}

TEST_F(ThemeTest, StylesheetParsesCleanlyInBothModes)
{
    // Static because the message handler is a plain function pointer, so its lambda cannot capture
    // a local. A static list also keeps its content between runs, hence the clear.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
        warnings << msg;
    });
    for (const char* mode : {"light", "dark"}) {
        theme::set_theme_mode(mode);
        apply_stylesheet();
        QPushButton b("x");
        // Polishing makes Qt apply the application sheet to the button, which brings out parse
        // warnings without showing a window.
        b.ensurePolished();
    }
    // The previous handler goes back before the check, so later messages are no longer swallowed
    // into the list. Of those collected, only ones mentioning "parse" count as a failure.
    qInstallMessageHandler(old);
    EXPECT_TRUE(warnings.filter("parse", Qt::CaseInsensitive).isEmpty()) << warnings.join('\n').toStdString();
}

// A palette lacking a key that the sheet uses stops the build with an exception instead of
// producing a sheet with an empty colour.
TEST_F(ThemeTest, StylesheetFailsWhenAKeyIsMissing)
{
    theme::THEME_LIGHT().remove("bg_card");
    theme::set_theme_mode("light");
    EXPECT_THROW(theme::get_stylesheet(), std::out_of_range);
}

TEST_F(ThemeTest, PrimaryButtonTakesTheModeColours)
{
    struct Case {
        const char* mode;
        QColor bg;
    };
    const Case cases[] = {{"light", QColor("#0EA5A5")}, {"dark", QColor("#2DD4C3")}};
    // Built while the fixture's light mode is still active; it is used after the loop, when the
    // mode is dark.
    const QString light_text = theme::get_stylesheet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        theme::set_theme_mode(c.mode);
        apply_stylesheet();
        QPushButton b("Save");
        b.setObjectName("btn_primary");
        b.resize(120, 32);
        show_and_wait(&b);
        // The point lies left of the centred caption and halfway down the 32 pixel height, so it
        // hits the button's face and not a letter.
        EXPECT_EQ(theme_pixel(&b, QPoint(6, 16)), c.bg);
        EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor(theme::at("btn_primary_text")));
    }
    // A text built before the switch keeps the colours of its mode.
    qApp->setStyleSheet(light_text);
    QPushButton b("Save");
    b.setObjectName("btn_primary");
    b.resize(120, 32);
    show_and_wait(&b);
    EXPECT_EQ(theme_pixel(&b, QPoint(6, 16)), QColor("#0EA5A5"));
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each channel is first made linear, then weighted, with green counting
    // most and blue least.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter colour goes on top, so the order of the arguments does not matter. The added
    // 0.05 avoids division by zero for black; results run from 1 for equal colours to 1.05 / 0.05
    // = 21 for white on black.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A button's face (at its left end, clear of the caption) and its text (the
// pixel of the caption farthest from the face) as drawn.
std::pair<QColor, QColor> face_and_text(QPushButton* b)
{
    const QImage img = b->grab().toImage();
    const QColor face = img.pixelColor(8, img.height() / 2);
    QColor text = face;
    // 1 is the face's contrast with itself. If no caption pixel differs, the text stays equal to
    // the face and the caller sees a ratio of 1.
    double most = 1;
    // The margins keep the border and rounded corners out of the search, as a dark border pixel
    // could otherwise pass for the caption.
    for (int y = 6; y < img.height() - 6; ++y)
        for (int x = 10; x < img.width() - 10; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (contrast(c, face) > most) {
                most = contrast(c, face);
                text = c;
            }
        }
    return {face, text};
}

// A disabled button reads as one in both modes: its caption faint on its
// face (an enabled one's stands out), in dark as in light.
TEST_F(ThemeTest, DisabledButtonsAreFaintInBothModes)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme_mode(mode);
        apply_stylesheet();
        QFrame card;
        card.setObjectName("card");
        auto* lay = new QHBoxLayout(&card);
        // Both buttons carry the same caption on the same card, so a difference in contrast comes
        // from the enabled state alone.
        auto* on = new QPushButton("Delete ledger");
        auto* off = new QPushButton("Delete ledger");
        off->setEnabled(false);
        lay->addWidget(on);
        lay->addWidget(off);
        card.resize(360, 60);
        show_and_wait(&card);
        const auto [on_face, on_text] = face_and_text(on);
        const auto [off_face, off_text] = face_and_text(off);
        EXPECT_GE(contrast(on_text, on_face), 7.0) << on_text.name().toStdString() << " on " << on_face.name().toStdString();
        // The disabled caption has to land between 1.6 and 2.5. The upper bound makes it look
        // disabled, the lower one rejects a caption that has vanished into the face.
        EXPECT_LE(contrast(off_text, off_face), 2.5) << off_text.name().toStdString() << " on " << off_face.name().toStdString();
        EXPECT_GE(contrast(off_text, off_face), 1.6) << "still legible";
    }
}

TEST_F(ThemeTest, ErrorPropertyDrawsTheErrorBorder)
{
    apply_stylesheet();
    QLineEdit plain;
    QLineEdit refused;
    // Set before the widget is first shown, because Qt evaluates property selectors when it
    // polishes a widget. Changing the property later would need a re-polish to show.
    refused.setProperty("error", "true");
    for (QLineEdit* e : {&plain, &refused}) {
        e->resize(160, 30);
        show_and_wait(e);
    }
    // Row 0 at half of the 160 pixel width is the top border, well away from the corners.
    EXPECT_EQ(theme_pixel(&refused, QPoint(80, 0)), QColor("#C83A3A"));
    EXPECT_EQ(theme_pixel(&plain, QPoint(80, 0)), QColor("#E5E9F1"));
}

// A focused line edit turns its border to the accent colour, while an integer spin box keeps the
// ordinary one. The line edit is focused first to prove that the accent border does appear.
TEST_F(ThemeTest, IntegerSpinBoxKeepsItsBorderWhenFocused)
{
    apply_stylesheet();
    QWidget host;
    auto* lay = new QHBoxLayout(&host);
    auto* edit = new QLineEdit;
    auto* spin = new QSpinBox;
    lay->addWidget(edit);
    lay->addWidget(spin);
    show_and_wait(&host);
    // Samples the top row a little left of the middle.
    const auto top_border = [](QWidget* w) { return theme_pixel(w, QPoint(w->width() / 2 - 10, 0)); };

    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(top_border(edit), QColor("#0EA5A5"));
    spin->setFocus();
    QApplication::processEvents();
    // Without this the border check below could pass merely because the spin box never received
    // focus.
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_EQ(top_border(spin), QColor("#E5E9F1"));
    // The accent has to leave the line edit once focus moves on.
    EXPECT_EQ(top_border(edit), QColor("#E5E9F1"));
}

// Pixels of exactly this colour in the right-hand part of a picture.
int count_in_right_part(const QImage& img, int width, const QColor& colour)
{
    // Only exact matches count, so blended edge pixels of a glyph are left out. A picture narrower
    // than the given width is searched whole, and a null image gives 0, which lets a missing
    // screenshot fail the callers' minimum.
    int n = 0;
    for (int x = std::max(0, img.width() - width); x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            n += img.pixelColor(x, y) == colour;
    return n;
}
int count_in_right_part(QWidget* w, int width, const QColor& colour)
{
    return count_in_right_part(w->grab().toImage(), width, colour);
}

TEST_F(ThemeTest, ArrowsAreDrawnInTheSecondaryTextColour)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme_mode(mode);
        apply_stylesheet();
        QWidget host;
        auto* lay = new QHBoxLayout(&host);
        auto* combo = new QComboBox;
        combo->addItems({"Sundry Debtors", "Bank Accounts"});
        lay->addWidget(combo);
        // Every kind of spin box, time editors too, shows both arrow buttons at full width.
        const std::vector<QAbstractSpinBox*> spins = {
            new QSpinBox, new QDoubleSpinBox, new QDateEdit(QDate(2026, 6, 13)), new QTimeEdit(QTime(9, 30)),
            new QDateTimeEdit(QDateTime(QDate(2026, 6, 13), QTime(18, 0)))};
        for (QAbstractSpinBox* spin : spins)
            lay->addWidget(spin);
        show_and_wait(&host);
        // Read after the switch, so the expected colour belongs to the mode being drawn.
        const QColor arrow(theme::at("text_secondary"));
        EXPECT_GT(count_in_right_part(combo, 30, arrow), 10);
        for (QAbstractSpinBox* spin : spins) {
            SCOPED_TRACE(spin->metaObject()->className());
            EXPECT_GT(count_in_right_part(spin, 28, arrow), 10);
            // Filled by hand because the spin box's own initStyleOption is protected. It must
            // follow the show, as initFrom copies the widget's laid-out rectangle, and both arrow
            // parts have to be named in subControls.
            QStyleOptionSpinBox opt;
            opt.initFrom(spin);
            opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
            opt.frame = true;
            for (auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, part, spin);
                EXPECT_GE(r.width(), 20);
                EXPECT_GE(r.height(), 8);
            }
        }
    }
}

TEST_F(ThemeTest, ACheckedBoxShowsATick)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme_mode(mode);
        apply_stylesheet();
        QCheckBox box("Primary billing contact");
        show_and_wait(&box);
        QStyleOptionButton opt;
        opt.initFrom(&box);
        // Limits the search to the indicator, so pixels of the caption cannot be mistaken for the
        // tick.
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box);
        box.setChecked(true);
        // Without a tick the checked box is an accent square.
        const QColor tick(theme::at("btn_primary_text"));
        const QImage img = box.grab().toImage();
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside the rectangle, hence the
        // inclusive comparisons.
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            for (int y = indicator.top(); y <= indicator.bottom(); ++y)
                n += img.pixelColor(x, y) == tick;
        EXPECT_GT(n, 6);
    }
}

TEST_F(ThemeTest, LabelsShowTheCardTheySitOn)
{
    apply_stylesheet();
    QFrame card;
    card.setObjectName("card");
    auto* lay = new QHBoxLayout(&card);
    auto* label = new QLabel("Opening balance");
    lay->addWidget(label);
    card.resize(300, 60);
    show_and_wait(&card);
    // The label's geometry is in the card's coordinates, so the point can be used on the card's
    // picture. It lies 3 pixels inside the label's right edge, where the stretched label has no
    // text and its background shows.
    const QPoint right_of_text = label->geometry().topRight() + QPoint(-3, label->height() / 2);
    EXPECT_EQ(theme_pixel(&card, right_of_text), QColor("#FFFFFF"));  // bg_card, not the page's bg_main
}

TEST_F(ThemeTest, SidebarKeepsItsWidthWhateverTheWindow)
{
    apply_stylesheet();
    QWidget host;
    auto* lay = new QHBoxLayout(&host);
    auto* sidebar = new QFrame;
    sidebar->setObjectName("sidebar");
    lay->addWidget(sidebar);
    lay->addWidget(new QLabel("content"), 1);
    // One window is barely wider than the sidebar and the other far wider, so both shrinking and
    // stretching would show.
    for (int width : {300, 1200}) {
        host.resize(width, 200);
        show_and_wait(&host);
        // 220 for the contents; Qt draws the 1px right border outside them.
        EXPECT_EQ(sidebar->width(), 220 + 1) << width;
    }
}

// The files under a folder, each with its inode (a file written again is a
// new one), and the folders.
struct FolderState {
    // Path to inode number, or 0 when the file could not be read by stat.
    QMap<QString, qulonglong> files;
    QStringList folders;
};
FolderState folder_state(const QString& root)
{
    FolderState out;
    // Hidden and system entries are included, so a leftover dot file or socket is counted as well.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir()) {
            out.folders << path;
            continue;
        }
        struct stat st {};
        out.files.insert(path, ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0);
    }
    // The iterator promises no order; sorting lets two states be compared as plain lists.
    out.folders.sort();
    return out;
}

// Runs of the program one after another, each killed once it has drawn its
// widgets: nothing is left in the temporary folder, the theme's images sit
// in one folder of the user's cache, written by the first run of a colour
// and reused by the next, and every run draws its arrows and tick.
TEST_F(ThemeTest, KilledRunsLeaveNothingBehindAndShareTheirImages)
{
    // Each run shares these four folders, so what one run leaves is there for the next. They are
    // deleted when the test ends.
    QTemporaryDir tmp, cache, runtime, shots;
    ASSERT_TRUE(tmp.isValid() && cache.isValid() && runtime.isValid() && shots.isValid());
    // Changes apply to the child processes only; this process keeps its own environment and cache.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    // Qt's own folder of a session without one stays out of the temporary folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    FolderState first_light;
    QStringList first_folders;
    int run = 0;
    // The second light run comes after a dark one, to show that another mode's images do not
    // displace those already written.
    for (const char* mode : {"light", "dark", "light"}) {
        SCOPED_TRACE(std::to_string(run) + " " + mode);
        // The counter goes up here, so further down it is 1 in the first pass and 3 in the last,
        // while the trace above still prints 0 to 2.
        const QString out = shots.filePath(QString::number(run++));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(THEME_SHOT_EXE), {QString::fromLatin1(mode), out});
        ASSERT_TRUE(p.waitForFinished(60'000));
        // The word on standard output proves the program got as far as drawing; without it, an
        // early crash would look like the expected kill.
        ASSERT_EQ(p.readAllStandardOutput().trimmed(), "drawn") << p.readAllStandardError().toStdString();
        // A crash exit is required: a normal exit would run the program's own cleanup and could
        // hide files that a killed run leaves behind.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);

        EXPECT_EQ(folder_state(tmp.path()).files.keys(), QStringList());
        EXPECT_EQ(folder_state(tmp.path()).folders, QStringList());
        const FolderState now = folder_state(cache.path());
        QStringList image_folders;
        for (const QString& file : now.files.keys())
            if (file.endsWith(QLatin1String(".png")))
                image_folders << QFileInfo(file).path();
        image_folders.removeDuplicates();
        // Exactly one also rules out zero, so a run that cached no image at all fails.
        EXPECT_EQ(image_folders.size(), 1) << image_folders.join(u' ').toStdString();
        if (run == 1) {
            first_light = now;
            first_folders = now.folders;
        } else {
            EXPECT_EQ(now.folders, first_folders); // no new folder
        }
        if (run == 3) {
            // Walks only the images of the first light run, so files added by the dark run are
            // ignored. An unchanged inode means the file was not replaced, and a deleted file
            // gives 0 and fails too.
            for (auto it = first_light.files.cbegin(); it != first_light.files.cend(); ++it) {
                if (it.key().endsWith(QLatin1String(".png")))
                    EXPECT_EQ(now.files.value(it.key()), it.value()) << it.key().toStdString() << " written again";
            }
        }

        // Switches this process to the child's mode, so that the colours looked up below are the
        // ones the screenshots should contain.
        theme::set_theme_mode(mode);
        const QColor arrow(theme::at("text_secondary"));
        EXPECT_GT(count_in_right_part(QImage(out + QStringLiteral("/combo.png")), 30, arrow), 10);
        EXPECT_GT(count_in_right_part(QImage(out + QStringLiteral("/spin.png")), 28, arrow), 10);
        const QImage tick(out + QStringLiteral("/tick.png"));
        EXPECT_GT(count_in_right_part(tick, tick.width(), QColor(theme::at("btn_primary_text"))), 6);
    }
}

TEST_F(ThemeTest, TableSelectionUsesTheSelectedColours)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme_mode(mode);
        apply_stylesheet();
        QTableWidget t(1, 1);
        // Empty text keeps letters out of the cell's centre, where the colour is sampled.
        t.setItem(0, 0, new QTableWidgetItem(""));
        t.resize(200, 120);
        show_and_wait(&t);
        t.selectRow(0);
        QApplication::processEvents();
        const QRect cell = t.visualItemRect(t.item(0, 0));
        // The item's rectangle is relative to the viewport; mapping adds the offset of the headers
        // and frame, so the point fits the picture of the whole table.
        const QPoint at = t.viewport()->mapTo(&t, cell.center());
        EXPECT_EQ(theme_pixel(&t, at), QColor(theme::at("bg_selected")));
    }
}

} // namespace
