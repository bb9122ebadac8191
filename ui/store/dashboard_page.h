#pragma once
// The store's key figures and its reports.

#include "ui/store/store_widgets.h"

namespace store {

class StoreEngine;
class StoreSales;

class DashboardPage : public StorePage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Dashboard & Reports");

    DashboardPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent = nullptr);

    void refresh() override;

    StoreEngine& se;
    StoreSales& ss;
};

} // namespace store
