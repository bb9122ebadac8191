#include "ui/store/customers_page.h"

#include "core/store/sales.h"

namespace store {

CustomersPage::CustomersPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent) : StorePage(parent), ss(store_sales), se(store_engine)
{
    first_refresh();
}

void CustomersPage::refresh() {}

} // namespace store
