/*
 * Declares a tabbed form over one OwnerRecord, used both to add and to edit. Four builders each
 * turn a record into one tab, and current_values() gathers the form into a Values, the type that
 * save_new() and save_edit() both take. Whether owner_id_ holds a value tells the two modes apart.
 * The SaveDialog base reaches this class through the private overrides before_write() and write().
 */
#pragma once
// Adds one person to the member register or edits one: contact, KYC, payment
// and emergency details. Linking the person to a flat is the assign-flat
// dialog's job. The service validates; the dialog shows its refusal and stays
// open.

#include "core/platform/actor.h"
#include "app/services/register/owners_service.h"
#include "app/pages/common/widgets_fwd.h"

#include "app/pages/common/save_dialog.h"
#include <QStringList>

#include <optional>

class MemberDialog : public SaveDialog {
    Q_OBJECT
public:
    // The other-ID choices; the text is what is stored ("AADHAR" as spelled).
    inline static const QStringList KYC_TYPES = {QString(),
                                                 QStringLiteral("AADHAR"),
                                                 QStringLiteral("PAN"),
                                                 QStringLiteral("VOTER ID"),
                                                 QStringLiteral("PASSPORT"),
                                                 QStringLiteral("DL")};
    // A PAN has ten characters and an IFSC eleven by definition, so these two are facts about the
    // codes and not form limits to tune.
    static constexpr int PAN_LENGTH = 10;
    static constexpr int IFSC_LENGTH = 11;
    // Room for a whole Aadhaar number with separators; only its last 4
    // digits are kept.
    static constexpr int AADHAAR_INPUT_LENGTH = 16;

    // No owner id (or 0) adds a person.
    explicit MemberDialog(const OwnersService& service, std::optional<qint64> owner_id, const Actor& actor,
                          QWidget* parent = nullptr);

    // Tests only that an id is held, not its value: an optional holding 0 would count as an edit.
    // The constructor's rule that 0 adds a person therefore needs owner_id_ to stay empty in that
    // case.
    bool is_edit() const { return owner_id_.has_value(); }
    // Check that it holds a record before dereferencing it; reading an empty optional is
    // undefined.
    const std::optional<OwnerRecord>& existing() const { return existing_; }

    // These accessors hand out the live widgets, so a change made through them changes the form
    // itself.
    QLabel* header_label() const { return header_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* name_edit() const { return name_; }
    QLineEdit* primary_phone_edit() const { return primary_phone_; }
    QLineEdit* alt_phone_edit() const { return alt_phone_; }
    QLineEdit* email_edit() const { return email_; }
    QPlainTextEdit* address_edit() const { return address_; }
    QCheckBox* is_resident_check() const { return is_resident_; }
    QLineEdit* pan_edit() const { return pan_; }
    QLineEdit* aadhaar_edit() const { return aadhaar_; }
    QComboBox* kyc_type_combo() const { return kyc_type_; }
    QLineEdit* kyc_number_edit() const { return kyc_number_; }
    QComboBox* mode_combo() const { return mode_; }
    QLineEdit* upi_edit() const { return upi_id_; }
    QLineEdit* bank_account_edit() const { return bank_acc_; }
    QLineEdit* ifsc_edit() const { return ifsc_; }
    QLineEdit* holder_edit() const { return acc_holder_; }
    QLineEdit* nach_edit() const { return nach_ref_; }
    QLineEdit* emergency_name_edit() const { return emergency_name_; }
    QLineEdit* emergency_phone_edit() const { return emergency_phone_; }
    QPlainTextEdit* notes_edit() const { return notes_; }
private:
    bool before_write() override;
    void write() override;

    // The form's values, as saved: one per stored column.
    struct Values {
        // For Aadhaar only the tail has a place here: 1234 5678 9012 is kept as 9012.
        QString name, primary_phone, alternate_phone, email, correspondence_address, pan, aadhaar_last4,
            kyc_id_type, kyc_id_number, preferred_payment_mode, upi_id, bank_account_no, bank_ifsc,
            bank_account_holder_name, nach_mandate_ref, emergency_name, emergency_phone, notes;
        bool is_resident = true;
    };

    // The builders take a plain reference and not the optional existing_, so adding a person needs
    // an OwnerRecord to pass as well.
    QWidget* build_contact_tab(const OwnerRecord& r);
    QWidget* build_kyc_tab(const OwnerRecord& r);
    QWidget* build_payment_tab(const OwnerRecord& r);
    QWidget* build_other_tab(const OwnerRecord& r);
    Values current_values() const;
    void normalise_aadhaar();
    void save_new(const Values& v);
    void save_edit(const Values& v);

    // Held by value, so the dialog does not depend on the lifetime of the caller's service object.
    OwnersService service_;
    std::optional<qint64> owner_id_;
    std::optional<OwnerRecord> existing_;
    // Has the type current_values() returns, but Values defines no comparison, so a field added
    // there must be added by hand wherever two are compared.
    Values loaded_;

    // The widget pointers start null; nothing may use them before the form is built.
    QLabel* header_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* primary_phone_ = nullptr;
    QLineEdit* alt_phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    QCheckBox* is_resident_ = nullptr;
    QLineEdit* pan_ = nullptr;
    QLineEdit* aadhaar_ = nullptr;
    QComboBox* kyc_type_ = nullptr;
    QLineEdit* kyc_number_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLineEdit* upi_id_ = nullptr;
    QLineEdit* bank_acc_ = nullptr;
    QLineEdit* ifsc_ = nullptr;
    QLineEdit* acc_holder_ = nullptr;
    QLineEdit* nach_ref_ = nullptr;
    QLineEdit* emergency_name_ = nullptr;
    QLineEdit* emergency_phone_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};
