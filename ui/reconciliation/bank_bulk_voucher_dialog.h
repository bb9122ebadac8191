#pragma once
// One payment or receipt per selected statement line, all against one contra
// ledger; the engine goes on past a failing line and the report lists the
// failures. A line whose supplier bill the books hold already is held back
// by the engine: the dialog then lists those lines, each with the voucher
// that books the bill, and the user chooses line by line to match it to that
// voucher, post it anyway or leave it open.

#include "core/reconciliation/bank_reconciliation.h"
#include "ui/reconciliation/review_support.h"

#include <QDialog>

class FilteredLedgerSearchEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class BulkCreateVoucherDialog : public QDialog {
    Q_OBJECT
public:
    // `lines` are the records of the selected lines, as the page holds them:
    // the first one's narration and reference feed the suggestion, and their
    // signs decide where F2 opens a new counter ledger.
    BulkCreateVoucherDialog(bank_reco::BankReconciler& reconciler, AccountTree& tree, qint64 bank_ledger_id,
                             const QString& bank_ledger_name, const QVector<qint64>& stmt_line_ids,
                             const QVector<StatementLineRecord>& lines, QWidget* parent = nullptr);

    // The choices of a held line's box, as their data.
    static constexpr const char* HELD_MATCH = "match";
    static constexpr const char* HELD_POST = "post";
    static constexpr const char* HELD_LEAVE = "leave";

    bank_reco::BankReconciler& reconciler;
    AccountTree& tree;
    qint64 bank_ledger_id = 0;
    QVector<qint64> stmt_line_ids;
    FilteredLedgerSearchEdit* counter_picker = nullptr;
    QLineEdit* narration_edit = nullptr;
    QPushButton* post_btn = nullptr;
    bank_review::AskFn ask;

    // The held step: shown once a run held lines back.
    QStackedWidget* steps = nullptr;
    QWidget* held_page = nullptr;
private:
    QLabel* held_intro_ = nullptr;
    QVBoxLayout* held_rows_ = nullptr;
    QVector<bank_reco::HeldLine> held_;
public:
    QVector<QComboBox*> held_choices; // one per held line, in its order
private:
    QPushButton* apply_btn_ = nullptr;
public:

    void on_post();
    // Carries out the choices of the held step, then reports the whole run.
    void apply_held();
    // Closing at the held step leaves the held lines open, and says so.
    void reject() override;

    // The report of a run: the count, the lines matched to the vouchers that
    // book their bills and those left open, then at most eight failures.
    static QString report_text(int posted, const QStringList& errors, int matched = 0, int left_open = 0);

private:
    void show_held(const bank_reco::BulkVoucherResult& run);
    // The report box of everything done since Post, and the dialog closed.
    void finish(int matched, int left_open);

    qint64 contra_ = 0;
    QString prefix_;
    int posted_ = 0;
    QStringList errors_;
    bool finished_ = false;
};
