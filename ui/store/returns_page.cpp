#include "ui/store/returns_page.h"

#include "core/store/sales.h"

namespace store {

ReturnsPage::ReturnsPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent) : StorePage(parent), ss(store_sales), se(store_engine)
{
    first_refresh();
}

void ReturnsPage::refresh() {}

} // namespace store
