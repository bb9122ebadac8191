/*
 * Drives the whole store window offscreen: its title, the sidebar and page stack, the keyboard
 * shortcuts, the launcher laid over the pages, and the limits set by permissions. Most tests open
 * a window on the fixture's two engines, change the database behind it, and then use keys, buttons
 * or select_page to see what the pages show. Message boxes are collected by the fixture, so a test
 * can require one or require silence. The launcher's grid is also tested alone, on a small host
 * that just records which page was chosen.
 */
#include "ui/store/store_window.h"

#include "core/platform/branding.h"
#include "tests/support/log_capture.h"
#include "tests/ui/store/store_ui_fixture.h"
#include "ui/kit/stylesheet.h"
#include "ui/kit/theme.h"
#include "ui/store/inventory_page.h"
#include "ui/store/purchasing_page.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

using namespace store;

// Blanks and dashes go from both ends only, so "A — B" keeps its inner dash. A name made of
// nothing else, such as " — — ", ends up empty and gives the same title as no company.
TEST(StoreWindowTitle, TrimsBlanksAndDashesFromTheCompanyName)
{
    const struct {
        QString company;
        QString title;
    } cases[] = {
        {QString(), QStringLiteral("Books Qelvo — Store")},
        {QStringLiteral("Green Mart"), QStringLiteral("Books Qelvo — Store — Green Mart")},
        {QStringLiteral("  — Green Mart —  "), QStringLiteral("Books Qelvo — Store — Green Mart")},
        {QStringLiteral(" — — "), QStringLiteral("Books Qelvo — Store")},
        {QStringLiteral("A — B"), QStringLiteral("Books Qelvo — Store — A — B")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store_window_title(QStringLiteral("Books Qelvo"), c.company), c.title) << c.company.toStdString();
}

class StoreWindowTest : public StoreUiFixture {
protected:
    void SetUp() override
    {
        StoreUiFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
    }
    void TearDown() override
    {
        // The window was built on `*se` and `*ss`, and the base TearDown resets `ss`, so the
        // window must go first.
        w.reset();
        StoreUiFixture::TearDown();
    }
    StoreWindow& open(const QString& name = QStringLiteral("Green Mart"))
    {
        w = std::make_unique<StoreWindow>(*se, *ss, name);
        show_and_wait(w.get());
        return *w;
    }
    // The position among the sidebar buttons, which matches the page index; -1 when none is
    // checked.
    int checked_button() const { return w->group()->buttons().indexOf(w->group()->checkedButton()); }
    // An unchecked cast that relies on Inventory being page 2. Reordering the pages breaks it, and
    // likewise the casts of page 3 to PurchasingPage.
    InventoryPage* inventory() const { return static_cast<InventoryPage*>(w->pages()[2].page); }
    void key(const QKeySequence& seq)
    {
        // A closed modal dialog leaves no window active offscreen.
        QApplication::setActiveWindow(w.get());
        QTest::keySequence(w.get(), seq);
        QApplication::processEvents();
    }

    std::unique_ptr<StoreWindow> w;
};

TEST_F(StoreWindowTest, BuildsSevenPagesAndOpensOnTheDashboard)
{
    StoreWindow& win = open();
    EXPECT_EQ(win.windowTitle(), branding::product_name() + QStringLiteral(" — Store — Green Mart"));
    const QStringList labels{QStringLiteral("Dashboard"), QStringLiteral("Counter"),   QStringLiteral("Inventory"),
                             QStringLiteral("Purchasing"), QStringLiteral("Customers"), QStringLiteral("Returns"),
                             QStringLiteral("Settings")};
    // Stops the test on a wrong count, because the loop indexes pages, stack and buttons by the
    // same number.
    ASSERT_EQ(win.pages().size(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(win.pages()[i].label, labels[i]);
        EXPECT_EQ(win.stack->widget(i), win.pages()[i].page);
        EXPECT_EQ(win.group()->buttons()[i]->text(),
                  QStringLiteral("  ") + win.pages()[i].icon + QStringLiteral("   ") + labels[i]);
    }
    EXPECT_EQ(win.stack->currentIndex(), 0);
    EXPECT_EQ(checked_button(), 0);
    EXPECT_EQ(win.size(), QSize(1180, 760));
}

TEST_F(StoreWindowTest, CtrlDigitsSwitchPagesAndRefreshThemEachTime)
{
    open();
    // The page was filled while the window was built, so items added afterwards show up only once
    // a refresh runs.
    EXPECT_EQ(held_rows(inventory()->table()), 0);
    item(QStringLiteral("A-1"));
    key(QKeySequence(QStringLiteral("Ctrl+3")));
    EXPECT_EQ(w->stack->currentIndex(), 2);
    EXPECT_EQ(checked_button(), 2);
    EXPECT_EQ(held_rows(inventory()->table()), 1);

    // The button of the page on show refreshes it again.
    item(QStringLiteral("A-2"));
    w->group()->buttons()[2]->click();
    EXPECT_EQ(checked_button(), 2);
    EXPECT_EQ(held_rows(inventory()->table()), 2);

    // Ctrl+n selects index n - 1: Ctrl+7 is the last of the seven pages, and Ctrl+8 has no page
    // and leaves both stack and button at 6.
    key(QKeySequence(QStringLiteral("Ctrl+7")));
    EXPECT_EQ(w->stack->currentIndex(), 6);
    key(QKeySequence(QStringLiteral("Ctrl+8")));
    EXPECT_EQ(w->stack->currentIndex(), 6);
    EXPECT_EQ(checked_button(), 6);
}

TEST_F(StoreWindowTest, PageKeysReachOnlyThePageOnShow)
{
    open();
    w->select_page(2);
    bool item_dialog = false;
    // Set up before the key is sent, so that the timer is already polling when the dialog appears
    // and can reject it. The flag stays false if F2 opens no item dialog.
    on_dialog<ItemDialog>([&](ItemDialog* d) {
        item_dialog = true;
        d->reject();
    });
    key(QKeySequence(Qt::Key_F2));
    EXPECT_TRUE(item_dialog);
    key(QKeySequence(Qt::Key_F9)); // purchasing's key: not bound on the inventory page
    // Gives a late box time to appear; without it the empty list below would prove little.
    drain_events();
    EXPECT_TRUE(boxes.seen.isEmpty());
    w->select_page(3);
    // No supplier exists in this test, so the request to add one is the sign that F9 reached the
    // purchasing page.
    key(QKeySequence(Qt::Key_F9));
    ASSERT_EVENTUALLY_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Add a supplier first (F6)."));
}

TEST_F(StoreWindowTest, FailingRefreshOnShowStaysSilentButIsLogged)
{
    open();
    item(QStringLiteral("A-1"));
    w->select_page(2);
    ASSERT_EQ(held_rows(inventory()->table()), 1);
    // Renaming the table makes the page's next query fail. The one row loaded before must still be
    // there afterwards: a failed refresh keeps the old rows and does not stop the page switch.
    s->execute(QStringLiteral("ALTER TABLE store_items RENAME TO store_items_gone"));
    LogCapture log;
    w->select_page(2);
    EXPECT_EQ(w->stack->currentIndex(), 2);
    EXPECT_EQ(checked_button(), 2);
    EXPECT_EQ(held_rows(inventory()->table()), 1);
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_TRUE(log.all().contains(QStringLiteral("Inventory"))) << log.all().toStdString();
}

TEST_F(StoreWindowTest, OpensWhenAPageCannotBeFilledAndSaysWhyOnThatPage)
{
    // Renamed before the window exists, so here the very first fill fails. The window must still
    // open on the dashboard, with the error, naming the table, in the purchasing page's own status
    // line.
    s->execute(QStringLiteral("ALTER TABLE store_purchase_orders RENAME TO store_purchase_orders_gone"));
    StoreWindow& win = open();
    auto* purchasing = static_cast<PurchasingPage*>(win.pages()[3].page);
    EXPECT_TRUE(purchasing->status()->text().contains(QStringLiteral("store_purchase_orders")))
        << purchasing->status()->text().toStdString();
    EXPECT_EQ(win.stack->currentIndex(), 0);
}

// A status line may carry an error that quotes names from the data: every
// page that has one shows it as plain text.
TEST_F(StoreWindowTest, EveryStatusLineIsPlainText)
{
    StoreWindow& win = open();
    for (const StorePageEntry& entry : win.pages()) {
        SCOPED_TRACE(entry.label.toStdString());
        const QLabel* status = static_cast<StorePage*>(entry.page)->status_label();
        // The dashboard has no status line, so null is right for it and an error for any other
        // page.
        if (entry.label == QLatin1String("Dashboard")) {
            EXPECT_EQ(status, nullptr);
            continue;
        }
        ASSERT_NE(status, nullptr);
        // A QLabel left at its default guesses the format, and would draw a name like
        // "<b>Rice</b>" in bold instead of showing it as written.
        EXPECT_EQ(status->textFormat(), Qt::PlainText);
    }
}

TEST_F(StoreWindowTest, MenuKeysAndButtonToggleTheLauncherOverThePages)
{
    open();
    StoreLauncher* launcher = w->launcher();
    EXPECT_FALSE(launcher->isVisible());
    // Each key is sent twice, since the same key both opens and closes the launcher. Open, it
    // covers the central widget exactly.
    for (const QKeySequence& seq : {QKeySequence(QStringLiteral("Ctrl+Q")), QKeySequence(Qt::Key_Menu)}) {
        key(seq);
        EXPECT_TRUE(launcher->isVisible());
        EXPECT_EQ(launcher->geometry(), w->centralWidget()->rect());
        key(seq);
        EXPECT_FALSE(launcher->isVisible());
    }
    auto* menu = w->findChild<QPushButton*>(QStringLiteral("store_menu_button"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->text(), QStringLiteral("  ☰   Menu  (Ctrl+Q)"));
    menu->click();
    EXPECT_TRUE(launcher->isVisible());

    // Ctrl+5 under the open launcher switches the page beneath it.
    key(QKeySequence(QStringLiteral("Ctrl+5")));
    EXPECT_EQ(w->stack->currentIndex(), 4);
    EXPECT_TRUE(launcher->isVisible());
}

TEST_F(StoreWindowTest, SidebarKeepsItsWidthAndColoursOfWhenItWasBuilt)
{
    open();
    QWidget* sidebar = w->findChild<QWidget*>(QStringLiteral("store_sidebar"));
    ASSERT_TRUE(sidebar);
    w->resize(1600, 800);
    QApplication::processEvents();
    EXPECT_EQ(sidebar->width(), 196);
    // The sidebar keeps its 196 pixels, and all the remaining width goes to the page stack.
    EXPECT_EQ(w->stack->width(), w->centralWidget()->width() - 196);
    const QString style = sidebar->styleSheet();
    EXPECT_TRUE(style.contains(theme::at(QStringLiteral("bg_sidebar"))));
    theme::set_theme_mode(QStringLiteral("dark"));
    EXPECT_EQ(sidebar->styleSheet(), style);
    theme::set_theme_mode(QStringLiteral("light"));
}

TEST_F(StoreWindowTest, LauncherTilesFollowThePagesAndSelectThem)
{
    open();
    StoreLauncher* launcher = w->launcher();
    launcher->open_launcher();
    launcher->open_launcher(); // twice: every tile still once
    QGridLayout* grid = launcher->grid();
    // Seven pages and two coming-soon entries, three to a row. Entry i sits at row i / 3, column i
    // % 3: Inventory (2) at (0, 2), Settings (6) at (2, 0), and the coming-soon tiles (7 and 8) at
    // (2, 1) and (2, 2).
    ASSERT_EQ(grid->count(), 9);
    const auto tile = [&](int row, int col) {
        return qobject_cast<QPushButton*>(grid->itemAtPosition(row, col)->widget());
    };
    // A tile shows its icon and name in child labels, not in the button's own text, so they are
    // collected from there.
    const auto names = [](QPushButton* b) {
        QStringList out;
        for (QLabel* l : b->findChildren<QLabel*>())
            out << l->text();
        return out;
    };
    EXPECT_EQ(names(tile(0, 2)), (QStringList{QStringLiteral("📦"), QStringLiteral("Inventory")}));
    EXPECT_EQ(names(tile(2, 0)), (QStringList{QStringLiteral("⚙"), QStringLiteral("Settings")}));
    EXPECT_EQ(names(tile(2, 1)), (QStringList{QStringLiteral("🤖"), QStringLiteral("AI Assistant  (soon)")}));
    EXPECT_FALSE(tile(2, 2)->isEnabled());
    EXPECT_EQ(tile(2, 2)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(tile(0, 0)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(launcher->panel()->size(), QSize(int(w->centralWidget()->width() * 0.7),
                                                int(w->centralWidget()->height() * 0.72)));

    tile(2, 1)->click(); // coming soon: nothing
    EXPECT_TRUE(launcher->isVisible());
    tile(0, 2)->click();
    EXPECT_FALSE(launcher->isVisible());
    EXPECT_EQ(w->stack->currentIndex(), 2);
    EXPECT_EQ(checked_button(), 2);
}

TEST_F(StoreWindowTest, TilesKeepTheirHeightUnderTheApplicationStylesheet)
{
    // An application stylesheet reaches every widget, so its button rules meet the tiles' own
    // height. It outlives the window, hence the reset at the end for the tests that follow.
    qApp->setStyleSheet(theme::get_stylesheet());
    open();
    w->launcher()->open_launcher();
    QApplication::processEvents();
    for (QPushButton* tile : w->launcher()->findChildren<QPushButton*>())
        EXPECT_GE(tile->height(), 96);
    qApp->setStyleSheet(QString());
}

TEST_F(StoreWindowTest, LauncherClosesOnEscapeRightButtonAndClicksOutsideThePanel)
{
    open();
    StoreLauncher* launcher = w->launcher();
    // Sends the press straight to the launcher, past any tile or panel under that point, so only
    // the position and the button decide what happens. `at` is in the launcher's coordinates.
    const auto press = [&](Qt::MouseButton button, QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, at, launcher->mapToGlobal(at), button, button, {});
        QApplication::sendEvent(launcher, &e);
    };
    const QRect panel = launcher->panel()->geometry();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool stays_open;
    };
    // The actions read the panel's geometry when they run, after the launcher was opened and
    // events processed, and not when this table is built.
    const Case cases[] = {
        {"escape", [&] { QTest::keyClick(launcher, Qt::Key_Escape); }, false},
        {"right button on the panel", [&] { press(Qt::RightButton, launcher->panel()->geometry().center()); }, false},
        {"back button", [&] { press(Qt::BackButton, launcher->panel()->geometry().center()); }, false},
        {"left click outside", [&] { press(Qt::LeftButton, QPoint(3, 3)); }, false},
        {"left click inside, off the tiles",
         [&] { press(Qt::LeftButton, launcher->panel()->geometry().topLeft() + QPoint(5, 5)); }, true},
    };
    Q_UNUSED(panel);
    for (const Case& c : cases) {
        // Needed in every round, as the case before has usually closed the launcher.
        launcher->open_launcher();
        QApplication::processEvents();
        c.act();
        EXPECT_EQ(launcher->isVisible(), c.stays_open) << c.what;
    }
}

// A window of four pages and nothing to come.
class FourPageHost : public LauncherHost {
public:
    FourPageHost()
    {
        setCentralWidget(new QWidget);
        // The pages are null: the launcher needs only an icon and a label for its tiles, and
        // leaves the switching to select_page.
        for (int i = 0; i < 4; ++i)
            pages_ << StorePageEntry{QStringLiteral("P%1").arg(i), QStringLiteral("•"), nullptr};
        resize(90, 100);
    }
    const QVector<StorePageEntry>& pages() const override { return pages_; }
    QVector<ComingSoon> coming_soon() const override { return {}; }
    void select_page(int i) override { selected << i; }
    QVector<StorePageEntry> pages_;
    QVector<int> selected;
};

TEST(StoreLauncherGrid, PlacesTilesThreeToARowAndSizesThePanelByTruncation)
{
    FourPageHost host;
    host.show();
    QApplication::processEvents();
    // Declared after `host` so that it is destroyed first. It becomes a child of the host's
    // central widget, which would otherwise try to delete an object on the stack.
    StoreLauncher launcher(&host);
    EXPECT_EQ(launcher.parentWidget(), host.centralWidget());
    // Set by hand, as the exact size matters for the numbers below and showing the window may have
    // laid it out differently.
    host.centralWidget()->resize(90, 100);
    launcher.open_launcher();
    EXPECT_EQ(launcher.grid()->count(), 4);
    // The fourth tile, index 3, starts the second row and is alone in it.
    ASSERT_TRUE(launcher.grid()->itemAtPosition(1, 0));
    EXPECT_FALSE(launcher.grid()->itemAtPosition(1, 1));
    // 90 * 0.7 comes out just under 63 in floating point, and truncation makes it 62; rounding
    // would give 63. 100 * 0.72 gives 72.
    EXPECT_EQ(launcher.panel()->width(), 62);
    EXPECT_EQ(launcher.panel()->height(), 72);
    qobject_cast<QPushButton*>(launcher.grid()->itemAtPosition(1, 0)->widget())->click();
    EXPECT_EQ(host.selected, QVector<int>{3});
    EXPECT_FALSE(launcher.isVisible());
}

TEST_F(StoreWindowTest, WithoutEditAccountsTheChangingActionsAreOffAndRefused)
{
    open();
    QStringList audited;
    // Grants view_reports and nothing else. The second function notes each audited action, so the
    // list stays empty if nothing was carried out.
    w->set_access({[](const QString& p) { return p == u"view_reports"; },
                   [&](const QWidget*, const QString& action, const QString& type, std::optional<qint64>,
                       const QString&) { audited << action + QLatin1Char(' ') + type; }});
    InventoryPage* inv = inventory();
    for (const char* label : {"F2  New", "F3  Edit", "F4  Adjust"})
        EXPECT_FALSE(button(inv, QString::fromUtf8(label))->isEnabled()) << label;
    // Refreshing and looking at suppliers change no records, so they stay available.
    EXPECT_TRUE(button(inv, QStringLiteral("↻"))->isEnabled());
    auto* purchasing = static_cast<PurchasingPage*>(w->pages()[3].page);
    EXPECT_FALSE(button(purchasing, QStringLiteral("F2  New PO"))->isEnabled());
    EXPECT_TRUE(button(purchasing, QStringLiteral("F6  Suppliers"))->isEnabled());
    EXPECT_FALSE(button(w->pages()[6].page, QStringLiteral("Save tax rate"))->isEnabled());

    inv->on_add_item(); // a handler reached anyway refuses before any dialog
    purchasing->direct_grn();
    // One refusal box from each handler, in call order and titled with the action refused. The
    // empty item table and audit list then confirm that nothing was written.
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Add item"));
    EXPECT_EQ(boxes.seen[1].title, QStringLiteral("Receive"));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_items")), 0);
    EXPECT_TRUE(audited.isEmpty());
}
