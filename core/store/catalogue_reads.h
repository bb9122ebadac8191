#pragma once
// What the catalogue, purchasing and settings screens read of the store and
// the company, and the one setting they save. Screens run no SQL themselves.

#include "core/store/engine.h"

#include <QStringList>
#include <QVector>

#include <optional>

namespace store {

class StoreSales;

// An active item with its category's name ("" for none) and its valuation.
struct InventoryRow {
    qint64 id = 0;
    QString sku;
    QString name;
    QString category;
    QString unit;
    double reorder_level = 0.0;
    Valuation valuation;
};

// Active items by name, each valued from its movements (one replay for all).
QVector<InventoryRow> inventory_rows(StoreEngine& se);
// Category names, by name.
QStringList category_names(StoreDB& s);
// An active item as the pick lists show it.
struct ItemChoice {
    qint64 id = 0;
    QString sku;
    QString name;
    double sale_price = 0.0;
};
// An item's stored fields with its category's name ("" for none), for its
// edit box; a number stored NULL reads as 0.
struct ItemRecord {
    qint64 id = 0;
    QString sku;
    QString barcode;
    QString name;
    QString description;
    QString category;
    QString brand;
    QString unit;
    QString purchase_unit;
    double units_per_purchase = 0.0;
    double sale_price = 0.0;
    double mrp = 0.0;
    double min_price = 0.0;
    bool taxable = false;
    double reorder_level = 0.0;
    double reorder_qty = 0.0;
    double max_level = 0.0;
};

// Active items by name.
QVector<ItemChoice> active_items(StoreDB& s);
std::optional<ItemRecord> item_with_category(StoreDB& s, qint64 item_id);

// A supplier in the directory.
struct SupplierListing {
    qint64 id = 0;
    QString name;
    QString contact_person;
    QString phone;
    QString terms;
};
// A supplier's stored fields, for its edit box.
struct SupplierRecord {
    qint64 id = 0;
    QString name;
    QString contact_person;
    QString phone;
    QString alt_phone;
    QString email;
    QString website;
    QString address;
    QString city;
    QString state;
    QString postal_code;
    QString country;
    QString tax_id;
    QString terms;
    qint64 lead_time_days = 0;
    QString bank_name;
    QString bank_account;
    QString bank_routing;
    QString notes;
};

// Active suppliers by name.
QVector<SupplierListing> supplier_directory(StoreDB& s);
// A supplier, active or not.
std::optional<SupplierRecord> supplier_row(StoreDB& s, qint64 supplier_id);

// A purchase order in the list, with its supplier's name.
struct PurchaseOrderListing {
    qint64 id = 0;
    QString po_no;
    QString supplier;
    QString po_date;
    QString status;
    double subtotal = 0.0;
};
// A purchase order's stored fields.
struct PurchaseOrderRecord {
    qint64 id = 0;
    QString po_no;
    qint64 supplier_id = 0;
    QString po_date;
    QString expected_date;
    QString status;
    QString terms;
    double subtotal = 0.0;
    QString notes;
};

// Every purchase order, newest first.
QVector<PurchaseOrderListing> purchase_order_list(StoreDB& s);
std::optional<PurchaseOrderRecord> purchase_order(StoreDB& s, qint64 po_id);

// What is still to be received on an order, line by line in stored order.
struct OutstandingLine {
    qint64 item_id = 0;
    double remaining = 0.0;
    double rate = 0.0;
};
QVector<OutstandingLine> outstanding_lines(StoreDB& s, qint64 po_id);

// The company's name and sales-tax rate; none when its row is missing.
struct CompanyProfile {
    QString name;
    QVariant sales_tax_rate; // null: never set
};
std::optional<CompanyProfile> company_profile(const AccountTree& tree);

// Stores the company's sales-tax rate (percent, three decimals) in one
// transaction and drops the sales engine's own rate, so sales use the saved
// one. Needs edit_settings; a missing company row saves nothing. Returns the
// rows changed (1).
int save_sales_tax_rate(StoreSales& ss, double rate);

} // namespace store
