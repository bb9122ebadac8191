#pragma once
// The store's named customers with their balances.

#include "ui/store/store_widgets.h"

namespace store {

class StoreEngine;
class StoreSales;

class CustomersPage : public StorePage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Customers");

    CustomersPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;

    StoreSales& ss;
    StoreEngine& se;
};

} // namespace store
