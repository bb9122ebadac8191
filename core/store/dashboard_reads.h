#pragma once
// What the customers page and the store dashboard show: the customer
// directory with ledger balances, and the dashboard's tables and key figures.
// Reads only, except that the counter receivable creates the "Counter Sales"
// ledger when the company has none. Every balance is the chart's balance of
// `ledger_balance` (opening balance included, cancelled vouchers left out).

#include "core/store/sales.h"

#include <QVector>

#include <optional>

namespace store {

// One store customer as stored; a missing ledger reads as nullopt.
struct CustomerRecord {
    qint64 id = 0;
    QString name;
    std::optional<qint64> ledger_id;
    QString contact_person, phone, email, address, city, state, postal_code, tax_id, terms, notes;
    double credit_limit = 0.0;
    bool active = true;
};

// A listed customer with the balance of its ledger (Dr positive: the
// customer owes the store).
struct CustomerBalance {
    qint64 id = 0;
    QString name;
    QString contact_person, phone, email;
    double credit_limit = 0.0;
    std::optional<qint64> ledger_id;
    double balance = 0.0;
};

// The active customers by name (byte order), each with its ledger's balance.
QVector<CustomerBalance> customers_with_balances(StoreEngine& se);
// The whole row of one customer, or nullopt when the id is gone.
std::optional<CustomerRecord> customer_record(StoreEngine& se, qint64 customer_id);
// The store customer of exactly this name (letter case counts), active or
// not; the lowest id when the name repeats.
std::optional<CustomerRecord> customer_named(StoreEngine& se, const QString& name);

struct StockValueRow {
    qint64 item_id = 0;
    QString label; // "SKU — Name"
    Valuation valuation;
};

struct LowStockLine {
    QString label;
    double on_hand = 0.0;
    double reorder_level = 0.0;
    double suggest = 0.0;
};

struct RegisterRow {
    QString sale_no, sale_type, sale_date;
    double subtotal = 0.0, tax = 0.0, total = 0.0;
    QString status;
};

struct SupplierDue {
    QString name, phone;
    std::optional<qint64> ledger_id;
    double owe = 0.0; // what the store owes the supplier; negative when it owes the store
};

struct DashboardCards {
    double stock_value = 0.0;
    int items = 0;
    int low_stock = 0;
    double counter_receivable = 0.0;
    double supplier_dues = 0.0;     // what the store owes its suppliers
    double supplier_advances = 0.0; // what suppliers owe the store (paid ahead, returns)
    double customer_receivable = 0.0;
    double sales_all_time = 0.0;
};

struct DashboardData {
    QVector<StockValueRow> valuation; // active items by name
    QVector<LowStockLine> low;        // in the order of `valuation`
    QVector<RegisterRow> sales;       // every sale, newest first
    QVector<SupplierDue> suppliers;   // active suppliers by name
    QVector<CustomerBalance> customers;
    DashboardCards cards;
};

// The store's item label: "SKU — Name".
QString item_label(const QString& sku, const QString& name);

// An item is low when it has a reorder level and its stock is at or below
// it; the suggested order is the reorder quantity, or the shortfall.
std::optional<double> low_stock_suggestion(double on_hand, double reorder_level, double reorder_qty);

// Counter sales and invoices less returns, rounded to 2 places.
double sales_all_time(const QVector<RegisterRow>& sales);

// Everything the dashboard shows, read afresh.
DashboardData dashboard_data(StoreSales& ss);

} // namespace store
