#pragma once
// The counter: the cart, its sale and the day's close.

#include "ui/store/store_widgets.h"

namespace store {

class StoreEngine;
class StoreSales;

class POSPage : public StorePage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Counter (POS)");

    POSPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;

    StoreSales& ss;
    StoreEngine& se;
};

} // namespace store
