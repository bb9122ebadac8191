#pragma once

#include "ui/store/store_widgets.h"

namespace store {

class StoreEngine;
class StoreSales;

class SettingsPage : public StorePage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Settings");
    SettingsPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent = nullptr);
    void refresh() override;
    StoreEngine& se;
    StoreSales& ss;
};

} // namespace store
