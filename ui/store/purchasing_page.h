#pragma once
// Purchasing: the purchase orders, goods received against an order (F3) or
// without one (F9), new orders (F2) and the supplier directory (F6), with
// the supplier form and the order / receipt line editor.

#include "core/store/catalogue_reads.h"
#include "core/store/counter_reads.h"
#include "core/store/engine.h"
#include "ui/store/list_page_parts.h"

#include <QDialog>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class SmartDateEdit;

namespace store {

class PurchasingPage : public StoreListPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Purchasing");

    explicit PurchasingPage(StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;
private:
    QVector<PartyChoice> suppliers();
    QVector<ItemChoice> item_choices();
public:
    void on_create_po();
    void receive_selected();
private:
    void suppliers_manager();
public:
    void direct_grn();
private:
    void on_receive_goods(const std::optional<PurchaseOrderRecord>& po);

private:
    void build_page() override;
    // An order or a receipt without one needs a supplier and an item; says so otherwise.
    bool ready_to_buy(const QString& title);

};

// The supplier directory: F2 adds, F3 (or a double-click) edits.
class SupplierManager : public QDialog {
    Q_OBJECT
public:
    explicit SupplierManager(StoreEngine& store_engine, QWidget* parent = nullptr);
private:
    void reload_list();
public:
    std::optional<qint64> picked() const;
    void on_add();
    void on_edit();

    QTableWidget* table() const { return table_view; }
    QVector<QPushButton*> chips;

    StoreEngine& se;

private:
    QVector<qint64> row_ids;
    QTableWidget* table_view = nullptr;
};

// A supplier's master data; create mode unless a supplier row is given.
class SupplierDialog : public QDialog {
    Q_OBJECT
public:
    explicit SupplierDialog(const std::optional<SupplierRecord>& existing = std::nullopt, QWidget* parent = nullptr);
    // Field name -> value in the supplier table's order; opening_balance last
    // in create mode only.
    FieldList values() const;
    FieldList values_no_name() const;
    void on_ok();

    QLineEdit* name_edit;
private:
    QLineEdit* contact_;
public:
    QLineEdit* phone_edit;
private:
    QLineEdit* alt_;
    QLineEdit* email_;
    QLineEdit* web_;
    QLineEdit* addr_;
public:
    QLineEdit* city_edit;
private:
    QLineEdit* state_;
    QLineEdit* postal_;
public:
    QLineEdit* country_edit;
    QLineEdit* taxid;
    QLineEdit* terms_edit;
private:
    QLineEdit* bank_;
    QLineEdit* acct_;
public:
    QLineEdit* routing;
    QSpinBox* lead;
    QDoubleSpinBox* open_spin = nullptr;
    QPlainTextEdit* notes_text;
    QPushButton* primary = nullptr;

private:
    bool editing_;
};

// Asks for a new supplier in the supplier form over `parent` and adds it
// through the engine, with the audit entry and the note about an existing
// ledger; its id, or none when the page of `parent` does not allow it, the
// form is cancelled or the engine refuses (shown in a critical box).
std::optional<qint64> add_supplier_through_form(QWidget* parent, StoreEngine& se);

// The lines of a purchase order (mode "PO") or a goods receipt ("GRN"),
// against an order (its supplier locked, its outstanding lines preloaded)
// or without one.
class LineDialog : public QDialog {
    Q_OBJECT
public:
    struct Line {
        qint64 item_id = 0;
        double qty = 0.0;
        double rate = 0.0;
        QString label;
    };

    LineDialog(const QString& title, StoreEngine& store_engine, const QString& mode = QStringLiteral("PO"),
               const std::optional<PurchaseOrderRecord>& po = std::nullopt, QWidget* parent = nullptr);

    // supplier_id, date, lines ([item id, qty, rate] lists), note, then
    // expected_date and terms (PO) or inv_no, inv_date and due_date (GRN).
    QVariantMap values() const;
    // The lines as the engine takes them.
    QVector<OrderLine> order_lines() const;

private:
    void reload_suppliers();
    void reload_items();
public:
    void on_add_supplier();
private:
    void prefill_from_po(qint64 po_id);
public:
    void add_line();
private:
    void remove_line();
private:
    void render_lines();
public:
    void on_ok();

    StoreEngine& se;
    QString mode;
    QVector<Line> line_entries;
private:
    QHash<qint64, QString> item_labels_;
public:
    QComboBox* sup = nullptr;
    SmartDateEdit* date_edit = nullptr;
    SmartDateEdit* expected = nullptr;
    QLineEdit* terms_edit = nullptr;
    QLineEdit* inv_no = nullptr;
    SmartDateEdit* inv_date = nullptr;
    SmartDateEdit* due = nullptr;
private:
    QLineEdit* note_ = nullptr;
public:
    QComboBox* item_combo = nullptr;
    QDoubleSpinBox* qty_spin = nullptr;
    QDoubleSpinBox* rate_spin = nullptr;
    QPushButton* add_line_chip = nullptr;
    QTableWidget* tbl = nullptr;
    QLabel* total_label = nullptr;

protected:
    // Delete on the lines removes the selected one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_line_chip();
    void show_locked_supplier();
    // A receipt against an order posts to the order's supplier, whatever the combo.
    std::optional<qint64> locked_supplier_;
};

} // namespace store
