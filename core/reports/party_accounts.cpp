/*
 * Works out what each party under an account group owes or is owed, sums this up, and words the
 * result as report notes and a table. party_accounts reads ledgers, voucher totals, open bills and
 * the amounts held outside the books separately, then joins them by ledger id. Balances are turned
 * to the group's own side, so a positive one means money due for debtors and creditors alike. The
 * functions in report_export only format the finished PartyAccounts and read no data.
 */
#include "core/reports/party_accounts.h"

#include "core/books/party_groups.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"
#include "core/reports/report_notes.h"
#include "core/books/ledger_sums.h"

#include <cmath>

namespace {

// A bill is open while its pending amount does not round to 0.00, written as
// the open-bill index's own condition.
constexpr const char* PARTY_OPEN_BILL = "(b.pending_amount >= 0.005 OR b.pending_amount <= -0.005)";

bool creditors_group(const QString& group) { return group == party_groups::CREDITORS; }

} // namespace

// Unlike the balance alone, this includes what is held or charged outside the books; below zero
// the party has paid ahead.
double PartyAccount::net() const { return round2(balance + held + unbooked); }

PartyAccounts party_accounts(const Database& db, qint64 company_id, const QString& group_name, const QString& as_of,
                             bool active_only)
{
    PartyAccounts out;
    out.group = group_name;
    out.as_of = as_of;
    // A debtor's balance is its debit, a creditor's its credit.
    const double side = creditors_group(group_name) ? -1.0 : 1.0;

    struct Party {
        qint64 ledger = 0;
        QString name;
        double opening = 0.0; // debit positive
    };
    QVector<Party> parties;
    QVector<qint64> ids;
    {
        // The numbered parameters let the group subquery reuse the company id, which is bound
        // once. The arg call applies only to the first literal, not to the subquery text added
        // after it.
        RowReader r(db,
                    QStringLiteral("SELECT l.id, l.name, l.opening_balance, l.opening_type FROM ledgers l "
                                   "WHERE l.company_id = ?1 %1 AND l.group_id IN ")
                            .arg(active_only ? QStringLiteral("AND l.active = 1") : QString()) +
                        party_groups::ids_under_named("?1", "?2") + QStringLiteral(" ORDER BY l.name"),
                    {company_id, group_name});
        while (r.next()) {
            // As ReportsEngine::opening_of reads a ledger's opening.
            const QByteArrayView type = r.utf8(3);
            const double amount = std::abs(r.real(2));
            // An opening whose type is neither "Dr" nor "Cr" counts as 0, whatever its amount.
            parties.append({r.integer(0), QString::fromUtf8(r.utf8(1)),
                            type == "Dr" ? amount : type == "Cr" ? -amount : 0.0});
            ids << r.integer(0);
        }
    }
    // The group and date are already set, so an empty group still gives a labelled result with
    // zero totals.
    if (parties.isEmpty())
        return out;
    const QHash<qint64, LineTotals> lines = ledger_totals(db, company_id, ids, {}, {}, as_of);

    // The open bills of now, each rounded to paise as the report adds it.
    QHash<qint64, double> bills;
    // A bill row holds only its present pending amount, so with a date given the bills and the
    // on-account figures stay 0.
    if (as_of.isEmpty()) {
        // SQLite refuses the statement when the index named by INDEXED BY cannot serve it, so the
        // condition in PARTY_OPEN_BILL has to keep matching that of the index.
        RowReader r(db,
                    QStringLiteral("SELECT b.ledger_id, b.pending_amount FROM bill_references b "
                                   "INDEXED BY idx_bill_refs_open WHERE b.company_id = ?1 AND ") +
                        QLatin1String(PARTY_OPEN_BILL),
                    {company_id});
        while (r.next())
            bills[r.integer(0)] += round2(r.real(1));
    }
    // What the layer above holds for the receivables, outside the books.
    const report_notes::Unbooked unbooked =
        creditors_group(group_name) ? report_notes::Unbooked() : report_notes::unbooked(db, company_id, as_of);
    out.unbooked_note = unbooked.note;

    double total_bills = 0.0, on_account = 0.0, held = 0.0, outside = 0.0;
    double owed = 0.0, ahead = 0.0, in_credit = 0.0;
    for (const Party& p : std::as_const(parties)) {
        const LineTotals t = lines.value(p.ledger);
        PartyAccount a;
        a.ledger_id = p.ledger;
        a.party = p.name;
        // For a creditor with an opening of 5000 Cr, debits 2000 and credits 3000, this is -1 *
        // (-5000 + 2000 - 3000) = 6000 due.
        a.balance = round2(side * (p.opening + t.dr - t.cr));
        a.bills = round2(bills.value(p.ledger));
        const report_notes::UnbookedOf u = unbooked.by_ledger.value(p.ledger);
        a.held = round2(u.held);
        a.unbooked = round2(u.charges);
        // The part of the open bills that the balance does not bear out: bills of 1000 against a
        // balance of 700 with nothing held leave 300 on account.
        if (as_of.isEmpty())
            a.on_account = round2(a.bills - a.balance - a.held);
        total_bills += a.bills;
        on_account += a.on_account;
        held += a.held;
        outside += a.unbooked;
        if (to_cents(a.unbooked) > 0)
            ++out.unbooked_parties;
        // As the society's dues count a flat that owes: more than a paisa.
        const double net = a.net();
        // The limits are not symmetric: a net of 0.01 counts as neither owing nor ahead, while
        // -0.01 already counts as paid ahead.
        if (to_cents(net) > 1) {
            owed += net;
            ++out.owing;
        } else if (to_cents(net) < 0) {
            ahead -= net;
            ++out.paid_ahead;
        }
        // Leaves out the unbooked charges, so one party can count both here and as owing: a
        // balance of -200 with 500 unbooked is 200 in credit and owes 300.
        const double booked = round2(a.balance + a.held);
        if (to_cents(booked) < 0) {
            in_credit -= booked;
            ++out.in_credit_parties;
        }
        if (to_cents(a.on_account) != 0 || to_cents(a.held) != 0)
            out.not_in_bills << a;
    }
    // Each addend was already in paise; rounding the sums again removes the binary residue of
    // adding doubles.
    out.bills = round2(total_bills);
    out.on_account = round2(on_account);
    out.held = round2(held);
    out.unbooked = round2(outside);
    out.owed = round2(owed);
    out.ahead = round2(ahead);
    out.in_credit = round2(in_credit);
    return out;
}

