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

class SalesTaxPage : public WizardPage {
    Q_OBJECT
public:
    explicit SalesTaxPage(SetupWizard* wizard);
    // A stored rate the box cannot show (outside 0-30) is written only after
    // the user changed the box.
    void save() override;

    QDoubleSpinBox* rate_box() const { return rate_; }
    bool editable() const { return editable_; }

private:
    QDoubleSpinBox* rate_;
    // The stored rate when the box had to clamp it.
    std::optional<double> unshown_rate_;
    bool touched_ = false;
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

// The state code stored for a GST page's entries: the typed code trimmed,
// else the GSTIN's first two characters when they are digits, else "07".
QString gst_state_code_for(const QString& typed_state, const QString& gstin);
