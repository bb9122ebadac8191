#pragma once
// The store's own window: a sidebar of the seven store pages, the page stack
// and the tile launcher (Ctrl+Q). Every page switch goes through _select.

#include "ui/store/store_launcher.h"
#include "ui/store/store_widgets.h"

#include <QVector>

class QButtonGroup;
class QStackedWidget;

namespace store {

class StoreEngine;
class StoreSales;

class StoreWindow : public LauncherHost {
    Q_OBJECT
public:
    static const QVector<ComingSoon> COMING_SOON;

    StoreWindow(StoreEngine& store_engine, StoreSales& store_sales, const QString& company_name = QString(),
                QWidget* parent = nullptr);

    // Hands the opener's permission check and audit hook to every page.
    void set_access(const StoreAccess& access);

    const QVector<StorePageEntry>& pages() const override { return _pages; }
    QVector<ComingSoon> coming_soon() const override { return COMING_SOON; }
    void _select(int i) override;
    void _go(int i);
    void _open_menu();

    QButtonGroup* group() const { return _grp; }
    StoreLauncher* launcher() const { return _launcher; }

    StoreEngine& se;
    StoreSales& ss;
    QStackedWidget* stack = nullptr;

private:
    QVector<StorePageEntry> _pages;
    QButtonGroup* _grp = nullptr;
    StoreLauncher* _launcher = nullptr;
};

// The window title: blanks and em dashes trimmed from the company name first.
QString store_window_title(const QString& product, const QString& company_name);

} // namespace store
