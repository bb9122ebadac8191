// Sidebar sections: the label table, the section widget and the accordion.
#include "app/shell/sidebar.h"
#include "app/pages/common/theme.h"
#include "tests/support/widget_test.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The label is compared as a whole, without regard to case or outer white space: "  SETTINGS " is
// hidden, while "Society Settings" and "Settings Hub" stay because they only contain the word. An
// empty label is kept as well.
TEST(SectionForLabel, OnlyTheWholeWordSettingsLeavesTheSidebar)
{
    for (const char* hidden : {"Settings", "settings", "  SETTINGS ", "Settings\t"})
        EXPECT_TRUE(rwa_sidebar::hidden_from_sidebar(QString::fromLatin1(hidden))) << hidden;
    for (const char* kept : {"Society Settings", "Settings Hub", "Home", ""})
        EXPECT_FALSE(rwa_sidebar::hidden_from_sidebar(QString::fromLatin1(kept))) << kept;
}

// ---- CollapsibleSection ---------------------------------------------------------------

class CollapsibleSectionTest : public ::testing::Test {
protected:
    // Theme mode and application style sheet are shared by the whole process, so each test starts
    // from light. The mode is set first so that the sheet read next belongs to it.
    void SetUp() override
    {
        rwa_theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
    }
    // Some tests end in dark mode; without this their mode and sheet would reach the tests that
    // follow.
    void TearDown() override
    {
        rwa_theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
    }
};

TEST_F(CollapsibleSectionTest, HeaderShowsArrowAndUpperCasedTitle)
{
    CollapsibleSection closed(QStringLiteral("Reports"));
    EXPECT_FALSE(closed.is_expanded());
    // Arrow and title are one string: U+25B8 points right for a closed section, and U+25BE points
    // down for an open one.
    EXPECT_EQ(closed.header()->text(), QStringLiteral("  \u25B8   REPORTS"));
    // isHidden() tells whether the body itself is hidden, so it works before the section is on
    // screen, where isVisible() would be false in either state.
    EXPECT_TRUE(closed.body()->isHidden());
    EXPECT_EQ(closed.header()->height(), 28);
    EXPECT_TRUE(closed.header()->styleSheet().contains(rwa_theme::THEME().value("text_secondary")));
    // The accent is looked for right behind the hover rule, so finding that colour elsewhere in
    // the sheet is not enough.
    EXPECT_TRUE(closed.header()->styleSheet().contains(QStringLiteral("hover { color: %1")
                                                           .arg(rwa_theme::THEME().value("accent"))));

    CollapsibleSection open(QStringLiteral("Rwa"), true);
    EXPECT_EQ(open.header()->text(), QStringLiteral("  \u25BE   RWA"));
    EXPECT_FALSE(open.body()->isHidden());
}

