#pragma once
// The Quick Setup wizard's frame: the dialog with its fixed outer pages
// (welcome, look and feel, backups, finish), the page base with save-on-Next,
// and the building blocks every page shares (the why/what card, the skip
// note, the tick option, the books-year labels, the manual's address).
//
// A product chooses the pages between "Look & feel" and the backup page
// through page_set(). Make wizards with SetupWizard::create<T>(...), which
// builds the pages once the most-derived class exists. A page stores its
// values when the user leaves it with Next (or Finish); a save that fails is
// reported and the wizard stays on the page.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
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
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QUrl;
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

// A preference key named by one of the pages' constants.
inline QString pref_key(const char* name) { return QString::fromLatin1(name); }

// The user manual of the running product (the base product's for a code
// without one of its own).
inline constexpr const char* MANUAL_SERVER = "https://qelvo.com";
// Replaces the manual's download server (https://, or http:// to this computer).
inline constexpr const char* MANUAL_SERVER_ENV = "ACCTARSK_MANUAL_SERVER_URL";
QString manual_url();

// The card with "Why this helps" and "What it takes".
QFrame* why_what(const QString& why, const QString& what);
// "Optional — leave blank to skip. …"
QLabel* skip_note();
// The colour of the live palette under `key`.
QString wizard_colour(const char* key);
// A caption and its field (stretching); `label_width` lines up the fields of
// one block.
QHBoxLayout* labelled_row(const QString& label, QWidget* field, int label_width = 0);
// The row's column as text; empty for NULL or a missing column.
QString row_text(const QVariantMap& row, const char* column);
// The GSTIN typed in `edit`, trimmed and upper-cased (empty stays empty),
// after the check a company's GSTIN passes everywhere; one that fails throws
// UserError with the sentence, the box focused.
QString checked_gstin(QLineEdit* edit);

// Preference keys the pages write.
inline constexpr const char* NAV_MODE_KEY = "nav_mode";
inline constexpr const char* DEFAULT_VOUCHER_DATE_KEY = "default_voucher_date";
inline constexpr const char* AFTER_POST_TOAST_KEY = "after_post_toast";
inline constexpr const char* BANK_RECO_COMMENT_KEY = "bank_reco_comment_on_ignore";
// The permission the company-row pages need.
inline constexpr const char* EDIT_SETTINGS_PERMISSION = "edit_settings";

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
    // For a page that writes the company row: when the acting user may not
    // change settings, disables `fields`, adds the refusal note and answers
    // false (the page then only shows the stored values).
    bool settings_editable(const QList<QWidget*>& fields);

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

    // The pages' saves act for the session's actor. `slug`: the stem of the
    // company file's name (names its document-inbox folder and mailbox).
    SetupWizard(const CompanySession& session, const QString& slug, QWidget* parent = nullptr);

    const CompanySession& session() const { return session_; }
    const Database& db() const { return session_.db; }
    const Actor& actor() const { return session_.actor; }
    qint64 company_id() const { return session_.company_id; }
    const QString& slug() const { return slug_; }

    // The pages between "Look & feel" and the backup page. The engine's: the
    // business profile, then sales tax under a US sales-tax profile, else
    // GST and TDS; bill-wise, AI reading, e-mail import, scanner folder and
    // "Entry & reconciliation".
    virtual std::vector<PageFactory> page_set() const;

    // The company's row (name, gstin, state_code, gst_username, tan, pan,
    // address, fy_start, sales_tax_rate, ein, us_state); empty without a row
    // or when it cannot be read.
    QVariantMap company_row() const;
    // Writes the columns in one transaction. When fy_start changes on a
    // company without vouchers, its financial-year rows are made anew from
    // the new start. Column names come from the code only.
    void update_company(const QList<QPair<QString, QVariant>>& fields) const;
    // Whether the books-year start is fixed: the company has vouchers
    // (cancelled ones count). False when the count cannot be read.
    bool fy_locked() const;
    // The document inbox's watched "incoming" folder of this company
    // (created when missing); "(inbox folder)" when it cannot be resolved.
    QString inbox_folder() const;

    // A page's save failed: the sentence in a warning box over the wizard.
    virtual void report_save_failure(const QString& text);
    // Opens a web address or a local folder with the desktop's opener; a
    // failure is not reported.
    virtual void open_url(const QUrl& url);
    // The address of the company's stored mailbox when its address, host and
    // password are all set; empty otherwise.
    virtual QString connected_mailbox() const;
    // Runs the mailbox set-up dialog over `over`, modally; its result is not
    // looked at.
    virtual void run_mailbox_setup(QWidget* over);
    // Switches the running program to "light" or "dark" (palette and the
    // application's style sheet); a product with its own accent overrides it.
    virtual void apply_theme(const QString& mode);

    // Adds the pages; create() calls it once.
    void build();

private:
    CompanySession session_;
    QString slug_;
    bool built_ = false;
};
