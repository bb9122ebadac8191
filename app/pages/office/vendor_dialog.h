#pragma once
// Adds one vendor to the directory or edits one: contact, tax and bank
// details and an optional 1-5 rating. The service checks; the form shows its
// refusal and stays open. An edit writes back only what the user changed.

#include "app/services/office/vendors_service.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class VendorDialog : public QDialog {
    Q_OBJECT
public:
    // No vendor id (or 0) adds a vendor.
    explicit VendorDialog(const VendorsService& service, std::optional<qint64> vendor_id = std::nullopt,
                          QWidget* parent = nullptr);

    // The vendor saved: the edited one, or the new one after an add.
    std::optional<qint64> vid() const { return vid_; }
    const std::optional<VendorRecord>& existing() const { return existing_; }

    QLabel* header_label() const { return header_; }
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
    QPushButton* save_button() const { return save_btn_; }
    // Whether the last successful Save added the record (rather than edited it).
    bool added() const { return added_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

private:
    using Values = VendorFields;
    Values current_values() const;
    void save_new(const Values& v);
    void save_edit(const Values& v);

    VendorsService svc_;
    std::optional<qint64> vid_;
    std::optional<VendorRecord> existing_;
    Values loaded_;

    QLabel* header_ = nullptr;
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
    QPushButton* save_btn_ = nullptr;
    bool added_ = false;
};
