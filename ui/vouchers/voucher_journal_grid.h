#pragma once
// The journal line grid of the voucher form: a column header, the numbered
// debit/credit rows in a scroll area and the add-line button. It grows,
// shrinks, renumbers and totals its rows; the form reads and posts them.

#include <QVector>
#include <QWidget>

class AccountTree;
class CalculatorWidget;
class QPushButton;
class QVBoxLayout;
class VoucherLineRow;

class VoucherJournalGrid : public QWidget {
    Q_OBJECT
public:
    VoucherJournalGrid(AccountTree& tree, CalculatorWidget* calculator, QWidget* parent = nullptr);

    // Rows in display order: the line order a post uses.
    const QVector<VoucherLineRow*>& rows() const { return rows_; }
    QPushButton* add_line_button() const { return add_line_btn_; }

    // Appends one empty debit row numbered after the last; totals unchanged.
    VoucherLineRow* add_row();
    // Removes the row while more than two rows exist, renumbers the rest and
    // announces new totals; otherwise nothing.
    void remove_row(VoucherLineRow* row);
    // Takes every row out; they are deleted by the event loop.
    void clear_rows();
    // Locked rows (a bank-reconciled voucher under edit): no row may be
    // added or removed.
    void set_rows_locked(bool locked);
    bool rows_locked() const { return locked_; }

    // Plain sums of the rows' sides.
    double debit_total() const;
    double credit_total() const;

Q_SIGNALS:
    // An amount, a side or the row set changed.
    void totals_changed();

private:
    AccountTree& tree_;
    CalculatorWidget* calculator_;
    QVBoxLayout* rows_layout_ = nullptr;
    QPushButton* add_line_btn_ = nullptr;
    QVector<VoucherLineRow*> rows_;
    bool locked_ = false;
};
