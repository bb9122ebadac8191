#pragma once
// The vendor directory screen: the society's suppliers and service companies
// with a category filter, "Show inactive", star ratings, and add, edit,
// deactivate or reactivate and delete. A contact register only.

#include "app/services/office/vendors_service.h"
#include "ui/kit/page.h"

#include <optional>

class AccountTree;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class VendorDialog;

// Five characters: r filled stars then empty ones; "—" for no rating or one
// outside 1 to 5.
QString vendor_rating_text(std::optional<int> rating);

class VendorsPage : public Page {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_SERVICE, COL_CONTACT, COL_PHONE, COL_EMAIL, COL_GSTIN, COL_RATING, COLUMN_COUNT };

    // The account tree is taken and not used.
    VendorsPage(const Database& db, qint64 company_id, AccountTree* tree = nullptr, QWidget* parent = nullptr);

    void refresh() override;
    // Rebuilds the category filter from the categories in use, then the table.
    void reload_categories();
    std::optional<qint64> selected_id() const;

    const VendorsService& service() const { return svc_; }
    QLineEdit* filter_edit() const { return filter_edit_; }
    QComboBox* category_filter() const { return category_filter_; }
    QPushButton* show_all_button() const { return show_all_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    QPushButton* toggle_button() const { return toggle_btn_; }
    QPushButton* delete_button() const { return delete_btn_; }
    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }

public Q_SLOTS:
    void on_add();
    void on_edit();
    void on_toggle_active();
    void on_delete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void update_permissions();
    void after_save(const VendorDialog& dialog);

    VendorsService svc_;
    QLineEdit* filter_edit_ = nullptr;
    QComboBox* category_filter_ = nullptr;
    QPushButton* show_all_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* toggle_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
