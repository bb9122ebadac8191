#pragma once
// The one dialog through which a ledger is created or edited from any form.
// Create mode proposes a name; edit mode (a ledger id of the company) fills
// the fields from the stored ledger. Writes go only through the AccountTree;
// the outcome is announced with the ledger's id and name before the dialog
// closes, so the opener can reload its list and select the ledger.
//
// The form follows the chosen group (bank rows for a bank group) and the
// country profile (GSTIN, PAN, HSN/SAC and TDS rate in India; 1099 type and
// Schedule C line in the US).

#include <QDialog>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

#include "core/books/account_tree.h"

class AmountEdit;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class QuickAddLedgerDialog : public QDialog {
    Q_OBJECT
public:
    // `tree` is held, not owned, and must outlive the dialog. A non-empty
    // `allowed_group_ids` limits the group choice; an `existing_ledger_id`
    // that names a ledger of the company selects edit mode (0 counts as none).
    // A failure while reading the group list propagates to the opener.
    explicit QuickAddLedgerDialog(AccountTree& tree, const QString& initial_name = QString(),
                                  QWidget* parent = nullptr, const QVector<qint64>& allowed_group_ids = {},
                                  std::optional<qint64> existing_ledger_id = std::nullopt);

    // Whether the signed-in user may create or edit ledgers; when false, save
    // refuses with a sentence and writes nothing. True by default.
    void set_can_edit_ledgers(bool allowed) { can_edit_ = allowed; }
    bool can_edit_ledgers() const { return can_edit_; }

    static QString permission_sentence();

    // Create mode: selects the group of that name (case ignored) when the
    // choice offers it; otherwise the choice stays as it was.
    void prefer_group(const QString& group_name);

    // True when the name, lower-cased, contains "bank accounts".
    static bool is_bank_group(const QString& group_name);
    // True when the name, lower-cased, contains "cash-in-hand".
    static bool is_cash_group(const QString& group_name);

    bool is_edit_mode() const { return existing_.has_value(); }
    bool is_us() const { return us_; }
    const std::optional<LedgerDetail>& existing() const { return existing_; }

    QLineEdit* name_edit() const { return name_edit_; }
    QComboBox* group_combo() const { return group_combo_; }
    QLineEdit* acct_edit() const { return acct_edit_; }
    QLineEdit* ifsc_edit() const { return ifsc_edit_; }
    QLineEdit* bank_name_edit() const { return bank_name_edit_; }
    QLabel* acct_label() const { return acct_label_; }
    QLabel* ifsc_label() const { return ifsc_label_; }
    QLabel* bank_name_label() const { return bank_name_label_; }
    AmountEdit* ob_edit() const { return ob_edit_; }
    QComboBox* ob_type() const { return ob_type_; }
    QLineEdit* gstin_edit() const { return gstin_edit_; }
    QLineEdit* pan_edit() const { return pan_edit_; }
    QLineEdit* hsn_edit() const { return hsn_edit_; }
    QLabel* gstin_label() const { return gstin_label_; }
    QLabel* pan_label() const { return pan_label_; }
    QLabel* hsn_label() const { return hsn_label_; }
    QComboBox* tds_combo() const { return tds_combo_; }
    QDoubleSpinBox* tds_rate() const { return tds_rate_; }
    QLabel* tds_label() const { return tds_label_; }
    QComboBox* schedc_combo() const { return schedc_combo_; }
    QLabel* schedc_label() const { return schedc_label_; }
    // India, an expense group: its input tax serves taxable supplies alone.
    QCheckBox* itc_taxable_only_check() const { return itc_taxable_only_; }
    QLabel* header_label() const { return header_; }
    QPushButton* primary_button() const { return primary_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

public Q_SLOTS:
    // Validates, writes through the tree, announces and accepts. Refusals
    // (empty name, no permission, a flat's ledger renamed, the tree's own
    // sentences) leave the dialog open with everything entered.
    void save();

Q_SIGNALS:
    void ledger_created(qint64 id, const QString& name);
    void ledger_updated(qint64 id, const QString& name);

private Q_SLOTS:
    void on_group_changed(const QString& group_name);
    void on_tds_change(int index);

private:
    void build_ui(const QString& name);
    void fill_groups();
    void populate_from_existing();
    void mark_name_error(bool on);
    void set_row_shown(QWidget* field, bool shown);
    void refuse(const QString& sentence);
    // Sets the TDS rate without counting it as typed by the user.
    void set_tds_rate_quietly(double rate);

    AccountTree* tree_;
    bool us_ = false;
    QVector<qint64> allowed_group_ids_;
    std::optional<qint64> existing_id_;
    std::optional<LedgerDetail> existing_;
    bool can_edit_ = true;
    bool tds_rate_typed_ = false;

    QFormLayout* form_ = nullptr;
    QLabel* header_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QComboBox* group_combo_ = nullptr;
    QLineEdit* acct_edit_ = nullptr;
    QLabel* acct_label_ = nullptr;
    QLineEdit* ifsc_edit_ = nullptr;
    QLabel* ifsc_label_ = nullptr;
    QLineEdit* bank_name_edit_ = nullptr;
    QLabel* bank_name_label_ = nullptr;
    AmountEdit* ob_edit_ = nullptr;
    QComboBox* ob_type_ = nullptr;
    QLineEdit* gstin_edit_ = nullptr;
    QLabel* gstin_label_ = nullptr;
    QLineEdit* pan_edit_ = nullptr;
    QLabel* pan_label_ = nullptr;
    QLineEdit* hsn_edit_ = nullptr;
    QLabel* hsn_label_ = nullptr;
    QComboBox* tds_combo_ = nullptr;
    QDoubleSpinBox* tds_rate_ = nullptr;
    QLabel* tds_label_ = nullptr;
    QComboBox* schedc_combo_ = nullptr;
    QLabel* schedc_label_ = nullptr;
    QCheckBox* itc_taxable_only_ = nullptr;
    QSet<QString> expense_groups_;
    QPushButton* cancel_btn_ = nullptr;
    QPushButton* primary_btn_ = nullptr;
};