namespace report_export {

namespace {

// "Dr" or "Cr" of an amount on a party's side: a debtor's credit is "Cr".
QString party_side_text(const PartyAccounts& a, double credit_positive)
{
    // A positive amount lies opposite the group's own side: "Cr" for debtors and "Dr" for
    // creditors. Zero counts as positive, but the caller asks only for amounts that are not zero.
    const bool credit = credit_positive >= 0;
    return (creditors_group(a.group) ? !credit : credit) ? QStringLiteral("Cr") : QStringLiteral("Dr");
}

} // namespace

QList<Note> owed_notes(const PartyAccounts& a, bool bills_report)
{
    QList<Note> out;
    const QString other = creditors_group(a.group) ? QStringLiteral("Dr") : QStringLiteral("Cr");
    // The bills report explains its gap to the balances, so it shows the net on-account sum; other
    // reports show the total of the accounts in credit.
    if (bills_report) {
        if (to_cents(a.on_account) != 0)
            out << Note{QStringLiteral("On account: %1 %2").arg(fmt_money(std::abs(a.on_account)), party_side_text(a, a.on_account)),
                        {{QStringLiteral("On account (%1)").arg(other), a.on_account}}};
    } else if (to_cents(a.in_credit) != 0) {
        out << Note{QStringLiteral("On account: %1 %2 on %3 account(s)")
                        .arg(fmt_money(a.in_credit), other)
                        .arg(a.in_credit_parties),
                    {{QStringLiteral("On account (%1)").arg(other), a.in_credit}}};
    }
    if (!a.unbooked_note.isEmpty())
        out << Note{a.unbooked_note, {{QStringLiteral("Not in the books"), a.unbooked}}};
    // Nothing on account and nothing outside the books: the report's own
    // figures are what is owed.
    if (out.isEmpty())
        return out;
    // Debtors owe, so the amount is owed "by" them; for creditors it is owed "to" them.
    const QString by = creditors_group(a.group) ? QStringLiteral("to") : QStringLiteral("by");
    Note owed{QStringLiteral("Owed: %1 %2 %3 account(s)").arg(fmt_money(a.owed), by).arg(a.owing),
              {{QStringLiteral("Owed %1 %2 account(s)").arg(by).arg(a.owing), a.owed}}};
    if (a.paid_ahead > 0) {
        owed.text += QStringLiteral(", %1 paid ahead %2 %3").arg(fmt_money(a.ahead), by).arg(a.paid_ahead);
        owed.figures << Figure{QStringLiteral("Paid ahead %1 %2 account(s)").arg(by).arg(a.paid_ahead), a.ahead};
    }
    out << owed;
    return out;
}

Table not_in_bills_table(const PartyAccounts& a)
{
    const QString mine = creditors_group(a.group) ? QStringLiteral("Cr") : QStringLiteral("Dr");
    const QString other = creditors_group(a.group) ? QStringLiteral("Dr") : QStringLiteral("Cr");
    // What the layer above holds: its columns only when it holds any.
    const bool outside = to_cents(a.held) != 0 || to_cents(a.unbooked) != 0;
    Table t;
    t.sheet = QStringLiteral("On account");
    t.sheet_subtitle = QStringLiteral("Balances not all in open bills: on account, set against no bill");
    t.page_caption = QStringLiteral("Balances not all in open bills");
    t.columns = {{"Party", 28, 0},
                 {QStringLiteral("Balance (%1)").arg(mine), 16, 0},
                 {"Open bills", 16, 0},
                 {QStringLiteral("On account (%1)").arg(other), 16, 0}};
    if (outside)
        t.columns << Column{"Held", 16, 0} << Column{"Not in the books", 16, 0};
    // Owed is added last to the columns and to each row's cells, and the optional pair goes before
    // it in both under the same flag; cells added in another order would land under the wrong
    // titles.
    t.columns << Column{"Owed", 16, 0};
    for (const PartyAccount& p : a.not_in_bills) {
        TableRow row{{p.party, Cell::money(p.balance), Cell::money(p.bills), Cell::money(p.on_account)}};
        if (outside)
            row.cells << Cell::money(p.held) << Cell::money(p.unbooked);
        // A party that has paid ahead shows 0 here: a net of -150 is not a negative debt.
        row.cells << Cell::money(std::max(0.0, p.net()));
        t.rows << row;
    }
    return t;
}

} // namespace report_export
