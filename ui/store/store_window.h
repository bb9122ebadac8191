#pragma once
// The store's own window: a sidebar of the seven store pages, the page stack
// and the tile launcher (Ctrl+Q). Every page switch goes through select_page.

#include "ui/store/store_launcher.h"
#include "ui/store/store_widgets.h"

#include <QVector>

#include <memory>

struct CompanySession;
class QButtonGroup;
class QStackedWidget;

namespace store {

class StoreDB;
class StoreEngine;
class StoreSales;

// A company's store as its window uses it; the window owns it.
struct StoreBackEnd {
    StoreBackEnd();
    ~StoreBackEnd();
    std::unique_ptr<StoreDB> s;
    std::unique_ptr<StoreEngine> se;
    std::unique_ptr<StoreSales> ss;
};

class StoreWindow : public LauncherHost {
    Q_OBJECT
public:
    static const QVector<ComingSoon> COMING_SOON;

    StoreWindow(StoreEngine& store_engine, StoreSales& store_sales, const QString& company_name = QString(),
                QWidget* parent = nullptr);
    ~StoreWindow() override;

    // Keeps the store the window was built on for as long as the window lives.
    void adopt(std::unique_ptr<StoreBackEnd> back_end);

    // Hands the opener's permission check and audit hook to every page.
    void set_access(const StoreAccess& access);

    const QVector<StorePageEntry>& pages() const override { return pages_; }
    QVector<ComingSoon> coming_soon() const override { return COMING_SOON; }
    void select_page(int i) override;
private:
    void go(int i);
    void open_menu();
public:

    QButtonGroup* group() const { return grp_; }
    StoreLauncher* launcher() const { return launcher_; }

    StoreEngine& se;
    StoreSales& ss;
    QStackedWidget* stack = nullptr;

private:
    QVector<StorePageEntry> pages_;
    QButtonGroup* grp_ = nullptr;
    StoreLauncher* launcher_ = nullptr;
    std::unique_ptr<StoreBackEnd> back_end_;
};

// The session's store (its file beside the company's, the session's engine
// acting for its actor, purchases untaxed) in a window of its own that
// belongs to `owner`: it is deleted with it and closes when it closes. Not
// shown yet.
StoreWindow* make_store_window(QWidget* owner, const CompanySession& session, const QString& company_name,
                               const StoreAccess& access);

// The window title: blanks and em dashes trimmed from the company name first.
QString store_window_title(const QString& product, const QString& company_name);

} // namespace store
