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
// Active items by name: id, sku, name, sale_price.
QVector<Row> active_items(StoreDB& s);
// An item's whole row with its category's name as `category`.
std::optional<Row> item_with_category(StoreDB& s, qint64 item_id);

// Active suppliers by name for the directory: id, name, contact_person, phone, terms.
QVector<Row> supplier_directory(StoreDB& s);
// A supplier's whole row, active or not.
std::optional<Row> supplier_row(StoreDB& s, qint64 supplier_id);

// Every purchase order, newest first: id, po_no, supplier, po_date, status, subtotal.
QVector<Row> purchase_order_list(StoreDB& s);
std::optional<Row> purchase_order(StoreDB& s, qint64 po_id);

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
