// The tile launcher of the main window, with real widgets offscreen.
#include "tests/ui/shell/nav_test_support.h"
#include "ui/shell/engine_page_table.h"
#include "ui/shell/nav_flyout.h"
#include "ui/shell/nav_launcher.h"

#include <QDir>
#include <QGridLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The cast gives null when the window's launcher is of another type, so the pointer has to be
// asserted before a test relies on it.
NavLauncher* launcher_of(MainWindow& w) { return dynamic_cast<NavLauncher*>(w.ensure_launcher()); }

// Tiles come back in the order they were added to the layout, which is the order the expected
// lists spell out. The host must carry a QGridLayout, since the cast is unchecked. An item without
// a button is skipped.
QList<QPushButton*> grid_tiles(QWidget* grid_host)
{
    QList<QPushButton*> out;
    auto* grid = static_cast<QGridLayout*>(grid_host->layout());
    for (int i = 0; i < grid->count(); ++i) {
        if (auto* b = qobject_cast<QPushButton*>(grid->itemAt(i)->widget()))
            out << b;
    }
    return out;
}

// The body top to bottom, one line per block.
QStringList body_lines(const NavLauncher& l)
{
    QStringList out;
    QVBoxLayout* body = l.body_layout();
    for (int i = 0; i < body->count(); ++i) {
        QLayoutItem* item = body->itemAt(i);
        QWidget* w = item->widget();
        // Spacers and stretches have no widget and show as "~", so an expected list also pins
        // where the body's trailing stretch sits.
        if (!w) {
            out << QStringLiteral("~");
            continue;
        }
        const QString name = w->objectName();
        if (name == QLatin1String("launcher_caption"))
            out << QStringLiteral("caption ") + static_cast<QLabel*>(w)->text();
        else if (name == QLatin1String("launcher_group"))
            out << QStringLiteral("group ") + static_cast<QLabel*>(w)->text();
        else if (name == QLatin1String("launcher_no_match"))
            out << QStringLiteral("none ") + static_cast<QLabel*>(w)->text();
        else if (name == QLatin1String("launcher_section")) {
            // The section colour is read back from the dot's style sheet. The pattern takes the
            // first "#" followed by six lowercase hex digits; with no such match the line ends in
            // a blank after the section name.
            const QString dot = w->findChild<QLabel*>(QStringLiteral("section_dot"))->styleSheet();
            const QString colour = QRegularExpression(QStringLiteral("#[0-9a-f]{6}")).match(dot).captured(0);
            out << QStringLiteral("section ") + w->findChild<QLabel*>(QStringLiteral("section_name"))->text() +
                       QLatin1Char(' ') + colour;
        } else if (name == QLatin1String("launcher_grid")) {
            QStringList tiles;
            // Icon and name are child labels, not the button's own text. An empty icon still
            // leaves its separating blank, so such a tile reads "grid  Home Loans" with two
            // blanks.
            for (QPushButton* b : grid_tiles(w))
                tiles << b->findChild<QLabel*>(QStringLiteral("tile_icon"))->text() + QLatin1Char(' ') +
                             b->findChild<QLabel*>(QStringLiteral("tile_name"))->text();
            out << QStringLiteral("grid ") + tiles.join(QStringLiteral(", "));
        } else if (name == QLatin1String("launcher_recent")) {
            QStringList chips;
            for (QPushButton* b : w->findChildren<QPushButton*>())
                chips << b->text();
            out << QStringLiteral("recent ") + chips.join(QStringLiteral(" | "));
        } else {
            // A block with an unfamiliar object name still yields a line, so a new kind of block
            // fails the comparison instead of passing unnoticed.
            out << QStringLiteral("? ") + name;
        }
    }
    return out;
}

