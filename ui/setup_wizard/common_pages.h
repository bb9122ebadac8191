#pragma once
// The Quick Setup pages every company sees: welcome, look and feel, the
// business profile (the engine's), "Entry & reconciliation", backups and
// finish.

#include "ui/setup_wizard/wizard_frame.h"

class QComboBox;
class QLineEdit;

class SetupWelcomePage : public WizardPage {
    Q_OBJECT
public:
    explicit SetupWelcomePage(SetupWizard* wizard);
};

class SetupLookFeelPage : public WizardPage {
    Q_OBJECT
public:
    explicit SetupLookFeelPage(SetupWizard* wizard);
    void save() override;

    struct Parts {
        ChoiceButton* light = nullptr;
        ChoiceButton* dark = nullptr;
        ChoiceButton* nav_sidebar = nullptr;
        ChoiceButton* nav_launcher = nullptr;
        QComboBox* style_combo = nullptr;
        QComboBox* date_combo = nullptr;
    };
    const Parts& parts() const { return ui_; }

private:
    Parts ui_;
};

// "Your business": name (required), PAN (the EIN under the US profile),
// address and the books-year start while no voucher exists. Read-only
// without the settings permission.
class BusinessProfilePage : public WizardPage {
    Q_OBJECT
public:
    explicit BusinessProfilePage(SetupWizard* wizard);
    void save() override;

    struct Parts {
        QLineEdit* name_edit = nullptr;
        // Null under the US profile.
        QLineEdit* pan_edit = nullptr;
        // Null unless under the US profile.
        QLineEdit* ein_edit = nullptr;
        QLineEdit* address_edit = nullptr;
        // Null while the books-year start is locked.
        QComboBox* fy_combo = nullptr;
        QLabel* fy_lock_label = nullptr;
    };
    const Parts& parts() const { return ui_; }
    bool editable() const { return editable_; }

private:
    Parts ui_;
    bool editable_ = true;
};

// The books-year row shared by the business and society profile pages: the
// padlock line once vouchers exist (null combo), else the presets and the
// stored start. `fy_lock` receives the padlock label when locked;
// `lock_note` adds the line saying the start locks with the first voucher.
QComboBox* add_fy_start_row(WizardPage* page, const QString& stored_start, QLabel** fy_lock, bool lock_note);

class SetupVoucherFormPage : public WizardPage {
    Q_OBJECT
public:
    explicit SetupVoucherFormPage(SetupWizard* wizard);
    void save() override;

    ChoiceButton* toast() const { return toast_; }
    ChoiceButton* reco() const { return reco_; }

private:
    ChoiceButton* toast_;
    ChoiceButton* reco_;
};

class SetupBackupPage : public WizardPage {
    Q_OBJECT
public:
    explicit SetupBackupPage(SetupWizard* wizard);
    void save() override;

    QComboBox* freq_combo() const { return freq_; }

private:
    QComboBox* freq_;
};

class SetupFinishPage : public WizardPage {
    Q_OBJECT
public:
    explicit SetupFinishPage(SetupWizard* wizard);
    void save() override;

    QPushButton* manual_button() const { return manual_btn_; }

private:
    QPushButton* manual_btn_;
};
