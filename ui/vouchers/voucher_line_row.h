#pragma once
// One journal line of the voucher form: number, debit/credit side, ledger,
// one non-negative amount, a line note and a delete button. The side decides
// whether the amount counts as debit or credit. The row holds no data of its
// own and never touches the books; its owner fills, reads and removes it.

#include <QString>
#include <QWidget>

#include <optional>

class AccountTree;
class AmountEdit;
class CalculatorWidget;
class LedgerSearchEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What a row holds, as the voucher form posts it.
struct VoucherLineValues {
    std::optional<qint64> ledger_id;
    QString ledger_name; // trimmed
    double dr_amount = 0.0;
    double cr_amount = 0.0;
    QString line_narration; // trimmed
};

class VoucherLineRow : public QWidget {
    Q_OBJECT
public:
    // `tree` goes to the ledger field and is not kept; `calculator` is the
    // window's one calculator, held, not owned.
    VoucherLineRow(AccountTree& tree, CalculatorWidget* calculator, int row_num, QWidget* parent = nullptr);

    int row_num() const { return row_num_; }
    // The owner renumbers the rows after removing one; the label follows.
    void set_row_num(int row_num);

    // Side toggle: index 0 debit ("dr"), index 1 credit ("cr").
    QComboBox* type_toggle() const { return type_toggle_; }
    LedgerSearchEdit* ledger_search() const { return ledger_search_; }
    AmountEdit* amount_edit() const { return amount_edit_; }
    QLineEdit* narration() const { return narration_; }
    QLabel* number_label() const { return num_label_; }
    QPushButton* delete_button() const { return delete_btn_; }

    std::optional<qint64> ledger_id() const;
    double dr_amount() const;
    double cr_amount() const;
    VoucherLineValues to_dict() const;

    // Refills the side toggle with the current short debit/credit labels,
    // keeping the chosen side. Owners call it after the label style changes.
    void refresh_toggle_labels();

    // Kept for the owner when it fills the row from a posted voucher line;
    // the row itself never reads them.
    std::optional<qint64> line_id() const { return line_id_; }
    void set_line_id(std::optional<qint64> id) { line_id_ = id; }
    std::optional<qint64> orig_ledger_id() const { return orig_ledger_id_; }
    void set_orig_ledger_id(std::optional<qint64> id) { orig_ledger_id_ = id; }
    bool cleared() const { return cleared_; }
    void set_cleared(bool cleared) { cleared_ = cleared; }

Q_SIGNALS:
    void delete_requested(VoucherLineRow* row);

private Q_SLOTS:
    void on_focused(AmountEdit* widget);

private:
    // The amount on the given side ("dr" or "cr"), else 0.
    double amount_on(const char* side) const;

    int row_num_;
    CalculatorWidget* calculator_;
    QLabel* num_label_ = nullptr;
    QComboBox* type_toggle_ = nullptr;
    LedgerSearchEdit* ledger_search_ = nullptr;
    AmountEdit* amount_edit_ = nullptr;
    QLineEdit* narration_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    std::optional<qint64> line_id_;
    std::optional<qint64> orig_ledger_id_;
    bool cleared_ = false;
};
