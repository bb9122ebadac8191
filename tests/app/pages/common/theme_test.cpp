// The society accent over the engine palettes.
#include "app/pages/common/theme.h"
#include "tests/support/widget_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Pins what rwa_theme serves after a mode switch: literal hex values for both modes, agreement
// with the engine's own theme:: switch, and overrides that can be applied again without effect.
// The current mode is process-wide state behind a palette returned by reference, so a test holds
// the reference to watch it change and takes a copy to keep a snapshot. The tests set the mode
// they need themselves, and TearDown puts light back so that a dark ending doesn't reach the next
// test.
class SocietyThemeTest : public ::testing::Test {
protected:
    void TearDown() override { rwa_theme::set_theme_mode(QStringLiteral("light")); }
};

TEST_F(SocietyThemeTest, LightAndDarkCarryTheCoralAccentAndNothingElseChanges)
{
    // The last rows cover the reading of the mode name: "DARK" gives the dark accent #FF8866, so
    // case is ignored, and "sepia", coming straight after it, gives #EF7C4F, so an unknown name
    // falls back to light instead of keeping the previous mode.
    const struct {
        const char* mode;
        const char* key;
        const char* value;
    } cases[] = {
        {"light", "accent", "#EF7C4F"},     {"light", "accent_hover", "#F08F66"}, {"light", "accent_dim", "#FBEADF"},
        {"light", "accent_soft", "#FCE8DD"}, {"light", "border_focus", "#EF7C4F"}, {"light", "text_accent", "#EF7C4F"},
        {"light", "btn_primary_text", "#FFFFFF"}, {"light", "bg_selected", "#E0F2EF"}, {"light", "good", "#057A55"},
        {"light", "contra", "#0EA5A5"},     {"dark", "accent", "#FF8866"},        {"dark", "accent_hover", "#FFA088"},
        {"dark", "accent_dim", "#3A1F14"},  {"dark", "accent_soft", "#2A1810"},   {"dark", "btn_primary_text", "#2A0E06"},
        {"dark", "contra", "#2DD4C3"},      {"dark", "bg_selected", "#1B3938"},   {"DARK", "accent", "#FF8866"},
        {"sepia", "accent", "#EF7C4F"},     {"", "accent", "#EF7C4F"},
    };
    for (const auto& c : cases) {
        rwa_theme::set_theme_mode(QString::fromLatin1(c.mode));
        EXPECT_EQ(rwa_theme::THEME().value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value))
            << c.mode << " " << c.key;
    }
    rwa_theme::set_theme_mode(QStringLiteral("dark"));
    EXPECT_TRUE(rwa_theme::is_dark());
    EXPECT_EQ(rwa_theme::get_theme_mode(), "dark");
    // An override under a key the engine doesn't know would add an entry and make the palette
    // larger than the key list.
    EXPECT_EQ(rwa_theme::THEME().size(), theme::palette_keys().size());
}

TEST_F(SocietyThemeTest, TheEnginesOwnSwitchKeepsTheAccentAndReferencesFollow)
{
    const theme::Palette& live = rwa_theme::THEME();
    // Compares addresses: both namespaces must hand out the same object, or widgets reading one
    // would miss a switch made through the other.
    EXPECT_EQ(&live, &theme::THEME());
    rwa_theme::set_theme_mode(QStringLiteral("dark"));
    // A real copy, because live changes in place with the two switches that follow.
    const theme::Palette via_society = live;
    rwa_theme::set_theme_mode(QStringLiteral("light"));
    // Goes round rwa_theme on purpose. Equality with the copy then shows that the accent sits in
    // the engine's palettes and isn't painted on by the society's switch.
    theme::set_theme_mode(QStringLiteral("dark"));
    EXPECT_EQ(live, via_society);
    EXPECT_EQ(live.value("accent"), "#FF8866");
}

TEST_F(SocietyThemeTest, ApplyingTheOverridesTwiceChangesNothing)
{
    rwa_theme::set_theme_mode(QStringLiteral("light"));
    // Copied by value; references would be compared with themselves below and could not fail.
    const theme::Palette light = theme::THEME_LIGHT(), dark = theme::THEME_DARK(), live = rwa_theme::THEME();
    rwa_theme::apply_rwa_overrides();
    rwa_theme::apply_rwa_overrides();
    EXPECT_EQ(theme::THEME_LIGHT(), light);
    EXPECT_EQ(theme::THEME_DARK(), dark);
    EXPECT_EQ(rwa_theme::THEME(), live);
}

TEST_F(SocietyThemeTest, StatusColoursAreTheEnginesAndTheStylesheetIsCoral)
{
    rwa_theme::set_theme_mode(QStringLiteral("light"));
    const theme::Palette& t = rwa_theme::THEME();
    EXPECT_EQ(rwa_theme::status_colours("paid"), std::make_pair(t.value("good"), t.value("good_bg")));
    // An unknown status gets the neutral text and hover colours.
    EXPECT_EQ(rwa_theme::status_colours("whatever"), std::make_pair(t.value("text_secondary"), t.value("bg_hover")));

    const QString qss = rwa_theme::get_stylesheet();
    // Returns the text from the selector up to its closing brace. The added " {" keeps
    // "#btn_primary" from matching "#btn_primary:hover {", and an absent rule gives an empty
    // string, so the checks below fail cleanly.
    const auto rule = [&qss](const QString& selector) {
        const qsizetype at = qss.indexOf(selector + QStringLiteral(" {"));
        return at < 0 ? QString() : qss.mid(at, qss.indexOf(QLatin1Char('}'), at) - at);
    };
    const QString primary = rule(QStringLiteral("#btn_primary"));
    EXPECT_TRUE(primary.contains("background-color: #EF7C4F")) << primary.toStdString();
    EXPECT_TRUE(primary.contains("color: #FFFFFF")) << primary.toStdString();
    EXPECT_TRUE(rule(QStringLiteral("#btn_primary:hover")).contains("#F08F66"));
}

} // namespace
