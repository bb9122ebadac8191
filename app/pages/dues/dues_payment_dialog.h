#pragma once
// "Record payment": the amount received against one demand, the receipt date
// and the bank or cash ledger it came into. An amount above the demand's
// outstanding is refused here, before anything is written.

#include "core/platform/actor.h"
#include "core/books/account_tree.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>
#include <QString>
#include <QVector>

struct PaymentValues {
    double amount = 0.0;
    QString receipt_date; // yyyy-MM-dd
    qint64 bank_ledger_id = 0;
};

class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    PaymentDialog(double outstanding, const QVector<PickListEntry>& bank_ledgers, const Actor& actor, QWidget* parent = nullptr);

    PaymentValues values() const;
    // Accepts unless the amount is above the outstanding (then says so).
    void record();

    double outstanding;
    QDoubleSpinBox* amount = nullptr;
    QDateEdit* date = nullptr;
    QComboBox* bank = nullptr;

private:
    Actor actor_;
};
