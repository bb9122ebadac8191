#include "ui/store/purchasing_page.h"

#include "core/store/engine.h"

namespace store {

PurchasingPage::PurchasingPage(StoreEngine& store_engine, QWidget* parent) : StorePage(parent), se(store_engine)
{
    first_refresh();
}

void PurchasingPage::refresh() {}

} // namespace store
