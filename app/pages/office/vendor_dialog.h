#pragma once
// Adds one vendor to the directory or edits one: contact, tax and bank
// details and an optional 1-5 rating. The service checks; the form shows its
// refusal and stays open. An edit writes back only what the user changed.

#include "app/services/office/vendors_service.h"
#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class VendorDialog : public RecordDialog {
    Q_OBJECT
public:
    // No vendor id (or 0) adds a vendor.
    VendorDialog(const VendorsService& service, const RecordRules& rules, std::optional<qint64> vendor_id = std::nullopt,
                 QWidget* parent = nullptr);

    std::optional<qint64> vid() const { return record_id(); }
    const std::optional<VendorRecord>& existing() const { return existing_; }
    QString record_summary() const override;

    QLineEdit* name_edit() const { return name_; }
    QComboBox* category_combo() const { return service_category_; }
    QLineEdit* contact_edit() const { return contact_person_; }
    QLineEdit* phone_edit() const { return phone_; }
    QLineEdit* alternate_phone_edit() const { return alternate_phone_; }
    QLineEdit* email_edit() const { return email_; }
    QPlainTextEdit* address_edit() const { return address_; }
    QLineEdit* gstin_edit() const { return gstin_; }
    QLineEdit* pan_edit() const { return pan_; }
    QLineEdit* account_edit() const { return bank_account_no_; }
    QLineEdit* ifsc_edit() const { return bank_ifsc_; }
    QLineEdit* holder_edit() const { return bank_account_holder_; }
    QSpinBox* rating_box() const { return rating_; }
    QPlainTextEdit* notes_edit() const { return notes_; }

protected:
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    using Values = VendorFields;
    Values current_values() const;

    VendorsService svc_;
    std::optional<VendorRecord> existing_;
    Values loaded_;

    QLineEdit* name_ = nullptr;
    QComboBox* service_category_ = nullptr;
    QLineEdit* contact_person_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* alternate_phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    QLineEdit* gstin_ = nullptr;
    QLineEdit* pan_ = nullptr;
    QLineEdit* bank_account_no_ = nullptr;
    QLineEdit* bank_ifsc_ = nullptr;
    QLineEdit* bank_account_holder_ = nullptr;
    QSpinBox* rating_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};
