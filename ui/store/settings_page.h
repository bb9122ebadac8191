#pragma once
// The store's settings: the company it books into, the country profile and
// currency, the sales-tax rate kept in the company record, and the keys.

#include "ui/store/store_widgets.h"

class QDoubleSpinBox;
class QPushButton;

namespace store {

class StoreEngine;
class StoreSales;

class SettingsPage : public StoreSalesPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Settings");

    SettingsPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent = nullptr);

    void refresh() override;
    void save_rate();

    QLabel* co = nullptr;
    QLabel* country_label = nullptr;
    QLabel* cur = nullptr;
    QDoubleSpinBox* rate_spin = nullptr;
    QPushButton* save_button = nullptr;

protected:
    void apply_permissions() override;

private:
    void build_page() override;
};

} // namespace store
