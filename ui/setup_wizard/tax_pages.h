#pragma once
// The Quick Setup pages for tax and party balances: GST and TDS (India),
// sales tax (US) and bill-wise tracking. The first three write the company
// row and need the settings permission; without it they show the stored
// values read-only.

#include "ui/setup_wizard/wizard_frame.h"

#include <optional>

class QDoubleSpinBox;
class QLineEdit;
class QVariant;

class GSTPage : public WizardPage {
    Q_OBJECT
public:
    explicit GSTPage(SetupWizard* wizard);
    // GSTIN trimmed and upper-cased, checked as at company creation; a blank
    // state code comes from the GSTIN, "07" without one.
    void save() override;

    QLineEdit* gstin_edit() const { return gstin_; }
    QLineEdit* state_edit() const { return state_; }
    QLineEdit* user_edit() const { return user_; }
    bool editable() const { return editable_; }

private:
    QLineEdit* gstin_;
    QLineEdit* state_;
    QLineEdit* user_;
    bool editable_ = true;
};

class TDSPage : public WizardPage {
    Q_OBJECT
public:
    explicit TDSPage(SetupWizard* wizard);
    void save() override;

    QLineEdit* tan_edit() const { return tan_; }
    bool editable() const { return editable_; }

private:
    QLineEdit* tan_;
    bool editable_ = true;
};

// The sales-tax rate box of a page that writes the rate when the user moves
// on. A stored rate the box can only show clamped (outside 0-30) stays until
// the user picks another.
class SalesTaxRateField {
public:
    explicit SalesTaxRateField(const QVariant& stored);
    QDoubleSpinBox* box() const { return box_; }
    // The rate to write, or nullopt to keep the stored one.
    std::optional<double> rate_to_store() const;

private:
    QDoubleSpinBox* box_;
    // The stored rate when the box had to clamp it.
    std::optional<double> unshown_;
};

// The state the company charges sales tax in, and its rate.
class SalesTaxPage : public WizardPage {
    Q_OBJECT
public:
    explicit SalesTaxPage(SetupWizard* wizard);
    // The state is checked as at company creation. A stored rate the box
    // cannot show (outside 0-30) is written only after the user changed the box.
    void save() override;

    QLineEdit* state_edit() const { return state_; }
    QDoubleSpinBox* rate_box() const { return rate_.box(); }
    bool editable() const { return editable_; }

private:
    QLineEdit* state_;
    SalesTaxRateField rate_;
    bool editable_ = true;
};

class BillWisePage : public WizardPage {
    Q_OBJECT
public:
    explicit BillWisePage(SetupWizard* wizard);
    void save() override;

    ChoiceButton* choice() const { return chk_; }

private:
    ChoiceButton* chk_;
};

// The company's stored sales-tax rate as a number: a rate stored as text
// counts as its number; none, or one that is no finite number, is 0.
double stored_sales_tax_rate(const QVariant& stored);
// The sales-tax rate box of the wizard page and the Settings card: 0 to 30 %
// with three decimals, showing `rate` (clamped into that range).
QDoubleSpinBox* new_sales_tax_rate_box(double rate);
// Whether the box shows `rate` itself rather than a clamped value.
bool sales_tax_rate_fits(double rate);
// Empty for a rate the company may store (0 to 30 %); else the sentence.
QString sales_tax_rate_problem(double rate);

// Whether the installation runs the US sales-tax profile, whose company
// registration is an EIN and a state rather than a GSTIN and a state code.
bool us_sales_tax_profile();
// The US registration boxes of the wizards' pages, company creation and the
// Settings card: the EIN ("12-3456789") and the state's postal code.
QLineEdit* new_ein_edit(const QString& stored);
QLineEdit* new_us_state_edit(const QString& stored);
// What `edit` holds as stored: the EIN with its hyphen, the state upper-case
// (empty stays empty). A value that is neither throws UserError with the
// sentence, the box focused.
QString checked_ein(QLineEdit* edit);
QString checked_us_state(QLineEdit* edit);

// The state code stored for a GST page's entries: the typed code trimmed,
// else the GSTIN's first two characters when they are digits, else "07".
QString gst_state_code_for(const QString& typed_state, const QString& gstin);
