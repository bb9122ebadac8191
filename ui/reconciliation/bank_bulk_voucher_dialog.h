#pragma once
// One payment or receipt per selected statement line, all against one contra
// ledger; the engine goes on past a failing line and the report lists the
// failures.

#include "core/reconciliation/bank_reconciliation.h"
#include "ui/reconciliation/review_support.h"

#include <QDialog>

class FilteredLedgerSearchEdit;
class QLineEdit;
class QPushButton;

class _BulkCreateVoucherDialog : public QDialog {
    Q_OBJECT
public:
    // `lines` are the records of the selected lines, as the page holds them:
    // the first one's narration and reference feed the suggestion, and their
    // signs decide where F2 opens a new counter ledger.
    _BulkCreateVoucherDialog(bank_reco::BankReconciler& reconciler, AccountTree& tree, qint64 bank_ledger_id,
                             const QString& bank_ledger_name, const QVector<qint64>& stmt_line_ids,
                             const QVector<StatementLineRecord>& lines, QWidget* parent = nullptr);

    bank_reco::BankReconciler& reconciler;
    AccountTree& tree;
    qint64 bank_ledger_id = 0;
    QVector<qint64> stmt_line_ids;
    FilteredLedgerSearchEdit* _counter = nullptr;
    QLineEdit* _narration = nullptr;
    QPushButton* _post_btn = nullptr;
    bank_review::AskFn ask;

    void _post();

    // The report of a run: the count, then at most eight failures.
    static QString report_text(int posted, const QStringList& errors);
};
