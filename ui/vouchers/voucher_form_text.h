#pragma once
// The fixed vocabulary of the voucher form: its eight voucher types in type
// bar order and the currency words of its captions.

#include <QString>
#include <QVector>

namespace voucher_form_text {

struct TypeEntry {
    QString code;
    QString caption;
    QString icon;
};

// PAYMENT, RECEIPT, CONTRA, JOURNAL, SALES ("Income"), PURCHASE ("Expense"),
// DEBIT_NOTE, CREDIT_NOTE.
const QVector<TypeEntry>& VOUCHER_TYPES();

// The currency of amount captions: the one money text's symbol.
QString currency_caption();

} // namespace voucher_form_text
