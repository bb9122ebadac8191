#pragma once
// The picker of book entries for one statement line: one entry in single
// mode, several that together make the bank amount in split mode, with a
// running total. It only reports what was picked; the page matches.

#include "core/reconciliation/reco_records.h"
#include "ui/kit/record_table.h"
#include "ui/reconciliation/review_support.h"

#include <QDialog>
#include <QVector>

class QLabel;
class QPushButton;

class FindCandidateDialog : public QDialog {
    Q_OBJECT
public:
    FindCandidateDialog(const QVector<OpenBookLine>& candidates, const QString& stmt_sign = QStringLiteral("DR"),
                         double stmt_amount = 0.0, bool split_mode = false, double tolerance = 1.0,
                         QWidget* parent = nullptr);

    bool split_mode = false;
    QString stmt_sign;
    double stmt_amount = 0.0;
    double tolerance = 1.0;
    RecordTable* table_view = nullptr;
    QLabel* total_lbl = nullptr;
    QPushButton* ok_btn = nullptr;
    // The message-box seam of the "Pick one" warning.
    bank_review::AskFn ask;

private:
    void refresh_total();
public:
    void on_ok();

    // The selected candidates (their places in the list given), in the
    // order the selection model lists them.
    QList<int> selected_rows() const;

Q_SIGNALS:
    void picked(qint64 voucher_line_id);
    void picked_many(const QVector<qint64>& voucher_line_ids);

private:
    // The amount a candidate brings to the statement line's side.
    double side_amount(int candidate) const;

    QVector<OpenBookLine> candidates_;
};
