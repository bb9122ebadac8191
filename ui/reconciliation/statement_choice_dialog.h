#pragma once
// Which statement of a file of several (an OFX download of a savings account
// and a card) to import: each listed with its account, period, transactions
// and closing balance. It only reports the choice; the page imports.

#include "core/reconciliation/bank_reconciliation.h"
#include "ui/kit/record_table.h"

#include <QDialog>
#include <QVector>

#include <optional>

class QPushButton;

class StatementChoiceDialog : public QDialog {
    Q_OBJECT
public:
    StatementChoiceDialog(const QString& message, const QVector<bank_reco::StatementChoice>& choices,
                          QWidget* parent = nullptr);

    RecordTable* table = nullptr;
    QPushButton* ok_btn = nullptr;

    // The chosen statement's place among the file's; none until a row is
    // selected.
    std::optional<int> chosen() const;

private:
    QVector<bank_reco::StatementChoice> choices_;
};
