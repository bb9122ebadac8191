/*
 * Declares two editors built on one pattern: an EntryRow supplies a line, a vector of LineEntry
 * holds the lines, and a table shows them. The vector is what gets priced and posted; the table is
 * redrawn from it. POSPage opens InvoiceDialog, reads its Values after acceptance and posts the
 * invoice itself.
 */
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
    // A plain copy of the form with texts trimmed, so it stays usable after the dialog is gone.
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
    EntryRow entry_row;
    QTableWidget* tbl = nullptr;
    QPushButton* ok_btn = nullptr;
    QVector<LineEntry> line_entries;
};

class POSPage : public StoreSalesPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Counter (POS)");

    POSPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;
    void apply_permissions() override;

    // The posting handlers show messages, run the invoice dialog and read today's date through
    // this member, so replacing its behaviour affects all three handlers.
    CounterSeams seams;

    QVector<LineEntry> cart;
    EntryRow entry_row;
    // These aliases refer to the pointers inside entry_row, not to the widgets, so they follow
    // when build_page assigns the row.
    QComboBox*& item_combo = entry_row.item;
    QDoubleSpinBox*& qty_spin = entry_row.qty;
    QDoubleSpinBox*& price_spin = entry_row.price;
    QTableWidget* cart_tbl = nullptr;
    QLabel* totals = nullptr;
    QComboBox* tender_combo = nullptr;
    QLabel* status_note = nullptr;
    QPushButton* invoice_chip = nullptr;
    QPushButton* close_chip = nullptr;
    QPushButton* complete_btn = nullptr;
private:
    // The items last loaded into the picker; load_items replaces them on refresh.
    QVector<PickerItem> items_;
public:

    void build_page() override;
private:
    void load_items();
    void refill_price() { fill_price(entry_row); }
public:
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
