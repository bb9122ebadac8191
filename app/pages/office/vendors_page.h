#pragma once
// The vendor directory screen: the society's suppliers and service companies
// with a category filter, "Show inactive", star ratings, and add, edit,
// deactivate or reactivate and delete. A contact register only.

#include "core/books/company_session.h"
#include "app/services/office/vendors_service.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class VendorDialog;

// Five characters: r filled stars then empty ones; "—" for no rating or one
// outside 1 to 5.
QString vendor_rating_text(std::optional<int> rating);

class VendorsPage : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_SERVICE, COL_CONTACT, COL_PHONE, COL_EMAIL, COL_GSTIN, COL_RATING, COLUMN_COUNT };

    explicit VendorsPage(const CompanySession& session, QWidget* parent = nullptr);

    // Rebuilds the category filter from the categories in use, then the table.
    void reload_categories();

    const VendorsService& service() const { return svc_; }
    QComboBox* category_filter() const { return category_filter_; }
    QPushButton* toggle_button() const { return toggle_btn_; }

public Q_SLOTS:
    void on_toggle_active();

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    void after_change() override { reload_categories(); }

private:
    VendorsService svc_;
    QComboBox* category_filter_ = nullptr;
    QPushButton* toggle_btn_ = nullptr;
};
