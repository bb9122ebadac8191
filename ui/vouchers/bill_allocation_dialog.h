#pragma once
// Splits a receipt's or payment's amount over its party's open bills, oldest
// first; what is not split goes on account. Modal; read allocations() after
// it was accepted.

#include "core/books/bill_wise.h"
#include "core/platform/database.h"

#include <QDialog>
#include <QHash>
#include <QVariantList>
#include <QVector>

class QLabel;
namespace record_table {
class RecordTable;
}

class BillAllocationDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the party's open bills (a failure of that read is thrown) and
    // fills them oldest first.
    BillAllocationDialog(const Database& db, qint64 company_id, qint64 party_id, const QString& party_name,
                         double amount, QWidget* parent = nullptr);

    // Maps "bill_ref_id" (id or null), "amount", "alloc_type"; empty unless
    // Apply succeeded.
    const QVariantList& allocations() const { return result_; }
    // The same lines for a voucher draft.
    QVector<Allocation> allocation_lines() const;

    double amount() const { return amount_; }
    const QVector<OpenBill>& bills() const { return bills_; }
    // Bills in their columns, the amount to settle each in ALLOCATE_COLUMN
    // (edited in place, up to the bill's pending amount).
    static constexpr int ALLOCATE_COLUMN = 3;
    record_table::RecordTable* table() const { return table_; }
    // What the bill at `index` of bills() is allocated.
    double allocation(int index) const;
    QLabel* remaining_label() const { return remaining_; }

    void auto_fill();
    void clear_all();
    double allocated() const;
    // Validates and accepts; refuses an allocation above the amount.
    void apply();

private:
    void build();
    void update_remaining();
    void set_allocation(const OpenBill& bill, double amount);

    Database db_;
    qint64 company_id_;
    qint64 party_id_;
    double amount_;
    QVariantList result_;
    QVector<OpenBill> bills_;
    // By bill id, rounded and within the bill's pending amount.
    QHash<qint64, double> allocated_;
    record_table::RecordTable* table_ = nullptr;
    QLabel* remaining_ = nullptr;
};
