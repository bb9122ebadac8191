// The society window's Store command: shown to those who may edit the
// accounts, and the store's changes recorded in the society's audit log.

#include "app/pages/common/theme.h"
#include "tests/app/shell/society_window_support.h"
#include "tests/ui/kit/box_closer.h"
#include "ui/shell/nav_launcher.h"
#include "ui/store/inventory_page.h"
#include "ui/store/store_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Opens a society window for a user of a given role, then works the Store through it and compares
// what appears with what that role is due. The access tests run one table of roles through two
// routes, the window's own command and the launcher, and build a fresh company and window for each
// row. The other two tests sign in as treasurer, open the store first and then use the store
// window that results: one adds an item through its dialog, the other switches the society
// window's theme and looks at the rendered colours.
class SocietyStoreTest : public SignedInWindowTest {};

TEST_F(SocietyStoreTest, StoreCommandFollowsEditAccounts)
{
    const struct {
        const char* role;
        bool shown;
    } cases[] = {{"treasurer", true}, {"admin", true}, {"secretary", false}, {"auditor", false}};
    for (const auto& c : cases) {
        RWAMainWindow* w = window_for(c.role);
        // isHidden() reads the button's own flag, so the answer holds even while the sidebar
        // around it is hidden.
        EXPECT_EQ(!w->store_btn()->isHidden(), c.shown) << c.role;
        // Called directly, past the button, so a role without the command must also be refused
        // here and get no window.
        w->open_store();
        EXPECT_EQ(w->store_window() != nullptr, c.shown) << c.role;
        delete w;
    }
}

// Under the default launcher mode the sidebar's button is out of sight: the
// launcher offers the Store (tile and search) to the same roles, no others.
TEST_F(SocietyStoreTest, TheLauncherOffersTheStoreToThoseWhoMayOpenIt)
{
    const struct {
        const char* role;
        bool offered;
    } cases[] = {{"treasurer", true}, {"admin", true}, {"secretary", false}, {"auditor", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        RWAMainWindow* w = window_for(c.role);
        EXPECT_TRUE(w->sidebar()->isHidden()); // the launcher is the way in
        w->open_launcher();
        auto* launcher = dynamic_cast<NavLauncher*>(w->ensure_launcher());
        ASSERT_TRUE(launcher);
        QPushButton* tile = nullptr;
        // Visibility is asked relative to the launcher's body, so a tile that exists but is hidden
        // counts as not offered.
        for (QPushButton* b : launcher->body()->findChildren<QPushButton*>())
            if (b->isVisibleTo(launcher->body()) && b->property("menu_label").toString() == QStringLiteral("Store"))
                tile = b;
        EXPECT_EQ(tile != nullptr, c.offered);
        launcher->search_box()->setText(QStringLiteral("store"));
        const bool found = launcher->first_match()
                           && launcher->first_match()->first == nav_launcher::STORE_INDEX;
        EXPECT_EQ(found, c.offered);
        // Return acts on whatever the search found; for a secretary or auditor it must still leave
        // no store window.
        QTest::keyClick(launcher->search_box(), Qt::Key_Return);
        EXPECT_EQ(w->store_window() != nullptr, c.offered);
        delete w;
    }
}

TEST_F(SocietyStoreTest, ItemAddedInTheStoreIsAuditedForTheSignedInUser)
{
    RWAMainWindow* w = window_for("treasurer");
    w->open_store();
    auto* store_window = qobject_cast<store::StoreWindow*>(w->store_window());
    ASSERT_TRUE(store_window);
    auto* inventory = static_cast<store::InventoryPage*>(store_window->pages()[2].page);
    BoxCloser boxes;
    auto* timer = new QTimer(inventory);
    // Started before on_add_item(), the timer ticks inside the modal dialog's event loop and fills
    // the dialog from there. Ticks that find no active ItemDialog do nothing and wait for the
    // next.
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* d = qobject_cast<store::ItemDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Stopped before the click, so no later tick fills or submits the dialog again.
        timer->stop();
        d->sku_edit->setText(QStringLiteral("S-1"));
        d->name_edit->setText(QStringLiteral("Soap"));
        d->primary->click();
    });
    timer->start(5);
    inventory->on_add_item();
    EXPECT_TRUE(boxes.seen.isEmpty());
    // 'asha' is the user window_for() inserts; exactly one row is expected, so a doubled entry
    // fails as well as a missing one.
    EXPECT_EQ(w->db()
                  .execute(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log WHERE username='asha' AND "
                                          "entity_type='store_item' AND action='add_store_item'"))
                  .scalar()
                  .toInt(),
              1);
}

// The store window follows a theme switch made in the society window while
// it is open: its side rail and the pages' key buttons (F2, F3, Clear) turn
// dark with the rest.
TEST_F(SocietyStoreTest, TheOpenStoreFollowsAThemeSwitch)
{
    RWAMainWindow* w = window_for("treasurer");
    w->set_theme(QStringLiteral("light"));
    w->open_store();
    auto* store_window = qobject_cast<store::StoreWindow*>(w->store_window());
    ASSERT_TRUE(store_window);
    store_window->resize(1366, 768);
    show_and_wait(store_window);
    QWidget* rail = store_window->findChild<QWidget*>(QStringLiteral("store_sidebar"));
    ASSERT_NE(rail, nullptr);
    QList<QPushButton*> chips;
    for (QPushButton* b : store_window->findChildren<QPushButton*>())
        if (b->text().startsWith(QStringLiteral("F2")) || b->text().startsWith(QStringLiteral("F3"))
            || b->text() == QStringLiteral("Clear"))
            chips << b;
    // Without a chip the loop over them below would pass having checked nothing.
    ASSERT_FALSE(chips.isEmpty());
    const auto lightness_at = [](QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at).lightness(); };
    EXPECT_GT(lightness_at(rail, QPoint(4, rail->height() / 2)), 160);

    // Dark comes first because the store was opened in light; going back then checks the switch in
    // both directions on the same open window.
    for (const char* mode : {"dark", "light"}) {
        SCOPED_TRACE(mode);
        w->set_theme(QString::fromLatin1(mode));
        const bool dark = QLatin1String(mode) == QLatin1String("dark");
        EXPECT_TRUE(rail->styleSheet().contains(rwa_theme::THEME().value(QStringLiteral("bg_sidebar"))))
            << rail->styleSheet().toStdString();
        const int rail_light = lightness_at(rail, QPoint(4, rail->height() / 2));
        // Lightness runs from 0 to 255: a rail at 40 passes only in dark mode, one at 200 only in
        // light.
        EXPECT_EQ(rail_light < 96, dark) << rail_light;
        for (QPushButton* chip : chips) {
            EXPECT_TRUE(chip->styleSheet().contains(rwa_theme::THEME().value(QStringLiteral("bg_hover"))))
                << chip->text().toStdString();
        }
    }
}
