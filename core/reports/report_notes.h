#pragma once
// What a layer above the books adds under the books' reports, to say what
// they do not count. The society registers what its flats owe outside the
// ledgers (proforma demands are not in the books until they are paid) and
// what a flat's statement leaves out.

#include "core/reports/report_export.h"

#include <QHash>
#include <QString>

#include <functional>

class Database;

namespace report_notes {

// What the holders of the receivables' ledgers owe that the books do not
// hold yet, by ledger: the payments of it already in the ledger (held for
// it, set against no bill) and its rest beyond them.
struct UnbookedOf {
    double held = 0.0;
    double charges = 0.0;
};
struct Unbooked {
    QHash<qint64, UnbookedOf> by_ledger;
    // The sentence naming the charges, with their total; empty when none.
    QString note;
};
// As of a day (ISO; empty: everything the books and the layer hold).
using UnbookedRead = std::function<Unbooked(const Database& db, qint64 company_id, const QString& as_of)>;

// Registers the read; a second registration replaces the first, an empty
// one removes it. Safe from any thread.
void set_unbooked(UnbookedRead read);

// The registered read's answer for this company; empty when none is
// registered.
Unbooked unbooked(const Database& db, qint64 company_id, const QString& as_of);

// The statements of the books (Trial Balance, Balance Sheet) name what they
// do not count as on their day (ISO; empty: the books as they stand).
inline const QString TRIAL_BALANCE = QStringLiteral("trial_balance");
inline const QString BALANCE_SHEET = QStringLiteral("balance_sheet");
using Note = std::function<QString(const Database& db, qint64 company_id, const QString& as_of)>;

// Registers the note of `report`; a second registration replaces the first,
// an empty one removes it. Safe from any thread.
void set_note(const QString& report, Note note);

// The registered note's text for this company; empty when none is registered.
QString note(const QString& report, const Database& db, qint64 company_id, const QString& as_of = {});

// What one ledger's statement does not show, as of a day (ISO): a flat's open
// demands, which are not in its ledger until paid, and what the flat owes
// with them. Empty when nothing.
using LedgerNote =
    std::function<report_export::Note(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of)>;

// Registers the ledger statements' note; an empty one removes it. Safe from
// any thread.
void set_ledger_note(LedgerNote note);

// The registered ledger note; empty when none is registered.
report_export::Note ledger_note(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of);

} // namespace report_notes
