/*
 * Builds the store window around one list of pages, whose positions tie the parts together: the
 * same index picks the stacked page, its sidebar button and its Ctrl+number shortcut. Buttons and
 * shortcuts end in select_page, which checks the button and lets go() show and refresh the page.
 * make_store_window creates the database, engine and sales objects, builds the window on
 * references to them, then hands over their ownership. The destructor deletes the pages first,
 * because they were built on those objects.
 */
#include "ui/store/store_window.h"

#include "core/books/company_session.h"
#include "core/platform/branding.h"
#include "core/store/sales.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/store/customers_page.h"
#include "ui/store/dashboard_page.h"
#include "ui/store/inventory_page.h"
#include "ui/store/pos_page.h"
#include "ui/store/purchasing_page.h"
#include "ui/store/returns_page.h"
#include "ui/store/settings_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStoreWindow, "ui.store.window")

namespace store {

const QVector<ComingSoon> StoreWindow::COMING_SOON{{QStringLiteral("AI Assistant"), QStringLiteral("🤖")},
                                                   {QStringLiteral("Multi-location sync"), QStringLiteral("🔗")}};

// Strips spaces, tabs and em dashes from both ends and leaves those inside the name. With product
// "P", the name " — Acme — East —" gives "P — Store — Acme — East", while a name of blanks and
// dashes gives just "P — Store", with no dangling dash.
QString store_window_title(const QString& product, const QString& company_name)
{
    static const QString cut = QStringLiteral(" \t\u2014");
    QString name = company_name;
    while (!name.isEmpty() && cut.contains(name.front()))
        name.remove(0, 1);
    while (!name.isEmpty() && cut.contains(name.back()))
        name.chop(1);
    const QString base = product + QStringLiteral(" — Store");
    return name.isEmpty() ? base : base + QStringLiteral(" — ") + name;
}

StoreWindow::StoreWindow(StoreEngine& store_engine, StoreSales& store_sales, const QString& company_name,
                         QWidget* parent)
    : LauncherHost(parent), se(store_engine), ss(store_sales)
{
    setWindowTitle(store_window_title(branding::product_name(), company_name));
    resize(1180, 760);

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("store_sidebar"));
    sidebar->setFixedWidth(196);
    // The rail and its buttons follow a theme switch made while the store is open.
    theme_follow::follow_theme(sidebar,
                               [] { return QStringLiteral("#store_sidebar { background: %1; }").arg(sidebar_colour()); });
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(10, 16, 10, 16);
    side->setSpacing(4);
    auto* brand = new QLabel(QStringLiteral("Store Qelvo"));
    theme_follow::follow_theme(brand, [] {
        return QStringLiteral("font-size: 17px; font-weight: bold; color: %1; padding: 8px 6px;")
            .arg(theme::at(QStringLiteral("accent")));
    });
    side->addWidget(brand);

    stack = new QStackedWidget;
    // Order matters: a page's place here becomes its stack index, its button's place in grp_ and
    // its shortcut number, so index 0 answers to Ctrl+1 and index 6 to Ctrl+7.
    pages_ = {
        {QStringLiteral("Dashboard"), QStringLiteral("📊"), new DashboardPage(se, ss)},
        {QStringLiteral("Counter"), QStringLiteral("🛒"), new POSPage(ss, se)},
        {QStringLiteral("Inventory"), QStringLiteral("📦"), new InventoryPage(se)},
        {QStringLiteral("Purchasing"), QStringLiteral("🏭"), new PurchasingPage(se)},
        {QStringLiteral("Customers"), QStringLiteral("👥"), new CustomersPage(ss, se)},
        {QStringLiteral("Returns"), QStringLiteral("↩"), new ReturnsPage(ss, se)},
        {QStringLiteral("Settings"), QStringLiteral("⚙"), new SettingsPage(se, ss)},
    };

