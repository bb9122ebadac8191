// The society window's Store command: shown to those who may edit the
// accounts, and the store's changes recorded in the society's audit log.

#include "tests/app/shell/society_window_support.h"
#include "tests/ui/kit/box_closer.h"
#include "ui/shell/nav_launcher.h"
#include "ui/store/inventory_page.h"
#include "ui/store/store_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class SocietyStoreTest : public SignedInWindowTest {};

TEST_F(SocietyStoreTest, StoreCommandFollowsEditAccounts)
{
    const struct {
        const char* role;
        bool shown;
    } cases[] = {{"treasurer", true}, {"admin", true}, {"secretary", false}, {"auditor", false}};
    for (const auto& c : cases) {
        RWAMainWindow* w = window_for(c.role);
        EXPECT_EQ(!w->store_btn()->isHidden(), c.shown) << c.role;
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
        for (QPushButton* b : launcher->body()->findChildren<QPushButton*>())
            if (b->isVisibleTo(launcher->body()) && b->property("menu_label").toString() == QStringLiteral("Store"))
                tile = b;
        EXPECT_EQ(tile != nullptr, c.offered);
        launcher->search_box()->setText(QStringLiteral("store"));
        const bool found = launcher->first_match()
                           && launcher->first_match()->first == nav_launcher::STORE_INDEX;
        EXPECT_EQ(found, c.offered);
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
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* d = qobject_cast<store::ItemDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer->stop();
        d->_sku->setText(QStringLiteral("S-1"));
        d->_name->setText(QStringLiteral("Soap"));
        d->primary->click();
    });
    timer->start(5);
    inventory->_add_item();
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_EQ(w->db()
                  .execute(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log WHERE username='asha' AND "
                                          "entity_type='store_item' AND action='add_store_item'"))
                  .scalar()
                  .toInt(),
              1);
}
