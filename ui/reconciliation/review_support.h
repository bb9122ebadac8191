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
class QDialog;
class QFormLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace bank_review {

// Shows a built box and returns the button pressed (null when closed).
using AskFn = std::function<QAbstractButton*(QMessageBox& box)>;

// Runs the call; the sentence of what it threw, or none when it returned.
std::optional<QString> failure_of(const std::function<void()>& call);

// A box with one OK button and plain text, through `ask` when given.
void tell(QWidget* parent, const AskFn& ask, QMessageBox::Icon icon, const QString& title, const QString& text);

// Runs the call; its failure is shown in a critical box titled `failed`.
// True when the call went through.
bool attempt(QWidget* parent, const AskFn& ask, const QString& failed, const std::function<void()>& call);

// The dialog's last row: "Cancel" (rejects) and the confirming button
// (btn_primary), which is returned for the dialog to connect.
QPushButton* add_dialog_buttons(QDialog* dialog, QVBoxLayout* into, const QString& confirm);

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
QString counter_new_group(const QVector<StatementLineRecord>& lines);
// The ledger picked in a voucher dialog's counter picker; none, after a
// "Missing" warning saying `missing`, when nothing is picked.
std::optional<qint64> picked_counter(QWidget* parent, const AskFn& ask, FilteredLedgerSearchEdit* picker,
                                     const QString& missing);

// Asks the engine for a contra ledger; a failure counts as none. A found one
// is put into the picker (text first, then its id) and a hint row is added.
void offer_suggestion(bank_reco::BankReconciler& reco, qint64 bank_ledger_id, const QString& narration,
                      const QString& reference, FilteredLedgerSearchEdit* picker, QFormLayout* form);

} // namespace bank_review
