#pragma once

#include "ui/store/store_widgets.h"

namespace store {

class StoreEngine;

class PurchasingPage : public StorePage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Purchasing");
    explicit PurchasingPage(StoreEngine& store_engine, QWidget* parent = nullptr);
    void refresh() override;
    StoreEngine& se;
};

} // namespace store
