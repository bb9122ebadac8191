#pragma once
// The store's counter: items rung up into a cart and sold for one tender, the
// day's counter sales closed into the books (F4), and a named customer
// invoiced on credit (F2).

#include "core/store/counter_reads.h"
#include "core/store/sales.h"
#include "ui/store/counter_parts.h"

#include <QDate>
#include <QDialog>
#include <QWidget>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace store {


class InvoiceDialog : public QDialog {
    Q_OBJECT
public:
    struct Values {
        QString customer, phone, email, terms;
        double credit_limit = 0.0;
        QVector<SaleLine> lines;
    };

    explicit InvoiceDialog(const QVector<PickerItem>& items, QWidget* parent = nullptr);

    void on_add();
    void on_ok();
    Values values() const;

    QLineEdit* cust = nullptr;
    QLineEdit* phone_edit = nullptr;
private:
    QLineEdit* email_ = nullptr;
public:
    QLineEdit* terms_edit = nullptr;
    QDoubleSpinBox* credit = nullptr;
    EntryRow _entry;
    QTableWidget* tbl = nullptr;
    QPushButton* ok_btn = nullptr;
    QVector<LineEntry> _lines;
};

class POSPage : public StoreSalesPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Counter (POS)");

    POSPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;
    void apply_permissions() override;

    CounterSeams seams;

    QVector<LineEntry> cart;
    EntryRow _entry;
    QComboBox*& _item = _entry.item;
    QDoubleSpinBox*& _qty = _entry.qty;
    QDoubleSpinBox*& _price = _entry.price;
    QTableWidget* cart_tbl = nullptr;
    QLabel* totals = nullptr;
    QComboBox* tender_combo = nullptr;
    QLabel* _status = nullptr;
    QPushButton* invoice_chip = nullptr;
    QPushButton* close_chip = nullptr;
    QPushButton* complete_btn = nullptr;
    QVector<PickerItem> _items;

    void build_page() override;
private:
    void load_items();
public:
    void _fill_price() { fill_price(_entry); }
    void add_to_cart();
    void clear_cart();
private:
    void render_cart();
public:
    void on_complete();
    void on_close_day();
    void new_invoice();
};

} // namespace store
