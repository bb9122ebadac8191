#pragma once
// The society's Quick Setup wizard: the engine's frame (ui/setup_wizard) with
// the society's own profile page and "Entry & reconciliation" between "Look &
// feel" and the backup page.

#include "app/services/users/settings.h"
#include "ui/setup_wizard/common_pages.h"
#include "ui/setup_wizard/tax_pages.h"

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

// ---- the society's wizard

// "Your society": name, GSTIN and state code (under the US profile the EIN,
// the state and the sales-tax rate), flats or plots, books-year start.
class SocietyProfilePage : public WizardPage {
    Q_OBJECT
public:
    explicit SocietyProfilePage(SetupWizard* wizard);
    void save() override;

    QLineEdit* name_edit() const { return name_; }
    // Null under the US profile.
    QLineEdit* gstin_edit() const { return gstin_; }
    // The GST state code, or the US state's postal code.
    QLineEdit* state_edit() const { return state_; }
    // Null unless under the US profile.
    QLineEdit* ein_edit() const { return ein_; }
    QDoubleSpinBox* rate_box() const { return rate_ ? rate_->box() : nullptr; }
    QComboBox* unit_combo() const { return unit_; }
    // Null while the books-year start is locked.
    QComboBox* fy_combo() const { return fy_; }
    QLabel* fy_lock_label() const { return fy_lock_; }
    // False when the signed-in role may not change society settings: the
    // page then only shows the values.
    bool editable() const { return editable_; }

private:
    QLineEdit* name_;
    QLineEdit* gstin_ = nullptr;
    QLineEdit* ein_ = nullptr;
    QLineEdit* state_;
    std::optional<SalesTaxRateField> rate_;
    std::unique_ptr<SettingsService> settings_;
    QComboBox* unit_;
    QComboBox* fy_ = nullptr;
    QLabel* fy_lock_ = nullptr;
    bool editable_ = true;
};

// The engine wizard with the society's middle pages: "Your society", then
// "Entry & reconciliation".
class RWASetupWizard : public SetupWizard {
    Q_OBJECT
public:
    using SetupWizard::SetupWizard;
    std::vector<PageFactory> page_set() const override;
    // The society's accent stays in place.
    void apply_theme(const QString& mode) override;
};
