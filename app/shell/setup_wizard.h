#pragma once
// The first-run Quick Setup wizard: a frame of pages that each say why a
// setting helps and what it takes, and the society's version of it.
//
// SetupWizard is the frame with its fixed outer pages (welcome, look and
// feel, backups, finish); a product chooses the pages in between through
// page_set(). Make wizards with SetupWizard::create<T>(...), which builds the
// pages once the most-derived class exists. A page stores its values when the
// user leaves it with Next (or Finish); a save that fails is reported and the
// wizard stays on the page.

#include "app/services/society/settings.h"
#include "core/platform/database.h"

#include "ui/kit/new_built.h"

#include <QList>
#include <QPair>
#include <QPushButton>
#include <QVariant>
#include <QVariantMap>
#include <QWizard>
#include <QWizardPage>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;
class SetupWizard;

namespace setup_wizard {

struct FyPreset {
    const char* start; // "MM-DD"
    const char* label;
};
inline constexpr std::array<FyPreset, 4> FY_PRESETS{{
    {"04-01", "April \u2013 March (India default)"},
    {"01-01", "January \u2013 December"},
    {"07-01", "July \u2013 June"},
    {"10-01", "October \u2013 September"},
}};

// The preset's label, or "Custom (<value>)".
QString fy_label(const QString& value);

// The user manual of the running product (the base product's for a code
// without one of its own).
inline constexpr const char* MANUAL_SERVER = "https://qelvo.com";
QString manual_url();

// The card with "Why this helps" and "What it takes".
QFrame* why_what(const QString& why, const QString& what);
// "Optional — leave blank to skip. …"
QLabel* skip_note();

// Preference keys the pages write.
inline constexpr const char* NAV_MODE_KEY = "nav_mode";
inline constexpr const char* DEFAULT_VOUCHER_DATE_KEY = "default_voucher_date";
inline constexpr const char* AFTER_POST_TOAST_KEY = "after_post_toast";
inline constexpr const char* BANK_RECO_COMMENT_KEY = "bank_reco_comment_on_ignore";

} // namespace setup_wizard

// A checkable option that shows a tick when chosen; exclusive in a
// QButtonGroup, or alone as a yes/no toggle.
class ChoiceButton : public QPushButton {
    Q_OBJECT
public:
    explicit ChoiceButton(const QString& text, QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    // Wide enough for the ticked, bold text, so choosing never clips it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void render(bool on);
    QString label_;
};

// The base of every page: a vertical layout (inside a scroll area, so a long
// page never squeezes its wrapped texts) and save-on-Next.
class WizardPage : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardPage(SetupWizard* wizard);

    SetupWizard* wiz() const { return wiz_; }
    QVBoxLayout* lay() const { return lay_; }
    void add(QWidget* w);
    void add_layout(QLayout* layout);
    // Stores what the page shows; throws UserError with the sentence to show
    // when it cannot.
    virtual void save() {}
    // Saves; a failure is reported and keeps the wizard on the page.
    bool validatePage() override;

protected:
    // Title and subtitle; the subtitle is shown as a line under the title.
    void set_heading(const QString& title, const QString& subtitle);

private:
    SetupWizard* wiz_;
    QVBoxLayout* lay_;
};

class SetupWizard : public QWizard {
    Q_OBJECT
public:
    using PageFactory = std::function<WizardPage*(SetupWizard*)>;

    template <class T = SetupWizard, class... Args>
    static T* create(Args&&... args)
    {
        return new_built<T>(std::forward<Args>(args)...);
    }

    // `actor`: the user the pages' saves act for.
    SetupWizard(const Database& db, qint64 company_id, const QString& slug, const Actor& actor,
                QWidget* parent = nullptr);

    const Database& db() const { return db_; }
    const Actor& actor() const { return actor_; }
    qint64 company_id() const { return company_id_; }
    const QString& slug() const { return slug_; }

    // The pages between "Look & feel" and the backup page.
    virtual std::vector<PageFactory> page_set() const;

    // The company's row (name, gstin, state_code, gst_username, tan, pan,
    // address, fy_start, sales_tax_rate); empty without a row or when it
    // cannot be read.
    QVariantMap company_row() const;
    // Writes the columns in one transaction. When fy_start changes on a
    // company without vouchers, its financial-year rows are made anew from
    // the new start. Column names come from the code only.
    void update_company(const QList<QPair<QString, QVariant>>& fields) const;
    // Whether the books-year start is fixed: the company has vouchers
    // (cancelled ones count). False when the count cannot be read.
    bool fy_locked() const;

    // A page's save failed: the sentence in a warning box over the wizard.
    virtual void report_save_failure(const QString& text);

    // Adds the pages; create() calls it once.
    void build();

private:
    Database db_;
    qint64 company_id_;
    QString slug_;
    Actor actor_;
    bool built_ = false;
};

// ---- the outer pages and the engine's "Entry & reconciliation" page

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

    ChoiceButton* light() const { return light_; }
    ChoiceButton* dark() const { return dark_; }
    ChoiceButton* nav_sidebar() const { return nav_sidebar_; }
    ChoiceButton* nav_launcher() const { return nav_launcher_; }
    QComboBox* style_combo() const { return style_; }
    QComboBox* date_combo() const { return date_; }

private:
    ChoiceButton* light_;
    ChoiceButton* dark_;
    ChoiceButton* nav_sidebar_;
    ChoiceButton* nav_launcher_;
    QComboBox* style_;
    QComboBox* date_;
};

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

// ---- the society's wizard

// "Your society": name, GSTIN, state code, flats or plots, books-year start.
class SocietyProfilePage : public WizardPage {
    Q_OBJECT
public:
    explicit SocietyProfilePage(SetupWizard* wizard);
    void save() override;

    QLineEdit* name_edit() const { return name_; }
    QLineEdit* gstin_edit() const { return gstin_; }
    QLineEdit* state_edit() const { return state_; }
    QComboBox* unit_combo() const { return unit_; }
    // Null while the books-year start is locked.
    QComboBox* fy_combo() const { return fy_; }
    QLabel* fy_lock_label() const { return fy_lock_; }
    // False when the signed-in role may not change society settings: the
    // page then only shows the values.
    bool editable() const { return editable_; }

private:
    QLineEdit* name_;
    QLineEdit* gstin_;
    QLineEdit* state_;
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
};
