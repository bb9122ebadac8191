#pragma once
// What each party of a group owes in all, beside its open bills: its
// ledger's balance, the part of it in open bills and the part on account
// (receipts and payments not set against a bill), and what a layer above
// the books says the party owes that the books do not hold yet
// (report_notes::unbooked). A party owes its balance with what is not in the
// books, or nothing when that is in its favour: then it has paid ahead.
// Bill-wise Outstanding and the aging tell the figure owed from here, so the
// two agree with each other and with what the layer above says is owed.

#include "core/platform/database.h"
#include "core/reports/report_export.h"

#include <QString>
#include <QVector>

struct PartyAccount {
    qint64 ledger_id = 0;
    QString party;
    // On the group's side (a debtor's debit, a creditor's credit), the
    // other side negative; as of the day asked for.
    double balance = 0.0;
    // Its open bills' pending amounts, as they stand now.
    double bills = 0.0;
    // Payments held for charges not in the books, and those charges' rest.
    double held = 0.0;
    double unbooked = 0.0;
    // Of the balance, what is set against no bill and held for nothing: a
    // debtor's credit (a creditor's debit) positive. Bills less on account
    // less held is the balance.
    double on_account = 0.0;
    // The balance with what is held and what is not in the books: what the
    // party owes when positive, what it has paid ahead when negative.
    double net() const;
};

struct PartyAccounts {
    QString group;
    QString as_of; // empty: everything the books hold
    // The parties whose balance is not all in their open bills (something on
    // account or held), by name: what ties the bills to the ledgers.
    QVector<PartyAccount> not_in_bills;
    double bills = 0.0;
    double on_account = 0.0;
    double held = 0.0;
    double unbooked = 0.0;
    qint64 unbooked_parties = 0;
    // What the parties owing more than a paisa owe, and how many they are.
    double owed = 0.0;
    qint64 owing = 0;
    // What the parties in their own favour have paid ahead, and how many.
    double ahead = 0.0;
    qint64 paid_ahead = 0;
    // The credit (a creditor's debit) of the parties whose balance with what
    // is held is in their favour: what an aging, which lists what is
    // unsettled, leaves out.
    double in_credit = 0.0;
    qint64 in_credit_parties = 0;
    // The layer's sentence on what the books do not hold (their total is
    // `unbooked`); empty when nothing.
    QString unbooked_note;
};

// Every ledger of the group named and of the groups below it (`active_only`:
// the active ones, as the aging lists them). With no `as_of`, every voucher
// and the open bills of now (Bill-wise Outstanding); with one, the balances
// of that day (an aging), the bills left at 0: a bill is open or settled
// now, not on a past day.
PartyAccounts party_accounts(const Database& db, qint64 company_id, const QString& group_name,
                             const QString& as_of = {}, bool active_only = false);

namespace report_export {
// What a report of the parties says under its own figures, each a sentence
// with the figures it names: what is on account (`bills_report`: what its
// bills leave out; else the credit an aging leaves out), the layer's
// sentence on what the books do not hold, and what the parties owe in all
// and have paid ahead. Its figures and the report's own add up to what is
// owed less what is paid ahead. Nothing when nothing is on account or
// outside the books: the report's own figures are what is owed then.
QList<Note> owed_notes(const PartyAccounts& accounts, bool bills_report);
// The parties whose balance is not all in their bills, as a table; the
// columns of what the layer above holds only when it holds something.
Table not_in_bills_table(const PartyAccounts& accounts);
} // namespace report_export