    grp_ = new QButtonGroup(this);
    // Captures nothing, so follow_theme can run it after this constructor has returned; the accent
    // colour is looked up on each run.
    const auto button_style = [] {
        return QStringLiteral("QPushButton { text-align: left; padding: 10px 12px; border: none; border-radius: 8px; }"
                              "QPushButton:checked { background: %1; color: white; }")
            .arg(theme::at(QStringLiteral("accent")));
    };
    for (int i = 0; i < pages_.size(); ++i) {
        stack->addWidget(pages_[i].page);
        auto* b = new QPushButton(QStringLiteral("  ") + pages_[i].icon + QStringLiteral("   ") + pages_[i].label);
        b->setCheckable(true);
        theme_follow::follow_theme(b, button_style);
        // setChecked in select_page doesn't emit clicked, so the handler doesn't trigger itself. i
        // is captured by value because the loop variable is gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, i] { select_page(i); });
        grp_->addButton(b);
        side->addWidget(b);
    }
    side->addStretch();
    auto* menu = new QPushButton(QStringLiteral("  ☰   Menu  (Ctrl+Q)"));
    menu->setObjectName(QStringLiteral("store_menu_button"));
    theme_follow::follow_theme(menu, [] {
        return QStringLiteral("QPushButton { text-align: left; padding: 10px 12px; border: 1px solid %1;"
                              " border-radius: 8px; color: %2; }"
                              "QPushButton:hover { border-color: %3; color: %3; }")
            .arg(theme::at(QStringLiteral("border")), theme::at(QStringLiteral("text_secondary")),
                 theme::at(QStringLiteral("accent")));
    });
    connect(menu, &QPushButton::clicked, this, &StoreWindow::open_menu);
    side->addWidget(menu);

    row->addWidget(sidebar);
    row->addWidget(stack, 1);
    setCentralWidget(central);

    launcher_ = new StoreLauncher(this);

    grp_->buttons().first()->setChecked(true);
    go(0);

    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this), &QShortcut::activated, this,
            &StoreWindow::open_menu);
    connect(new QShortcut(QKeySequence(Qt::Key_Menu), this), &QShortcut::activated, this, &StoreWindow::open_menu);
    for (int i = 0; i < pages_.size(); ++i)
        connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)), this), &QShortcut::activated, this,
                [this, i] { select_page(i); });

    // Until the opener hands its own, the engine's acting user decides.
    set_access({[this](const QString& permission) { return se.actor.can(permission); }, {}});
}

// Defined here because the header only forward-declares the three classes, and unique_ptr needs
// the complete type to delete one. Members are destroyed in reverse order of declaration, ss, se,
// then s, so each goes before the object it was built on.
StoreBackEnd::StoreBackEnd() = default;
StoreBackEnd::~StoreBackEnd() = default;

// back_end_ is destroyed as soon as this body ends, whereas the base class deletes child widgets
// later. Without the explicit delete the pages would outlive the engine they were given.
StoreWindow::~StoreWindow()
{
    // The pages go before the store they were built on.
    delete takeCentralWidget();
}

// Optional: a window built on objects the caller owns has no back end, and the caller must then
// keep them alive longer than the window.
void StoreWindow::adopt(std::unique_ptr<StoreBackEnd> back_end) { back_end_ = std::move(back_end); }

StoreWindow* make_store_window(QWidget* owner, const CompanySession& session, const QString& company_name,
                               const StoreAccess& access)
{
    auto back = std::make_unique<StoreBackEnd>();
    back->s = StoreDB::for_company(session.db.slug());
    back->se = std::make_unique<StoreEngine>(*back->s, session, 0.0);
    back->ss = std::make_unique<StoreSales>(*back->se);
    auto* window = new StoreWindow(*back->se, *back->ss, company_name, owner);
    window->setWindowFlag(Qt::Window);
    // Closing deletes the window and, through back_end_, the store objects behind it, so a
    // caller's raw pointer is dead after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adopt(std::move(back));
    window->set_access(access);
    return window;
}

void StoreWindow::set_access(const StoreAccess& access)
{
    for (const StorePageEntry& e : pages_) {
        if (auto* page = qobject_cast<StorePage*>(e.page))
            page->set_access(access);
    }
}

// i must be a valid index into pages_. The button group is exclusive, so checking one button
// unchecks the former one.
void StoreWindow::select_page(int i)
{
    grp_->buttons().at(i)->setChecked(true);
    go(i);
}

// Switches first and refreshes second, so a page whose refresh fails is still shown. Exceptions
// stop here because go() runs from Qt signal handlers, which must not throw, and from the
// constructor, which would otherwise fail to build the window.
void StoreWindow::go(int i)
{
    stack->setCurrentIndex(i);
    auto* page = qobject_cast<StorePage*>(pages_[i].page);
    if (!page)
        return;
    try {
        page->refresh();
    } catch (const std::exception& e) {
        qCWarning(lcStoreWindow, "Refreshing the %s page failed: %s", qPrintable(pages_[i].label), e.what());
    } catch (...) {
        qCWarning(lcStoreWindow, "Refreshing the %s page failed", qPrintable(pages_[i].label));
    }
}

void StoreWindow::open_menu() { launcher_->toggle(); }

} // namespace store
