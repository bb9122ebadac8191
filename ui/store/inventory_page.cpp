#include "ui/store/inventory_page.h"

#include "core/store/engine.h"

namespace store {

InventoryPage::InventoryPage(StoreEngine& store_engine, QWidget* parent) : StorePage(parent), se(store_engine)
{
    first_refresh();
}

void InventoryPage::refresh() {}

} // namespace store
