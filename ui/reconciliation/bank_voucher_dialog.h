#pragma once
// A payment or receipt for one statement line that the books lack, between
// the bank ledger and one counter ledger; the engine posts it and links it
// to the line in one transaction, so a refused link books nothing.

#include "core/reconciliation/bank_reconciliation.h"
#include "ui/reconciliation/review_support.h"

#include <QDialog>

class FilteredLedgerSearchEdit;
class QLineEdit;

class CreateVoucherDialog : public QDialog {
    Q_OBJECT
public:
    CreateVoucherDialog(bank_reco::BankReconciler& reconciler, AccountTree& tree, qint64 bank_ledger_id,
                         const QString& bank_ledger_name, const StatementLineRecord& stmt_line,
                         QWidget* parent = nullptr);

    bank_reco::BankReconciler& reconciler;
    AccountTree& tree;
    qint64 bank_ledger_id = 0;
    QString bank_ledger_name;
    StatementLineRecord stmt_line;
    QString voucher_type;
    FilteredLedgerSearchEdit* counter_picker = nullptr;
    QLineEdit* narration_edit = nullptr;
    QLineEdit* reference_edit = nullptr;
    bank_review::AskFn ask;

    void on_post();

Q_SIGNALS:
    void posted(qint64 statement_line_id, const PostedVoucher& voucher);
};
