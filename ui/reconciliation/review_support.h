#pragma once
// What the review step and its dialogs share: running an engine call with
// its failure as a sentence, the message-box seam, styled labels, and the
// counter-ledger picker with its suggestion from history.

#include "core/books/account_tree.h"
#include "core/reconciliation/bank_reconciliation.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class FilteredLedgerSearchEdit;
class QFormLayout;
class QLabel;

namespace bank_review {

// Shows a built box and returns the button pressed (null when closed).
using AskFn = std::function<QAbstractButton*(QMessageBox& box)>;

// Runs the call; the sentence of what it threw, or none when it returned.
std::optional<QString> failure_of(const std::function<void()>& call);

// A box with one OK button and plain text, through `ask` when given.
void tell(QWidget* parent, const AskFn& ask, QMessageBox::Icon icon, const QString& title, const QString& text);

// "color:<THEME key>; <rest>"
QString style(const char* theme_key, const char* rest);
QLabel* styled_label(const QString& text, const char* theme_key, const char* rest);

// "±₹1.00" under India: the picker's amount window in the profile's money.
QString tolerance_text();

// The counter-ledger picker of the voucher dialogs: every active ledger but
// the bank ledger itself. F2 there opens the new ledger on `new_group` when
// given (money in: a customer's "Sundry Debtors").
FilteredLedgerSearchEdit* counter_picker(AccountTree& tree, qint64 bank_ledger_id, const QString& placeholder,
                                         const QString& new_group = QString());
// Where F2 of a counter picker opens for these statement lines: "Sundry
// Debtors" when every one is money in ("CR"), else the dialog's own choice.
QString counter_new_group(const QVector<Row>& lines);

// Asks the engine for a contra ledger; a failure counts as none. A found one
// is put into the picker (text first, then its id) and a hint row is added.
void offer_suggestion(bank_reco::BankReconciler& reco, qint64 bank_ledger_id, const QString& narration,
                      const QString& reference, FilteredLedgerSearchEdit* picker, QFormLayout* form);

} // namespace bank_review
