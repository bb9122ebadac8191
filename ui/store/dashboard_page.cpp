#include "ui/store/dashboard_page.h"

#include "core/store/sales.h"

namespace store {

DashboardPage::DashboardPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent) : StorePage(parent), se(store_engine), ss(store_sales)
{
    first_refresh();
}

void DashboardPage::refresh() {}

} // namespace store
