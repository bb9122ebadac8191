#pragma once
// The store's inventory and purchasing engine: catalogue, suppliers, stock
// valuation at weighted-average cost (kept current per item as movements are
// written, see stock_state.h), purchase orders, goods receipts,
// purchase returns, and stock issues, adjustments and returns to stock.
// Every operation that posts runs in a PostingFrame.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/platform/actor.h"
#include "core/store/models.h"
#include "core/store/stock_state.h"

#include <QPair>
#include <QVariant>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace store {

class StoreError : public UserError {
public:
    using UserError::UserError;
};

// Field name -> value, in the order given.
using FieldList = QVector<QPair<QString, QVariant>>;

struct ItemFields {
    QString description;
    QString category;
    QString brand;
    QString unit = QStringLiteral("pc");
    QString purchase_unit;
    QVariant units_per_purchase = 1;
    QVariant sale_price = 0.0;
    QVariant mrp = 0.0;
    QVariant min_price = 0.0;
    bool taxable = true;
    QString tax_code;
    QVariant reorder_level = 0.0;
    QVariant reorder_qty = 0.0;
    QVariant max_level = 0.0;
    QVariant preferred_supplier_id; // null: none
    QString barcode;
};

struct SupplierFields {
    QString contact_person, phone, alt_phone, email, website, address, city, state, postal_code;
    QString country = ::country::active_profile().code; // the company's own
    QString tax_id, terms;
    QVariant lead_time_days = 0;
    QString bank_name, bank_account, bank_routing, notes;
    QVariant opening_balance = 0.0;
};

// A party added: its row, and whether an existing ledger was linked (whose
// opening balance and tax id were then left as they were).
struct PartyAdded {
    qint64 id = 0;
    bool linked_existing_ledger = false;
};

struct LowStockRow {
    qint64 item_id = 0;
    QString sku;
    QString name;
    double on_hand = 0.0;
    double reorder_level = 0.0;
};

struct OrderLine {
    qint64 item_id = 0;
    QVariant qty;
    QVariant rate;
};

struct QtyLine {
    qint64 item_id = 0;
    QVariant qty;
};

struct PoCreated {
    qint64 po_id = 0;
    QString po_no;
};
struct GrnReceived {
    qint64 grn_id = 0;
    QString grn_no;
    QString voucher_no;
    double total = 0.0;
};
struct PurchaseReturned {
    QString dn_no;
    QString voucher_no;
    double cost = 0.0;
};
struct StockPosted {
    double cost = 0.0; // cogs for a sale
    QString voucher_no;
};

class StoreEngine {
public:
    // Posts to the session's books through its engine, acting for its actor.
    StoreEngine(StoreDB& s, const CompanySession& books, double default_tax_rate = 0.0);

    StoreDB& s;
    const CompanySession books;
    VoucherEngine& engine;
    AccountTree& tree;
    const Actor& actor;
    double tax;

private:
    static const QStringList ITEM_COLS_;
    static const QStringList ITEM_FLOATS_;
    static const QStringList SUPPLIER_COLS_;
public:

    // ---- ledgers
    // The ledger of that name, made under `group` when the chart lacks it.
    qint64 ensure_ledger(const QString& name, const QString& group, const LedgerFields& fields = {});
    // A party's ledger: an existing one is linked only when it lies under
    // `party_group` (sub-groups included) and is not "Counter Sales".
    QPair<qint64, bool> party_ledger(const QString& name, const QString& party_group, const LedgerFields& fields);
private:
    qint64 inventory_ledger();
    qint64 cogs_ledger();
    qint64 shrinkage_ledger();
public:
    // The posted voucher's number; empty when nothing was posted.
    static QString posted_voucher_no(const std::optional<PostedVoucher>& posted);
private:
    std::optional<qint64> category_id(const QString& name);
public:

    // ---- catalogue and suppliers
    qint64 add_item(const QString& sku, const QString& name, const ItemFields& fields = {});
    void update_item(qint64 item_id, const FieldList& fields, const std::optional<QString>& category = std::nullopt);
    PartyAdded add_supplier(const QString& name, const SupplierFields& fields = {});
    void update_supplier(qint64 supplier_id, const FieldList& fields);

    // ---- valuation
    Valuation valuate(qint64 item_id);
    double on_hand(qint64 item_id);
    // Every item with movements.
    QHash<qint64, Valuation> valuate_all();
    double stock_value();
    QVector<LowStockRow> low_stock();

    // ---- purchasing
    PoCreated create_po(qint64 supplier_id, const QVector<OrderLine>& lines, const QString& po_date,
                        const QString& expected_date = {}, const QString& terms = {}, const QString& note = {});
    GrnReceived receive_grn(qint64 supplier_id, const QVector<OrderLine>& lines, const QString& grn_date,
                            std::optional<qint64> po_id = std::nullopt, const QString& supplier_invoice_no = {},
                            const QString& supplier_invoice_date = {}, const QString& due_date = {},
                            const QString& note = {});
private:
    void refresh_po_status(qint64 po_id);
public:
    PurchaseReturned purchase_return(qint64 supplier_id, const QVector<QtyLine>& lines, const QString& date);

    // ---- stock issues
    StockPosted record_sale(const QVector<QtyLine>& lines, const QString& sale_date, const QString& ref = {});
    QString adjust_stock(qint64 item_id, double qty_delta, const QString& adj_date, const QString& reason = {});
    StockPosted return_to_stock(const QVector<QtyLine>& lines, const QString& date, const QString& ref = {});

    // Refuses a write unless the acting user may edit the accounts.
    void require_can_write() const;

private:
    Row supplier_row(qint64 supplier_id);
    StockPosted move_at_cost(const QVector<QtyLine>& lines, const QString& date, const QString& ref, bool out);
};

// A number or numeric text as a double; a ConversionError otherwise.
double to_double(const QVariant& v, const QString& field);

} // namespace store
