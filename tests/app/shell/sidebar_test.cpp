// Sidebar sections: the label table, the section widget and the accordion.
#include "app/sidebar.h"
#include "app/theme.h"
#include "tests/support/widget_test.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SectionForLabel, FindsTheGroupByTheFirstFittingFragment)
{
    const struct {
        const char* label;
        const char* section;
    } cases[] = {
        {"", "Other"},
        {"Flats", "RWA"},
        {"FLATS", "RWA"},
        {"flats", "RWA"},
        {"Plots", "RWA"},
        {"Billing", "RWA"},
        {"Documents", "RWA"},
        {"AI Documents Inbox", "Tools"},
        {"Ledger Balances", "Accounting"},
        {"Ledger Account", "Reports"},
        {"GSTR-3B", "Tax"},
        {"GST Returns", "Tax"},
        {"TDS Register", "Tax"},
        {"Backup & Restore", "Tools"},
        {"Period Locks", "Tools"},
        {"Users", "Admin"},
        {"Audit Log", "Admin"},
        {"Society Settings", "Settings"},
        {"Settings", "Settings"},
        {"Feedback", "Settings"},
        {"Home", "Other"},
        {"User Manual", "Other"},
        {"Receivables Aging", "Other"},
        {"Bill-wise Outstanding", "Other"},
        {"Cash-Flow Planning", "Other"},
        {"Visitor Pass", "RWA"},
        {"Verification", "Tools"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rwa_sidebar::section_for_label(QString::fromLatin1(c.label)), QString::fromLatin1(c.section))
            << c.label;
    EXPECT_EQ(rwa_sidebar::section_for_label(QString()), "Other");
}

TEST(SectionForLabel, OnlyTheWholeWordSettingsLeavesTheSidebar)
{
    for (const char* hidden : {"Settings", "settings", "  SETTINGS ", "Settings\t"})
        EXPECT_TRUE(rwa_sidebar::hidden_from_sidebar(QString::fromLatin1(hidden))) << hidden;
    for (const char* kept : {"Society Settings", "Settings Hub", "Home", ""})
        EXPECT_FALSE(rwa_sidebar::hidden_from_sidebar(QString::fromLatin1(kept))) << kept;
}

TEST(SectionOrder, RwaOpensFirstAndEverySectionOfTheTableIsListed)
{
    QStringList names;
    for (const auto& [name, open] : rwa_sidebar::SECTION_ORDER()) {
        names << name;
        EXPECT_EQ(open, name == "RWA") << name.toStdString();
    }
    EXPECT_EQ(names, QStringList({"RWA", "Accounting", "Reports", "Tax", "Tools", "Admin", "Settings", "Other"}));
    for (const auto& [fragment, section] : rwa_sidebar::LABEL_TO_SECTION())
        EXPECT_TRUE(names.contains(section)) << fragment.toStdString();
}

// ---- CollapsibleSection ---------------------------------------------------------------

class CollapsibleSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rwa_theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
    }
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
    EXPECT_EQ(closed.header()->text(), QStringLiteral("  \u25B8   REPORTS"));
    EXPECT_TRUE(closed.body()->isHidden());
    EXPECT_EQ(closed.header()->height(), 28);
    EXPECT_TRUE(closed.header()->styleSheet().contains(rwa_theme::THEME().value("text_secondary")));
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

    s.set_expanded(false);
    EXPECT_EQ(spy.count(), 0);
    s.toggle();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(s.header()->text(), QStringLiteral("  \u25BE   TOOLS"));
    EXPECT_FALSE(s.body()->isHidden());
    s.set_expanded(true);
    EXPECT_EQ(spy.count(), 1);

    s.set_expanded(false, false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(s.body()->isHidden());
    EXPECT_EQ(s.header()->text(), QStringLiteral("  \u25B8   TOOLS"));

    // A click on the header toggles.
    show_and_wait(&s);
    QTest::mouseClick(s.header(), Qt::LeftButton);
    EXPECT_TRUE(s.is_expanded());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(CollapsibleSectionTest, AddButtonMovesTheButtonIntoTheBodyKeepingItsConnection)
{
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
    EXPECT_TRUE(s.is_expanded());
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
    for (const auto& [name, open] : rwa_sidebar::SECTION_ORDER())
        sections << new CollapsibleSection(name, open, &host);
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
    rwa->toggle();
    EXPECT_TRUE(open_ones().isEmpty());

    // Opening without a signal leaves the others alone.
    reports->set_expanded(true);
    sections.at(4)->set_expanded(true, false);
    EXPECT_EQ(open_ones(), QStringList({"Reports", "Tools"}));
}

} // namespace