// The tile of that label in the body as it stands (not one of a build gone).
QPushButton* tile(const NavLauncher& l, const QString& label)
{
    // Walks the current layout instead of searching children by name, because a rebuilt body may
    // still have old tiles waiting for deletion. The match is on the menu_label property, the
    // first hit wins, and null means no tile has that label.
    for (int i = 0; i < l.body_layout()->count(); ++i) {
        QWidget* block = l.body_layout()->itemAt(i)->widget();
        if (!block || block->objectName() != QLatin1String("launcher_grid"))
            continue;
        for (QPushButton* b : grid_tiles(block)) {
            if (b->property("menu_label").toString() == label)
                return b;
        }
    }
    return nullptr;
}

// Reads the preference itself, not the launcher's own reader, so a test sees what was written. A
// missing value or one that is not a list converts to an empty array and so gives an empty result.
QStringList stored_recent()
{
    QStringList out;
    for (const QJsonValue& v : prefs().get(QStringLiteral("nav_recent")).toArray())
        out << v.toString();
    return out;
}

class LauncherTest : public NavTest {};

// ---- Content ------------------------------------------------------------------------------

TEST_F(LauncherTest, FullViewPinsDashboardAndGroupsPagesWithQuickSetupAmongTheSettings)
{
    // The page registered as "Home" is shown as Dashboard in a block of its own and does not come
    // up again further down. The Store tile appears although five_pages() registers no such page.
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    ASSERT_TRUE(l);
    EXPECT_EQ(body_lines(*l),
              QStringList({"caption \U0001F3E0  DASHBOARD", "grid \U0001F3E0 Dashboard", "section Accounting #34d399",
                           "group ENTRY", "grid \u270F Post Voucher", "group STORE", "grid \U0001F3EA Store",
                           "section Reports #f59e0b", "group BOOKS",
                           "grid \U0001F4CB Day Book", "group FINANCIAL", "grid \U0001F4CA Trial Balance",
                           "section Settings #f472b6", "grid \u2699 Settings, \u2699 Quick Setup", "~"}));
    // Without a search text there is no first match, which is why Enter does nothing in the full
    // view.
    EXPECT_FALSE(l->first_match());
}

TEST_F(LauncherTest, WithoutASettingsPageQuickSetupGetsItsOwnSectionAndWithoutAWizardNone)
{
    // Settings is the last entry of five_pages(), so pop_back() removes exactly that page while
    // the wizard stays available.
    NavSetup s = five_pages();
    s.pages.pop_back();
    s.pages.push_back({"Home Loans", ""});
    NavTestWindow* w = make_shown(s);
    w->open_launcher();
    const QStringList lines = body_lines(*launcher_of(*w));
    // The last five lines cover both sections under test and the closing stretch: Home Loans lands
    // under More, and Quick Setup brings a Settings section although no Settings page is
    // registered.
    EXPECT_EQ(lines.mid(lines.size() - 5),
              QStringList({"section More #94a3b8", "grid  Home Loans", "section Settings #f472b6",
                           "grid \u2699 Quick Setup", "~"}));

    NavTestWindow* plain = make_shown(five_pages(false));
    plain->open_launcher();
    EXPECT_FALSE(body_lines(*launcher_of(*plain)).join('\n').contains("Quick Setup"));
}

TEST_F(LauncherTest, ATileGridKeepsFourEqualColumns)
{
    NavSetup s;
    s.pages = {{"Home", ""}};
    for (const char* l : {"Cash Book", "Bank Book", "Trial Balance", "Balance Sheet", "P & L"})
        s.pages.push_back({QString::fromLatin1(l), "r"});
    NavTestWindow* w = make_shown(s);
    w->resize(1280, 780);
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    // Layout requests are posted events. Until they are handled, the widths, heights and positions
    // read below are not settled.
    QApplication::processEvents();
    EXPECT_EQ(body_lines(*l).at(1), "grid \U0001F3E0 Dashboard"); // an empty icon shows the house
    QPushButton* dashboard = tile(*l, "Dashboard");
    QPushButton* fifth = tile(*l, "P & L");
    QPushButton* first = tile(*l, "Cash Book");
    auto* grid = static_cast<QGridLayout*>(fifth->parentWidget()->layout());
    int row = 0, col = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(fifth), &row, &col, &rs, &cs);
    // Rows and columns count from zero, so (1, 0) is the start of the second row.
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(1, 0));
    EXPECT_EQ(fifth->width(), first->width());
    EXPECT_EQ(first->height(), 58);
    // Dashboard is alone in its grid yet as wide as a tile from a filled one, so empty columns
    // have to keep their share of the width.
    EXPECT_EQ(dashboard->width(), first->width());
    // Four tiles together stay narrower than the grid, which leaves room for the gaps between
    // columns.
    EXPECT_LT(first->width() * 4, fifth->parentWidget()->width());
}

