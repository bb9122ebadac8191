#include "ui/store/pos_page.h"

#include "core/store/sales.h"

namespace store {

POSPage::POSPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent) : StorePage(parent), ss(store_sales), se(store_engine)
{
    first_refresh();
}

void POSPage::refresh() {}

} // namespace store
