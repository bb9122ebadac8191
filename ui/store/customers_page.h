#pragma once
// The store's named customers with their balances: a filtered list, F2 to
// add and F3 to edit through the customer form.

#include "core/store/dashboard_reads.h"
#include "ui/store/store_widgets.h"

#include <QDialog>

#include <optional>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace record_table {
class RecordTable;
}

namespace store {

// What the customer form holds, trimmed: the name and the other fields.
struct CustomerEntry {
    QString name;
    CustomerFields fields;
};

// The entries as the fields update_customer takes, name first.
FieldList customer_update_fields(const CustomerEntry& entry);

// The form of one store customer: empty to add, filled from the stored row
// to edit. It only collects and checks; the page hands the entries on.
class CustomerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomerDialog(const std::optional<CustomerRecord>& existing = std::nullopt, QWidget* parent = nullptr);

    CustomerEntry values() const;

private:
    bool editing_ = false;
public:
    QLineEdit* name_edit;
private:
    QLineEdit* contact_;
public:
    QLineEdit* phone_edit;
private:
    QLineEdit* email_;
    QLineEdit* addr_;
public:
    QLineEdit* city_edit;
private:
    QLineEdit* state_;
    QLineEdit* postal_;
public:
    QLineEdit* taxid;
    QLineEdit* terms_edit;
    QDoubleSpinBox* credit;
    QPlainTextEdit* notes_text;
    QPushButton* accept_button;

private:
    void on_ok();

    // The stored limit and what the box first showed of it: an edit that
    // leaves the box alone keeps the stored value.
    double stored_credit_ = 0.0;
    double shown_credit_ = 0.0;
};

class CustomersPage : public StoreSalesPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Customers");

    CustomersPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent = nullptr);

    void refresh() override;
    // The customer id the current row carries.
    std::optional<qint64> picked() const;
    void on_add();
    void on_edit();

    QVector<qint64> row_ids;
    QLineEdit* search_edit = nullptr;
    record_table::RecordTable* table_view = nullptr;
    QLabel* status_note = nullptr;
    QPushButton* new_chip = nullptr;
    QPushButton* edit_chip = nullptr;

protected:
    void apply_permissions() override;

private:
    void build_page() override;
    bool may_change(const QString& title);
    void select_customer(qint64 id);
    // Reloads after a stored change and selects that customer.
    void show_after_change(const QString& title, qint64 id);
};

} // namespace store
