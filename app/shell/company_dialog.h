#pragma once
// The society picker: open one of the societies in the companies folder or
// create a new one (name, GSTIN, state code), and hand back its database,
// company id and chart of accounts.

#include "core/backup/backup_manager.h"
#include "core/books/account_tree.h"
#include "core/platform/company_hold.h"
#include "core/platform/database.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One society file of the companies folder.
struct SocietyEntry {
    QString slug; // file name without ".db"
    QString name; // name of its first companies row; empty for a damaged file
    bool damaged = false;
    // A restore of it was cut off and could not be settled: what is wrong.
    QString restore_problem;
    // The restore's journal cannot be followed: Open offers to open the
    // files as they stand, the journal kept aside.
    bool unreadable_journal = false;
};

// The society files of `folder`: "<slug>.db" files (store files
// "*_store.db" and names that are no slug left out) that are ours and whose
// companies table has a row, read without writing to them, ordered by file
// name ignoring case. A file SQLite finds damaged stays in the list, marked;
// files of other programs and files that cannot be read now are left out.
// A society whose restore could not be settled (`unsettled`) is listed with
// what is wrong, whether or not its company file is in place.
QList<SocietyEntry> list_societies(const QString& folder, const std::vector<backup::UnsettledRestore>& unsettled = {});

// How the picker shows an entry: the society's name, or the file name marked
// as damaged; marked too when a restore of it was cut off and not settled.
QString society_entry_text(const SocietyEntry& entry);

// What a new society starts with: its GSTIN and state code, or under the US
// profile its EIN, state and sales-tax rate.
struct NewSociety {
    QString name;
    QString gstin;
    QString state_code;
    QString ein;
    QString us_state;
    std::optional<double> sales_tax_rate;
};

// The state code a new society is stored with: the GSTIN's first two
// characters when it has at least two, else the field's trimmed value (a
// single digit written with its leading zero), else "27".
QString new_society_state_code(const QString& gstin, const QString& state_field);

// The file name (slug) of a new society: from the name's letters and digits
// a-z and 0-9; a name written without any of them (in an Indian script, say)
// gets "society_" and a short code that depends only on the name.
QString new_society_slug(const QString& name);

// Creates the society's file in the companies folder: the society tables,
// its companies row, the financial-year rows for today and the default chart,
// built under a temporary name and put in place only when complete. Refuses
// (UserError, nothing written) an empty name, a name that gives no usable
// file name, a GSTIN or state code that is not valid (under the US profile an
// EIN, state or sales-tax rate), and a name whose file already exists,
// whatever it holds. Returns the database and the company id.
std::pair<Database, qint64> create_society(const NewSociety& society);

// The user preference naming the society opened last (its slug); the
// picker preselects it.
inline constexpr const char* LAST_COMPANY_KEY = "last_company";

class CompanyDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompanyDialog(QWidget* parent = nullptr);

    // Set once the dialog was accepted; empty before and after a cancel.
    const std::optional<Database>& selected_db() const { return selected_db_; }
    std::optional<qint64> selected_cid() const { return selected_cid_; }
    std::shared_ptr<AccountTree> selected_tree() const { return selected_tree_; }
    // This program's hold on the chosen society (see company_hold.h): taken
    // before the file is read, so a society open in another running copy is
    // refused with the sentence saying where.
    std::shared_ptr<const CompanyHold> selected_hold() const { return selected_hold_; }

    const QList<SocietyEntry>& existing() const { return existing_; }
    QStackedWidget* stack() const { return stack_; }
    // Null without existing societies.
    QComboBox* company_combo() const { return company_combo_; }
    // What is wrong with the chosen society, shown under the list when a
    // restore of it was cut off and not settled.
    QLabel* entry_note() const { return entry_note_; }
    QPushButton* open_button() const { return open_btn_; }
    QPushButton* goto_create_button() const { return goto_create_btn_; }
    QPushButton* back_button() const { return back_btn_; }
    QPushButton* create_button() const { return create_btn_; }
    QLineEdit* name_edit() const { return name_edit_; }
    // GSTIN and state code; under the US profile null, and the EIN, state
    // and sales-tax boxes are offered instead.
    QLineEdit* gstin_edit() const { return gstin_edit_; }
    QLineEdit* state_edit() const { return state_edit_; }
    QLineEdit* ein_edit() const { return ein_edit_; }
    QLineEdit* us_state_edit() const { return us_state_edit_; }
    QDoubleSpinBox* sales_tax_box() const { return sales_tax_box_; }

    void goto_create();
    void open_existing();
    void create_company();

protected:
    // Every message box of the dialog, so tests can answer them.
    virtual void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    // A question: the button pressed, null when the box was closed.
    virtual QAbstractButton* ask(QMessageBox& box);

private:
    void build_ui();
    QVBoxLayout* build_header(int brand_width);
    QWidget* build_picker_page();
    QWidget* build_create_page();
    void select(const Database& db, qint64 company_id, std::shared_ptr<const CompanyHold> hold);
    void show_entry(int index);
    void show_entry_note();
    // Settles what a restore cut off left of the society, asking first when
    // its journal cannot be followed; false when the user declined.
    bool settle_restore(const Database& db, int index);

    std::optional<Database> selected_db_;
    std::optional<qint64> selected_cid_;
    std::shared_ptr<AccountTree> selected_tree_;
    std::shared_ptr<const CompanyHold> selected_hold_;
    QList<SocietyEntry> existing_;

    QStackedWidget* stack_ = nullptr;
    QComboBox* company_combo_ = nullptr;
    QLabel* entry_note_ = nullptr;
    QPushButton* open_btn_ = nullptr;
    QPushButton* goto_create_btn_ = nullptr;
    QPushButton* back_btn_ = nullptr;
    QPushButton* create_btn_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* gstin_edit_ = nullptr;
    QLineEdit* state_edit_ = nullptr;
    QLineEdit* ein_edit_ = nullptr;
    QLineEdit* us_state_edit_ = nullptr;
    QDoubleSpinBox* sales_tax_box_ = nullptr;
};
