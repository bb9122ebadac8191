#pragma once
// The store's sell side: counter sales closed each day into one sales
// voucher and a cash receipt, customers, and payments received.

#include "core/store/engine.h"

#include <QMap>
#include <optional>

namespace store {

class StoreSalesError : public UserError {
public:
    using UserError::UserError;
};

struct SaleLine {
    qint64 item_id = 0;
    QVariant qty;
    QVariant unit_price;
};

struct Tender {
    QString tender;
    QVariant amount;
};

// What a cart comes to: tax only on the taxable items' lines.
struct Quote {
    double subtotal = 0.0;
    double tax = 0.0;
    double total = 0.0;
    // Each line's amount in cents, adding up to the subtotal.
    QVector<double> line_totals;
};

struct CounterSale {
    qint64 sale_id = 0;
    QString sale_no;
    double subtotal = 0.0, tax = 0.0, total = 0.0;
};

struct DayClose {
    QString day_no;
    QString voucher_no;
    double subtotal = 0.0, tax = 0.0, total = 0.0;
    QMap<QString, double> tenders;
    double outstanding = 0.0;
};

struct CustomerFields {
    QString contact_person, phone, email, address, city, state, postal_code, tax_id;
    QVariant credit_limit = 0.0;
    QString terms, notes;
};

// The customer's debtor ledger, and whether it was an existing one (whose
// tax id was then left as it was).
struct CustomerAdded {
    qint64 ledger_id = 0;
    bool linked_existing_ledger = false;
};

struct Invoice {
    qint64 sale_id = 0;
    QString invoice_no;
    QString voucher_no;
    double subtotal = 0.0, tax = 0.0, total = 0.0;
};

struct SaleReturn {
    QString return_no;
    QString voucher_no;
    double subtotal = 0.0, tax = 0.0, total = 0.0;
};

struct MoneyLedger {
    QString name = QStringLiteral("Bank Account");
    QString group = QStringLiteral("Bank Accounts");
    QString kind = QStringLiteral("bank");
};

class StoreSales {
public:
    explicit StoreSales(StoreEngine& store_engine, std::optional<double> sales_tax_rate = std::nullopt);

    StoreEngine& se;
    StoreDB& s;
    VoucherEngine& eng;
    AccountTree tree;
    std::optional<double> rate;

    double tax_rate();
private:
    QString group_of_nature(const QString& nature);
private:
    qint64 find_sales_ledger();
private:
    qint64 collection_charges();
public:
    qint64 counter_recv();
private:
    QString next_document_no(const QString& key, const QString& prefix);
public:
    Quote quote(const QVector<SaleLine>& lines);

private:
    static const QStringList CUSTOMER_COLS_;
public:
    // A name already in the store keeps its row; the ledger is returned.
    CustomerAdded add_customer(const QString& name, const CustomerFields& fields = {});
    void update_customer(qint64 customer_id, const FieldList& fields);

    // Money received from a party (Dr the money ledger and any fees, Cr the
    // party), settling the party's bill numbered `ref`.
    QString receive_payment(qint64 party_ledger_id, double amount, const QString& date,
                            const MoneyLedger& to_ledger = {}, double fees = 0.0, const QString& ref = {});
    // The chart's balance of "Counter Sales": opening (Dr +, Cr -) plus the
    // lines of vouchers not cancelled.
    double counter_receivable_balance();

    // Refused (StoreSalesError, nothing stored) when the sale, or the day's
    // open counter sales with it, come to more than the books can hold: the
    // day's close could never post them.
    CounterSale record_counter_sale(const QVector<SaleLine>& lines, const QVector<Tender>& tenders,
                                    const QString& sale_date, const QString& note = {});
    DayClose close_day(const QString& sale_date);

    Invoice create_invoice(qint64 customer_ledger_id, const QVector<SaleLine>& lines, const QString& sale_date,
                           std::optional<qint64> customer_id = std::nullopt);
    // Credits the customer's ledger (`party_ledger_id` set) or refunds from
    // `refund`; the tax goes back off the ledgers the sale's tax went to.
    SaleReturn return_sale(const QVector<SaleLine>& lines, const QString& return_date,
                           std::optional<qint64> party_ledger_id, const MoneyLedger& refund = {});

private:
    // Writes a sale row and its lines; the row id.
    qint64 write_sale(const QString& no, const QString& type, const QString& date, const Quote& q,
                      const QVector<SaleLine>& lines, const QVariant& customer_id = {},
                      const QVariant& customer_ledger_id = {});
    void write_sale_lines(qint64 sale_id, const QVector<SaleLine>& lines, const Quote& q);
    void require_counter_day_room(const Quote& q, const QString& sale_date);
    qint64 money_ledger(const MoneyLedger& to);
};

// A ledger's balance by the chart's rule, Dr positive.
double ledger_balance(const Database& db, qint64 company_id, qint64 ledger_id);

} // namespace store
