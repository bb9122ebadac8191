#pragma once
// What the counter and returns pages read of the store: the items offered,
// the sale returns listed, the customers and suppliers a return may name, a
// customer found by its exact name, and the dates a day close still has to
// cover. Reads only.

#include "core/store/models.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace store {

struct PickerItem {
    qint64 id = 0;
    QString sku;
    QString name;
    double sale_price = 0.0;
    // "SKU — name", the text of the item in every picker.
    QString label() const;
};

// Active items by name (byte order: capitals first).
QVector<PickerItem> picker_items(StoreDB& s);
bool has_active_item(StoreDB& s);

struct SaleReturnRow {
    QString sale_no;
    QString sale_date;
    double subtotal = 0.0, tax = 0.0, total = 0.0;
};

// Every sale return, newest first.
QVector<SaleReturnRow> sale_returns(StoreDB& s);

// A customer or supplier a return may name; `ledger_id` null when the row has none.
struct PartyChoice {
    qint64 id = 0;
    QString name;
    QVariant ledger_id;
};

// Active customers and active suppliers, by name.
QVector<PartyChoice> active_customers(StoreDB& s);
QVector<PartyChoice> active_suppliers(StoreDB& s);

// The store customer of exactly this name, active or not; the first one
// added when the name repeats.
std::optional<PartyChoice> customer_named(StoreDB& s, const QString& name);

// Dates up to and including `up_to` that hold counter sales not yet closed,
// oldest first.
QStringList open_counter_dates(StoreDB& s, const QString& up_to);

} // namespace store
