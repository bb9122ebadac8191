// The menu tree: where a label goes, and how items are grouped.
#include "ui/shell/engine_page_table.h"
#include "ui/shell/menu_tree.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using menu_tree::Placement;

// Stands above the parameter list because the cases there copy it while they are built. The middle
// dot is written as an escape, so the name does not depend on the encoding of the source file.
const QString RWA = QStringLiteral("RWA \u00B7 Society");

// The section is a QString so that a case can name RWA directly, while label and group are plain
// literals, decoded as UTF-8 and Latin-1 in the test body. An empty group is a real expected
// value: the sections More and Settings place labels without one.
struct MenuCase {
    const char* label;
    QString section;
    const char* group;
};

class ResolveTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ResolveTest, PlacesTheLabel)
{
    const MenuCase& c = GetParam();
    EXPECT_EQ(menu_tree::resolve(QString::fromUtf8(c.label)), (Placement{c.section, QString::fromLatin1(c.group)}))
        << c.label;
}

// Several cases hold words that also fit a more general row, so they pin the row order. "AI
// Documents Inbox" contains "documents", which alone leads to the property group; it reaches Tools
// only while its own row is tried first. "Day  Book" with two inner spaces falls through to More,
// although "Day Book" is a books page.
INSTANTIATE_TEST_SUITE_P(
    Labels, ResolveTest,
    ::testing::Values(
        MenuCase{"", "More", ""}, MenuCase{"Home", "More", ""},
        // MenuCase is folded; the test is a substring test, so outer spaces do not
        // matter, inner ones do.
        MenuCase{"POST VOUCHER", "Accounting", "Entry"}, MenuCase{" Flats ", RWA, "Property"}, MenuCase{"Day  Book", "More", ""},
        // Specific rows stand above general ones.
        MenuCase{"TDS Reports", "Reports", "Tax"}, MenuCase{"RWA Reports", RWA, "Billing"},
        MenuCase{"AI Documents Inbox", "Tools", "AI & Documents"}, MenuCase{"Documents", RWA, "Property"},
        MenuCase{"GSTR-2B Recon", "Reports", "Tax"}, MenuCase{"Receivables Aging", "Reports", "Financial"},
        MenuCase{"Cash Book", "Reports", "Financial"}, MenuCase{"Ledger Balances", "Reports", "Books"},
        MenuCase{"User Manual", "Tools", "Help"}, MenuCase{"Users", "Tools", "Admin"}, MenuCase{"Plots", RWA, "Property"},
        MenuCase{"P & L", "Reports", "Financial"}, MenuCase{"P&L", "Reports", "Financial"},
        MenuCase{"Society Settings", "Settings", ""}, MenuCase{"Feedback", "Settings", ""},
        // The society's sign-up approvals go with its people, not to "More".
        MenuCase{"Approvals", RWA, "People"}, MenuCase{"Pending Approvals", RWA, "People"}));

// A null QString is a different state from the empty string among the cases above, and it must end
// in the same fallback.
TEST(MenuTree, NullLabelGoesToMore)
{
    EXPECT_EQ(menu_tree::resolve(QString()), (Placement{"More", ""}));
}

TEST(MenuTree, EveryRuleIsWellFormedAndReachable)
{
    // The pattern is anchored and needs at least one character. An empty needle would be contained
    // in every label and swallow all rows below it, and a capital could not match a label that has
    // been folded to lower case.
    const QRegularExpression needle_chars(QStringLiteral("^[a-z0-9 &-]+$"));
    for (size_t i = 0; i < menu_tree::RULES().size(); ++i) {
        const menu_tree::Rule& r = menu_tree::RULES()[i];
        SCOPED_TRACE(r.needle.toStdString());
        EXPECT_TRUE(needle_chars.match(r.needle).hasMatch());
        // A section missing from the order list ends the test here, while the EXPECT checks let
        // the loop go on to the remaining rows.
        ASSERT_TRUE(menu_tree::SECTION_ORDER().contains(r.section));
        bool group_listed = false;
        // The group must be listed under the rule's own section; the same group name under another
        // section does not count.
        for (const auto& [section, groups] : menu_tree::GROUP_ORDER())
            group_listed = group_listed || (section == r.section && groups.contains(r.group));
        EXPECT_TRUE(group_listed);
        // A row whose needle contains an earlier row's needle could never match.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(r.needle.contains(menu_tree::RULES()[j].needle)) << "shadowed by row " << j + 1;
        // Closes the loop over the whole lookup: a needle used as a label must come back with its
        // own row's placement.
        EXPECT_EQ(menu_tree::resolve(r.needle), (Placement{r.section, r.group}));
    }
}

