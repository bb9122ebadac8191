#include "ui/store/settings_page.h"

#include "core/store/sales.h"

namespace store {

SettingsPage::SettingsPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent)
    : StorePage(parent), se(store_engine), ss(store_sales)
{
    first_refresh();
}

void SettingsPage::refresh() {}

} // namespace store