// ---- Search -----------------------------------------------------------------------------------

TEST_F(LauncherTest, SearchNarrowsToAFlatListOfMatches)
{
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    // A search text is trimmed and matched as one case-insensitive piece of the shown label: "
    // SETUP  " finds Quick Setup, but "voucher post" finds nothing because the words are in the
    // wrong order. "home" fails too, as that page is shown as Dashboard. The expected first match
    // pairs a page index with the label, so Post Voucher gives 1, while Quick Setup, which is no
    // page, gives -1.
    const struct {
        const char* typed;
        QStringList lines;
        std::optional<std::pair<int, QString>> first;
    } cases[] = {
        {"a", {"caption RESULTS \u00B7 3", "grid \U0001F3E0 Dashboard, \U0001F4CB Day Book, \U0001F4CA Trial Balance", "~"},
         std::make_pair(0, QStringLiteral("Dashboard"))},
        {"  SETUP  ", {"caption RESULTS \u00B7 1", "grid \u2699 Quick Setup", "~"}, std::make_pair(-1, QStringLiteral("Quick Setup"))},
        {"home", {"caption RESULTS \u00B7 0", "none No menu items match your search.", "~"}, std::nullopt},
        {"post vou", {"caption RESULTS \u00B7 1", "grid \u270F Post Voucher", "~"}, std::make_pair(1, QStringLiteral("Post Voucher"))},
        {"voucher post", {"caption RESULTS \u00B7 0", "none No menu items match your search.", "~"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        l->search_box()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(body_lines(*l), c.lines);
        EXPECT_EQ(l->first_match(), c.first);
    }
    // Blanks only: the full view again.
    QTest::keyClicks(l->search_box(), "");
    // Blanks trim to nothing, so they must count as no search, not as a search without results.
    l->search_box()->setText(QStringLiteral("   "));
    EXPECT_EQ(body_lines(*l).first(), "caption \U0001F3E0  DASHBOARD");
    EXPECT_FALSE(l->first_match());
}

TEST_F(LauncherTest, EnterOpensTheFirstMatchAndOnlyWhenThereIsOne)
{
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    QTest::keyClick(l->search_box(), Qt::Key_Return); // full view: nothing
    EXPECT_TRUE(l->isVisible());
    QTest::keyClicks(l->search_box(), "trial");
    // Qt reports the keypad's Enter and the main Return as different keys, so this test presses
    // one here and the other for the wizard.
    QTest::keyClick(l->search_box(), Qt::Key_Enter);
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(current_label(*w), "Trial Balance");
    EXPECT_EQ(stored_recent(), QStringList({"Trial Balance"}));

    // Enter on Quick Setup: the launcher closes first, nothing is recorded.
    bool closed_before_wizard = false;
    // The hook runs from the test wizard's zero timer, while the dialog is open, so it records
    // whether the launcher was already hidden by then. It captures locals by reference and must
    // not run after this test body ends.
    w->setup.on_wizard = [&] { closed_before_wizard = !l->isVisible(); };
    w->open_launcher();
    QTest::keyClicks(l->search_box(), "quick");
    QTest::keyClick(l->search_box(), Qt::Key_Return);
    EXPECT_EQ(w->wizard_runs, 1);
    EXPECT_TRUE(closed_before_wizard);
    // Quick Setup is not a page, so the list still holds just the page opened before it.
    EXPECT_EQ(stored_recent(), QStringList({"Trial Balance"}));
}

// The Store is a window of its own, not a page: the launcher offers it among
// the pages all the same, as a tile and as a search result, and opens it.
TEST_F(LauncherTest, TheStoreIsATileAndASearchResultThatOpenItsWindow)
{
    NavSetup s = five_pages();
    s.pages.push_back({"Backup & Restore", "\U0001F4BE"}); // holds the word "store" too
    // The window is created directly because make() passes false as the second argument of
    // new_company_context().
    NavTestWindow* w = MainWindow::create<NavTestWindow>(new_company_context(QStringLiteral("Green Mart"), true), s);
    show_and_wait(w);
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    QPushButton* store_tile = tile(*l, "Store");
    ASSERT_TRUE(store_tile);
    QTest::mouseClick(store_tile, Qt::LeftButton);
    EXPECT_FALSE(l->isVisible());
    ASSERT_TRUE(w->store_window());
    EXPECT_TRUE(w->store_window()->isVisible());
    EXPECT_TRUE(stored_recent().isEmpty()); // a window, not a page: no recent chip
    // Closed so that the visibility check after Enter proves a fresh opening and not the window
    // left over from the click.
    w->store_window()->close();

    w->open_launcher();
    QTest::keyClicks(l->search_box(), "store");
    EXPECT_EQ(body_lines(*l),
              QStringList({"caption RESULTS \u00B7 2", "grid \U0001F3EA Store, \U0001F4BE Backup & Restore", "~"}));
    // The Store has no page index; a constant takes its place in the pair, and the Enter handling
    // has to tell it from a real page.
    EXPECT_EQ(l->first_match(), std::make_pair(nav_launcher::STORE_INDEX, QStringLiteral("Store")));
    QTest::keyClick(l->search_box(), Qt::Key_Return);
    EXPECT_FALSE(l->isVisible());
    EXPECT_TRUE(w->store_window()->isVisible());
    // Both entries match "store", so this makes sure that Enter acted on the first and did not
    // also move to the page behind the second.
    EXPECT_NE(current_label(*w), "Backup & Restore");
}

// ---- Opening and closing ----------------------------------------------------------------------

TEST_F(LauncherTest, MenuButtonCtrlQAndTheMenuKeyOpenAfreshAndEscClosesInTwoSteps)
{
    NavTestWindow* w = make_shown();
    EXPECT_FALSE(w->menu_btn()->isHidden());
    EXPECT_TRUE(w->sidebar()->isHidden()); // launcher mode by default
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    NavLauncher* l = launcher_of(*w);
    ASSERT_TRUE(l && l->isVisible());
    EXPECT_TRUE(l->search_box()->hasFocus());
    // The launcher is an overlay inside the window: its geometry, in the window's coordinates,
    // covers the full client area.
    EXPECT_EQ(l->geometry(), w->rect());
    EXPECT_TRUE(w->isVisible()); // Ctrl+Q never quits

    // Some text has to be present before each reopening, otherwise the empty box checked
    // afterwards would prove nothing.
    QTest::keyClicks(l->search_box(), "day");
    QTest::keyClick(l->search_box(), Qt::Key_Menu);
    EXPECT_TRUE(l->isVisible());
    EXPECT_EQ(l->search_box()->text(), ""); // opened afresh
    EXPECT_EQ(body_lines(*l).first(), "caption \U0001F3E0  DASHBOARD");

    QTest::keyClicks(l->search_box(), "day");
    // The shortcut is sent to the search box this time, so it must also work while the line edit
    // has the focus.
    QTest::keyClick(l->search_box(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(l->search_box()->text(), "");

    QTest::keyClicks(l->search_box(), "day");
    // With text in the box, the first Esc clears it and keeps the launcher open; the second finds
    // the box empty and closes.
    QTest::keyClick(l->search_box(), Qt::Key_Escape);
    EXPECT_TRUE(l->isVisible());
    EXPECT_EQ(l->search_box()->text(), "");
    QTest::keyClick(l->search_box(), Qt::Key_Escape);
    EXPECT_FALSE(l->isVisible());

    QTest::mouseClick(w->menu_btn(), Qt::LeftButton);
    EXPECT_TRUE(l->isVisible());
    EXPECT_EQ(launcher_of(*w), l); // one launcher per window
    // Esc with the focus elsewhere in the overlay.
    tile(*l, "Day Book")->setFocus();
    // The box is empty after the fresh opening, so a single Esc is enough here, even though a tile
    // receives the key.
    QTest::keyClick(tile(*l, "Day Book"), Qt::Key_Escape);
    EXPECT_FALSE(l->isVisible());
    QTest::mouseClick(w->menu_btn(), Qt::LeftButton);
    QTest::mouseClick(l->close_button(), Qt::LeftButton);
    EXPECT_FALSE(l->isVisible());
}

TEST_F(LauncherTest, PanelIsSizedFromTheWindowAtEachOpening)
{
    NavTestWindow* w = make_shown();
    // Both cases fit 92 percent of the window's width and 90 percent of its height, rounded down:
    // 1280 * 0.92 = 1177.6 gives 1177, and 768 * 0.9 = 691.2 gives 691.
    const struct {
        QSize window;
        QSize panel;
    } cases[] = {{{1000, 700}, {920, 630}}, {{1280, 768}, {1177, 691}}};
    for (const auto& c : cases) {
        w->resize(c.window);
        QApplication::processEvents();
        // The launcher is still open from the first case when the second begins, so opening it
        // again has to measure the window anew.
        w->open_launcher();
        EXPECT_EQ(launcher_of(*w)->panel()->size(), c.panel);
        EXPECT_EQ(launcher_of(*w)->size(), c.window);
    }
}

TEST_F(LauncherTest, MouseClosesOnTheBackdropAndOnRightClicksOnly)
{
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    QApplication::processEvents();
    const QRect panel = l->panel()->geometry();
    // The event goes to the launcher itself and not to a child under the point, so the launcher
    // must tell panel from backdrop by position. This point lies just inside the panel's lower
    // edge.
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(panel.center().x(), panel.bottom() - 4));
    EXPECT_TRUE(l->isVisible());
    // Halfway between the overlay's corner and the panel's corner, hence on the backdrop.
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(panel.left() / 2, panel.top() / 2 + 1));
    EXPECT_FALSE(l->isVisible());

    w->open_launcher();
    const int before = w->current_index();
    // A right click on a tile closes the launcher without choosing the page: neither the current
    // index nor the recent list may change.
    QTest::mouseClick(tile(*l, "Day Book"), Qt::RightButton);
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(w->current_index(), before);
    EXPECT_TRUE(stored_recent().isEmpty());
}

// ---- Recent pages -------------------------------------------------------------------------------

TEST_F(LauncherTest, RecentListKeepsSixLabelsNewestFirstWithoutDuplicates)
{
    // Choosing a label puts it in front, removes its older entry and then cuts the list to six.
    // With 1 to 8 stored, choosing "3" gives 3, 1, 2, 4, 5, 6, so 7 and 8 drop off. With 1 to 6
    // stored, the new "7" pushes out 6.
    const struct {
        QJsonValue stored;
        const char* chosen;
        QStringList after;
    } cases[] = {
        {QJsonValue(), "A", {"A"}},
        {QJsonArray{"B", "A"}, "A", {"A", "B"}},
        {QJsonArray{"1", "2", "3", "4", "5", "6"}, "7", {"7", "1", "2", "3", "4", "5"}},
        {QJsonArray{"1", "2", "3", "4", "5", "6", "7", "8"}, "3", {"3", "1", "2", "4", "5", "6"}},
        {QJsonValue("Day Book"), "A", {"A"}}, // not a list: empty
        {QJsonValue(42), "A", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Cleared for each case, because the first one stores nothing and would otherwise read a
        // leftover list.
        prefs().remove(QStringLiteral("nav_recent"));
        if (!c.stored.isUndefined() && !c.stored.isNull())
            prefs().set(QStringLiteral("nav_recent"), c.stored);
        // A missing value, a text and a number must all read as an empty list before anything is
        // recorded.
        if (!c.stored.isArray())
            EXPECT_TRUE(nav_launcher::recent_labels().isEmpty());
        nav_launcher::record_recent(QString::fromLatin1(c.chosen));
        EXPECT_EQ(stored_recent(), c.after);
    }
}

TEST_F(LauncherTest, ChosenPagesShowAsRecentChipsAcrossRestarts)
{
    // The added page gets index 5, after the five at 0 to 4, and shares its label with the page at
    // index 3.
    NavSetup s = five_pages();
    s.pages.push_back({"Trial Balance", "\U0001F9EE"}); // a second page of that label
    NavTestWindow* w = make_shown(s);
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    QTest::mouseClick(tile(*l, "Day Book"), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Day Book");
    EXPECT_FALSE(l->isVisible());
    w->open_launcher();
    QTest::mouseClick(tile(*l, "Dashboard"), Qt::LeftButton);
    EXPECT_EQ(w->current_index(), 0);
    // The entry is the shown label "Dashboard", not the registered "Home", and the newest choice
    // comes first.
    EXPECT_EQ(stored_recent(), QStringList({"Dashboard", "Day Book"}));
    // A label that is no page here any more.
    prefs().set(QStringLiteral("nav_recent"), QJsonArray{"Dashboard", "Trial Balance", "Old Page", "Day Book"});
    delete w;

    // A new process reads the file again.
    prefs().reload();
    NavTestWindow* again = make_shown(s);
    again->open_launcher();
    NavLauncher* l2 = launcher_of(*again);
    const QStringList lines = body_lines(*l2);
    EXPECT_EQ(lines.at(2), "caption \u2B50  RECENT");
    // Two of the four stored labels become chips: Dashboard is left out, as it already has its
    // pinned tile, and Old Page names no registered page. The Trial Balance chip carries the icon
    // of the later page.
    EXPECT_EQ(lines.at(3), "recent \U0001F9EE  Trial Balance | \U0001F4CB  Day Book");
    // The chip opens the page registered later under that label.
    QPushButton* chip = l2->body()->findChild<QWidget*>(QStringLiteral("launcher_recent"))->findChild<QPushButton*>();
    QApplication::processEvents();
    EXPECT_EQ(chip->height(), 34);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(again->current_index(), 5);
    EXPECT_EQ(stored_recent().first(), "Trial Balance");
    // Other ways of moving leave the list alone.
    again->select_page(2);
    again->go_back();
    EXPECT_EQ(stored_recent().first(), "Trial Balance");
}

// ---- Registry, theme, ownership ---------------------------------------------------------------------

TEST_F(LauncherTest, OnlyRegisteredPagesHaveTilesAndALaterPageAppearsByRegistrationAlone)
{
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    EXPECT_EQ(tile(*l, "Bank Reconciliation"), nullptr);
    // The page is registered while the launcher already exists. No section or group is passed, so
    // the label alone has to place it under its heading at the next opening.
    const int index = w->register_page(QStringLiteral("Bank Reconciliation"), QStringLiteral("\U0001F3E6"),
                                       new NavTestPage(QStringLiteral("Bank Reconciliation")));
    w->open_launcher();
    const QStringList lines = body_lines(*l);
    const qsizetype at = lines.indexOf("group RECONCILIATION");
    // indexOf() gives -1 for a missing heading; stopping here keeps the next line from reading an
    // unrelated entry.
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.at(at + 1), "grid \U0001F3E6 Bank Reconciliation");
    ASSERT_TRUE(tile(*l, "Bank Reconciliation")) << lines.join('\n').toStdString();
    QTest::mouseClick(tile(*l, "Bank Reconciliation"), Qt::LeftButton);
    EXPECT_EQ(w->current_index(), index);
}

TEST_F(LauncherTest, ThemeSwitchRestylesTheFrameAndTheOpenBody)
{
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    // The launcher stays open during the switch, so the frame and the tiles already on show both
    // have to take the new colours.
    w->set_theme(QStringLiteral("dark"));
    const theme::Palette& dark = theme::THEME_DARK();
    EXPECT_TRUE(l->panel()->styleSheet().contains(dark.value("bg_sidebar")));
    EXPECT_TRUE(l->search_box()->styleSheet().contains(dark.value("bg_hover")));
    // The tile is looked up after the switch, since a pointer taken earlier could belong to a body
    // that has been replaced.
    EXPECT_TRUE(tile(*l, "Day Book")->styleSheet().contains(dark.value("bg_hover")));
    EXPECT_TRUE(l->isVisible());
}

TEST_F(LauncherTest, RebuildsLeaveNoWidgetWithoutAnOwner)
{
    // The baseline is taken before the window exists, so top-level widgets from elsewhere do not
    // count against the launcher.
    const QStringList before = orphan_widgets();
    NavTestWindow* w = make_shown();
    w->open_launcher();
    NavLauncher* l = launcher_of(*w);
    QTest::keyClicks(l->search_box(), "bo");
    QTest::keyClick(l->search_box(), Qt::Key_Escape);
    w->set_theme(QStringLiteral("dark"));
    w->open_launcher();
    // Checked before deferred deletions run: a block detached from its parent and merely waiting
    // for deletion would show up here as a top-level widget.
    EXPECT_EQ(orphan_widgets(), before);
    // Deferred deletions normally wait for control to return to the event loop, so they are
    // delivered by hand before the second check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(orphan_widgets(), before);
}

} // namespace

namespace {

// Every page of the engine's table, for a look at the full product.
NavSetup engine_product()
{
    // Pages follow the order of the engine's table. Only label and icon are taken over, so
    // section_above stays empty.
    NavSetup s;
    for (const engine_pages::Entry& r : engine_pages::rows())
        s.pages.push_back({r.label, r.icon});
    s.wizard = true;
    return s;
}

TEST_F(NavTest, LauncherAndFlyoutRenderInLightAndDark)
{
    // Set before the window is made, because launcher mode is the default and hides the sidebar
    // photographed below.
    prefs().set(QStringLiteral("nav_mode"), QStringLiteral("sidebar"));
    prefs().set(QStringLiteral("nav_recent"), QJsonArray{"Trial Balance", "Day Book", "GSTR-3B"});
    NavTestWindow* w = make_shown(engine_product());
    // Without this variable the path is empty and no image is saved, but the colour checks still
    // run.
    const QString dir = qEnvironmentVariable("ACCTARSK_TEST_SHOTS");
    for (const char* mode : {"light", "dark"}) {
        w->set_theme(QString::fromLatin1(mode));
        // The flyout of the reports, as a hover opens it.
        w->nav_flyout()->show_for(QStringLiteral("Reports"), w->nav_container()->itemAt(1)->widget());
        QApplication::processEvents();
        const QImage rail = w->grab().toImage();
        // Beside the text of a page button, the card shows through.
        NavButton* day_book = w->pages().at(size_t(w->page_index("Day Book"))).button;
        // The image covers the whole window, so the point, 6 pixels in from the button's right
        // edge at half height, is mapped to window coordinates.
        const QPoint beside = day_book->mapTo(w, QPoint(day_book->width() - 6, day_book->height() / 2));
        EXPECT_EQ(rail.pixelColor(beside), QColor(theme::THEME().value("bg_sidebar"))) << mode;
        w->nav_flyout()->hide();

        const LauncherShot shot = grab_open_launcher(*w);
        NavLauncher* l = shot.launcher;
        ASSERT_TRUE(l);
        EXPECT_EQ(shot.panel, QColor(theme::THEME().value("bg_sidebar"))) << mode;
        if (!dir.isEmpty()) {
            rail.save(QDir(dir).filePath(QStringLiteral("engine_flyout_%1.png").arg(QString::fromLatin1(mode))));
            shot.image.save(QDir(dir).filePath(QStringLiteral("engine_launcher_%1.png").arg(QString::fromLatin1(mode))));
            QTest::keyClicks(l->search_box(), "gst");
            QApplication::processEvents();
            w->grab().save(QDir(dir).filePath(QStringLiteral("engine_search_%1.png").arg(QString::fromLatin1(mode))));
        }
        // Closed so that the dark pass starts without the overlay covering the rail.
        l->close_launcher();
    }
}

} // namespace