// Flattens a tree to one string, so that a single comparison covers sections, groups and items
// with their order. A nameless group leaves nothing between slash and colon, as in
// "Settings/:Settings".
QString describe(const menu_tree::Tree<QString>& tree)
{
    QStringList out;
    for (const auto& s : tree)
        for (const auto& g : s.groups)
            out << s.name + QLatin1Char('/') + g.name + QLatin1Char(':') + QStringList(g.items.begin(), g.items.end()).join(QLatin1Char(','));
    return out.join(QStringLiteral(" | "));
}

TEST(MenuTree, BuildTreeOrdersSectionsAndGroupsAndKeepsItemOrder)
{
    // The input starts with Settings, yet it comes out next to last, so the order comes from the
    // section list and not from the input. Tools has no item here and does not appear at all.
    EXPECT_EQ(describe(menu_tree::build_tree(QStringList{"Settings", "Day Book", "TDS Reports", "Post Voucher",
                                                         "Trial Balance", "Home", "Members"})),
              "RWA \u00B7 Society/People:Members | Accounting/Entry:Post Voucher | Reports/Books:Day Book | "
              "Reports/Financial:Trial Balance | Reports/Tax:TDS Reports | Settings/:Settings | More/:Home");
    EXPECT_TRUE(menu_tree::build_tree(QStringList{}).empty());
    // The same label twice: both, in input order, in one group.
    EXPECT_EQ(describe(menu_tree::build_tree(QStringList{"Cash Book", "Balance Sheet", "Cash Book"})),
              "Reports/Financial:Cash Book,Balance Sheet,Cash Book");
}

TEST(MenuTree, ItemsPassThroughAndLabelErrorsReachTheCaller)
{
    struct Item {
        int id;
        QString label;
    };
    const std::vector<Item> items = {{7, "Trial Balance"}, {3, "Day Book"}};
    // The second argument tells build_tree how to read a label from an item, so the items can be
    // of a type it knows nothing about.
    const auto tree = menu_tree::build_tree(items, [](const Item& i) { return i.label; });
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].groups.size(), 2u);
    // Id 3 comes first although it was passed second: the books group stands before the financial
    // one, whatever the input order.
    EXPECT_EQ(tree[0].groups[0].items[0].id, 3);
    EXPECT_EQ(tree[0].groups[1].items[0].id, 7);
    EXPECT_THROW(menu_tree::build_tree(items, [](const Item&) -> QString { throw std::runtime_error("no label"); }),
                 std::runtime_error);
}

TEST(MenuTree, UnlistedNamesRankBehindTheListedOnes)
{
    // Ranks count from 0, and an unlisted name gets the first rank after the listed ones: 6 for a
    // section, 5 for a group under Tools. A section with no listed groups gives 0 for any group.
    EXPECT_EQ(menu_tree::detail::section_rank("Accounting"), 1);
    EXPECT_EQ(menu_tree::detail::section_rank("Zeta"), 6);
    EXPECT_EQ(menu_tree::detail::group_rank("Tools", "Help"), 4);
    EXPECT_EQ(menu_tree::detail::group_rank("Tools", "Extras"), 5);
    EXPECT_EQ(menu_tree::detail::group_rank("Elsewhere", "Anything"), 0);
}

TEST(MenuTree, EnginePagesAloneMakeNoSocietySectionAndNoStrays)
{
    QStringList labels;
    for (const engine_pages::Entry& r : engine_pages::rows())
        labels << r.label;
    for (const auto& s : menu_tree::build_tree(labels)) {
        EXPECT_NE(s.name, RWA);
        if (s.name == QLatin1String("More")) {
            // Home is the one engine label allowed to fall through to More. A page added to the
            // engine table without a matching menu rule lands here too and fails the comparison.
            ASSERT_EQ(s.groups.size(), 1u);
            EXPECT_EQ(s.groups[0].items, std::vector<QString>{"Home"});
        }
    }
}

} // namespace
