#pragma once
// What each flat owes and what members paid, on either billing basis. Every
// society screen and the reminders read their dues here, so no two of them
// can disagree.
//
// A flat owes its companion ledger's balance plus the payable of its open
// proforma demands: a demand is not in the books until it is converted, and
// its part payments are receipts already credited to the ledger. Under
// accrual billing there are no open demands and this is the ledger alone;
// under proforma billing it is the open demands less the credit not yet
// applied to them. Part payments on a written-off demand stay with it.

#include "core/platform/database.h"
#include "core/reports/report_notes.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

struct FlatDues {
    double owed = 0.0;          // what the flat has to pay (never negative)
    double advance = 0.0;       // credit no demand or charge takes up (never negative)
    double open_demands = 0.0;  // the open demands' unpaid rest, before any advance
    double open_payable = 0.0;  // what the open demands ask in all: none of it is in the ledger
    double ledger = 0.0;        // the companion ledger's balance, Dr positive
    // The ledger's balance with the part payments of open and written-off
    // demands put back: the flat's own credit (negative) or charges beyond
    // its demands (positive).
    double own_balance = 0.0;
    qint64 ledger_id = 0; // the companion ledger
};

struct DuesTotals {
    double owed = 0.0;
    qint64 owing_flats = 0; // flats owing more than 0.01
    double advance = 0.0;
};

class FlatDuesService {
public:
    FlatDuesService(const Database& db, qint64 company_id) : db_(db), company_id_(company_id) {}

    // No list: every active flat with a companion ledger. A list: those
    // flats of this society that have one, active or not. `as_of` (ISO date)
    // counts vouchers and demands dated on or before it, and demands
    // converted after it as still open; empty counts everything. Every
    // active flat's figures are kept beside the thread's connection until
    // the file changes (not inside a transaction).
    QHash<qint64, FlatDues> for_flats(const std::optional<QVector<qint64>>& flat_ids = std::nullopt,
                                      const QString& as_of = {}) const;
    FlatDues for_flat(qint64 flat_id, const QString& as_of = {}) const;
    // The active flats' figures added up.
    DuesTotals totals(const QString& as_of = {}) const;
    // Maintenance receipts: what members paid in, as receipts credited to
    // the flats' ledgers and dated between the two ISO dates (both included).
    // Receipts of anything else (a sale, a hall booking) are not counted.
    double maintenance_receipts(const QString& from_date, const QString& to_date) const;
    // The sentence naming the open proforma demands raised on or before
    // `as_of` (ISO; empty: all), which a report of the ledgers does not
    // count; empty when there are none.
    QString unbooked_demands_note(const QString& as_of = {}) const;
    // For a flat's companion ledger with open demands as of `as_of` (ISO):
    // what they come to and what the flat owes in all, the figure a member
    // is given, in a sentence and as figures. Empty for any other ledger,
    // and when none are open.
    report_export::Note ledger_statement_note(qint64 ledger_id, const QString& as_of) const;
    // What the active flats owe outside their ledgers as of `as_of` (ISO;
    // empty: everything), by ledger: the part payments of open and
    // written-off demands waiting in the ledger, and the rest owed beyond
    // them (the open demands' unpaid rest), with the sentence naming it. A
    // flat owes its ledger's balance with both, as for_flats() counts it.
    report_notes::Unbooked unbooked(const QString& as_of = {}) const;
    // By flat ledger: the part payments of open and written-off demands
    // raised on or before `as_of` (empty: all), which wait in the ledger for
    // their tax invoice.
    QHash<qint64, double> demand_payments_by_ledger(const QString& as_of = {}) const;
    // Has the books' Receivables Aging and Bill-wise Outstanding count what
    // the flats owe outside their ledgers (unbooked()) and name it, the
    // aging leaving the waiting part payments aside as the flats' bills do;
    // puts the sentence of the open demands under the Trial Balance and the
    // Balance Sheet, and the statement's sentence under a flat's Ledger Account.
    static void note_unbooked_demands();

private:
    // for_flats() without the kept figures.
    QHash<qint64, FlatDues> read_flats(const std::optional<QVector<qint64>>& flat_ids, const QString& as_of) const;
    // maintenance_receipts() without the kept sum.
    double read_maintenance_receipts(const QString& from_date, const QString& to_date) const;
    // unbooked_demands_note() and demand_payments_by_ledger() without the kept figures.
    QString read_unbooked_demands_note(const QString& as_of) const;
    QHash<qint64, double> read_demand_payments_by_ledger(const QString& as_of) const;

    Database db_;
    qint64 company_id_;
};
