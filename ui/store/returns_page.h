#pragma once
// Goods that come back: sale returns (credit notes, F2) listed here, and
// purchase returns to a supplier (debit notes, F9).

#include "core/store/counter_reads.h"
#include "core/store/sales.h"
#include "ui/store/counter_parts.h"
#include "ui/store/pos_page.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTableWidget;
namespace record_table {
class RecordTable;
}
class QVBoxLayout;
class SmartDateEdit;

namespace store {

// Shared item/qty(/price) line builder.
class LineBuilder : public QDialog {
    Q_OBJECT
public:
    LineBuilder(const QString& title, const QVector<PickerItem>& items, bool with_price, QWidget* parent = nullptr);

    void on_add();
    virtual void on_ok();

private:
    bool with_price_ = false;
public:
    QVector<LineEntry> line_entries;
    QVBoxLayout* root = nullptr;
    QFormLayout* top = nullptr;
    EntryRow entry_row;
    QComboBox*& item_combo = entry_row.item;
    QDoubleSpinBox*& qty_spin = entry_row.qty;
    QDoubleSpinBox*& price_spin = entry_row.price;
    QTableWidget* tbl = nullptr;
    QPushButton* ok_btn = nullptr;
};

// Where the money of a sale return goes: the customer's ledger, or a refund.
struct CreditTo {
    QString kind; // "PARTY" or "REFUND"
    QVariant ledger_id;
    MoneyLedger refund;
};

class SaleReturnDialog : public LineBuilder {
    Q_OBJECT
public:
    struct Values {
        QVector<SaleLine> lines;
        QString date;
        CreditTo credit_to;
    };

    SaleReturnDialog(const QVector<PickerItem>& items, const QVector<PartyChoice>& customers,
                      QWidget* parent = nullptr);
    void on_ok() override;
    Values values() const;

    QComboBox* mode_combo = nullptr;
    QComboBox* cust = nullptr;
    SmartDateEdit* date_edit = nullptr;
};

class PurchaseReturnDialog : public LineBuilder {
    Q_OBJECT
public:
    struct Values {
        qint64 supplier_id = 0;
        QVector<QtyLine> lines;
        QString date;
    };

    PurchaseReturnDialog(const QVector<PickerItem>& items, const QVector<PartyChoice>& suppliers,
                          QWidget* parent = nullptr);
    Values values() const;

    QComboBox* sup = nullptr;
    SmartDateEdit* date_edit = nullptr;
};

class ReturnsPage : public StoreSalesPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Returns");

    ReturnsPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;
    void apply_permissions() override;

    CounterSeams seams;

    record_table::RecordTable* table_view = nullptr;
    QLabel* status_note = nullptr;
    QPushButton* sale_chip = nullptr;
    QPushButton* purchase_chip = nullptr;

    void build_page() override;
private:
    QVector<PickerItem> store_items();
public:
    void sale_return();
    void on_purchase_return();
};

} // namespace store