TEST_F(CollapsibleSectionTest, ToggleAndSetExpandedEmitOnlyOnRealChanges)
{
    CollapsibleSection s(QStringLiteral("Tools"));
    QSignalSpy spy(&s, &CollapsibleSection::expanded_changed);

    // The section starts closed, so this changes nothing and must stay silent.
    s.set_expanded(false);
    EXPECT_EQ(spy.count(), 0);
    s.toggle();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(s.header()->text(), QStringLiteral("  \u25BE   TOOLS"));
    EXPECT_FALSE(s.body()->isHidden());
    s.set_expanded(true);
    EXPECT_EQ(spy.count(), 1);

    // The second argument holds back the signal only; body and arrow still follow the new state.
    s.set_expanded(false, false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(s.body()->isHidden());
    EXPECT_EQ(s.header()->text(), QStringLiteral("  \u25B8   TOOLS"));

    // A click on the header toggles.
    show_and_wait(&s);
    // The silent close left the section closed, so this click opens it and brings the count from 1
    // to 2.
    QTest::mouseClick(s.header(), Qt::LeftButton);
    EXPECT_TRUE(s.is_expanded());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(CollapsibleSectionTest, AddButtonMovesTheButtonIntoTheBodyKeepingItsConnection)
{
    // Declared before the section, so the section is destroyed first and takes the moved button
    // with it; this parent then has no child left to delete.
    QWidget old_parent;
    auto* button = new QPushButton(QStringLiteral("Flats"), &old_parent);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    CollapsibleSection s(QStringLiteral("RWA"), true);
    EXPECT_TRUE(s.is_empty());
    s.add_button(button);
    EXPECT_FALSE(s.is_empty());
    EXPECT_EQ(button->parentWidget(), s.body());
    EXPECT_EQ(s.buttons(), QList<QWidget*>({button}));
    show_and_wait(&s);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // A click on a button inside the body must not fold the section.
    EXPECT_TRUE(s.is_expanded());
}

TEST_F(CollapsibleSectionTest, GroupHeadingsStandAmongTheButtonsButAreNoButtons)
{
    CollapsibleSection s(QStringLiteral("Tools"), true);
    // Headings are kept upper-cased and in order of adding, but is_empty() and buttons() look at
    // buttons alone.
    s.add_heading(QStringLiteral("Sync & Onboarding"));
    auto* sync = new QPushButton(QStringLiteral("Cloud Sync"));
    s.add_button(sync);
    s.add_heading(QStringLiteral("Admin"));
    EXPECT_EQ(s.headings(), QStringList({"SYNC & ONBOARDING", "ADMIN"}));
    EXPECT_EQ(s.buttons(), QList<QWidget*>({sync}));
    EXPECT_FALSE(s.is_empty());
    CollapsibleSection only_headings(QStringLiteral("More"));
    only_headings.add_heading(QStringLiteral("x"));
    EXPECT_TRUE(only_headings.is_empty());

    // The headings were made in light mode and must carry the dark colour once shown.
    rwa_theme::set_theme_mode(QStringLiteral("dark"));
    qApp->setStyleSheet(rwa_theme::get_stylesheet());
    show_and_wait(&s);
    for (QLabel* l : s.body()->findChildren<QLabel*>(QStringLiteral("sidebar_group_header")))
        EXPECT_TRUE(l->styleSheet().contains(rwa_theme::THEME().value("text_dim")));
}

TEST_F(CollapsibleSectionTest, HeaderFollowsTheLightDarkSwitch)
{
    // One section on screen at the switch, one first shown after it.
    CollapsibleSection shown(QStringLiteral("Admin"));
    CollapsibleSection later(QStringLiteral("Tools"));
    show_and_wait(&shown);
    const QString light = rwa_theme::THEME().value("text_secondary");
    rwa_theme::set_theme_mode(QStringLiteral("dark"));
    qApp->setStyleSheet(rwa_theme::get_stylesheet());
    const QString dark = rwa_theme::THEME().value("text_secondary");
    // If both modes shared this colour, the checks below could not tell a header that followed
    // from one that did not.
    ASSERT_NE(light, dark);
    show_and_wait(&later);
    for (CollapsibleSection* s : {&shown, &later}) {
        EXPECT_TRUE(s->header()->styleSheet().contains(dark)) << s->title().toStdString();
        EXPECT_TRUE(s->header()->styleSheet().contains(rwa_theme::THEME().value("accent")));
    }
}

TEST_F(CollapsibleSectionTest, AccordionKeepsOneSectionOpen)
{
    QWidget host;
    QList<CollapsibleSection*> sections;
    // isEmpty() is read before the append, so it is true for the first name alone and only RWA
    // starts open.
    for (const char* name : {"RWA", "Accounting", "Reports", "Tax", "Tools"})
        sections << new CollapsibleSection(QString::fromLatin1(name), sections.isEmpty(), &host);
    rwa_sidebar::link_accordion(sections);
    const auto open_ones = [&] {
        QStringList out;
        for (CollapsibleSection* s : sections)
            if (s->is_expanded())
                out << s->title();
        return out;
    };
    CollapsibleSection* rwa = sections.at(0);
    CollapsibleSection* reports = sections.at(2);
    EXPECT_EQ(open_ones(), QStringList({"RWA"}));

    reports->toggle();
    EXPECT_EQ(open_ones(), QStringList({"Reports"}));
    rwa->toggle();
    EXPECT_EQ(open_ones(), QStringList({"RWA"}));
    // Closing the open section opens no other: the link allows at most one open section, not
    // exactly one.
    rwa->toggle();
    EXPECT_TRUE(open_ones().isEmpty());

    // Opening without a signal leaves the others alone.
    reports->set_expanded(true);
    // The accordion acts on expanded_changed, which this call holds back, so Tools opens beside
    // Reports.
    sections.at(4)->set_expanded(true, false);
    EXPECT_EQ(open_ones(), QStringList({"Reports", "Tools"}));
}

} // namespace
