#pragma once
// Sale returns.

#include "ui/store/store_widgets.h"

namespace store {

class StoreEngine;
class StoreSales;

class ReturnsPage : public StorePage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Returns");

    ReturnsPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;

    StoreSales& ss;
    StoreEngine& se;
};

} // namespace store
