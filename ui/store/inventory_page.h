#pragma once
// The store's item catalogue: every active item with its live stock, average
// cost and value; F2 adds an item, F3 edits the selected one, F4 posts a
// stock adjustment. Also the item and stock adjustment dialogs.

#include "core/store/catalogue_reads.h"
#include "ui/store/list_page_parts.h"

#include <QDialog>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class SmartDateEdit;

namespace store {

class StoreEngine;

class InventoryPage : public StoreListPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Inventory");

    explicit InventoryPage(StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;
    void on_add_item();
    void edit_item();
    void on_adjust();
private:
    QStringList known_categories();
    QVector<ItemChoice> items_for_picker();

private:
    void build_page() override;

};

// The form of a catalogue item; create mode unless an item's row is given.
class ItemDialog : public QDialog {
    Q_OBJECT
public:
    explicit ItemDialog(const QStringList& categories, const std::optional<ItemRecord>& existing = std::nullopt,
                        QWidget* parent = nullptr);
    QVariantMap values() const;
    // Keys of values(), in order.
    static const QStringList KEYS;
    void on_ok();

    QLineEdit* sku_edit;
    QLineEdit* barcode_edit;
    QLineEdit* name_edit;
    QLineEdit* desc;
private:
    QLineEdit* brand_;
public:
    QLineEdit* unit_edit;
private:
    QLineEdit* punit_;
public:
    QComboBox* cat;
    QDoubleSpinBox* upp;
    QDoubleSpinBox* price_spin;
private:
    QDoubleSpinBox* mrp_;
    QDoubleSpinBox* minp_;
    QDoubleSpinBox* reorder_;
    QDoubleSpinBox* reqty_;
    QDoubleSpinBox* maxlvl_;
public:
    QCheckBox* taxable_check;
    QPushButton* primary = nullptr;

private:
    bool editing_;
};

// Stock found (+) or lost (−) for one item.
class AdjustDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdjustDialog(const QVector<ItemChoice>& items, std::optional<qint64> preselect_id = std::nullopt,
                          QWidget* parent = nullptr);
    // item_id (null when there is no item), qty_delta, date (ISO), reason.
    QVariantMap values() const;
    // Refuses a quantity of 0, which would record nothing.
    void on_ok();

    QComboBox* item_combo;
    QDoubleSpinBox* qty_spin;
    SmartDateEdit* date_edit;
    QLineEdit* reason_edit;
    QPushButton* primary = nullptr;
};

} // namespace store
