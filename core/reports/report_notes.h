#pragma once
// A line a layer above the books adds under one of the books' reports, to say
// what the report does not count. The society registers one for the
// receivables and the debtors' bills: proforma demands are not in the
// ledgers until they are paid.

#include <QHash>
#include <QString>

#include <functional>

class Database;

namespace report_notes {

inline const QString RECEIVABLES_AGING = QStringLiteral("receivables_aging");
inline const QString BILL_WISE_OUTSTANDING = QStringLiteral("bill_wise_outstanding");
inline const QString TRIAL_BALANCE = QStringLiteral("trial_balance");
inline const QString BALANCE_SHEET = QStringLiteral("balance_sheet");

// The note for a report of a company as on a day (ISO; empty: the books as
// they stand), empty when there is nothing to say.
using Note = std::function<QString(const Database& db, qint64 company_id, const QString& as_of)>;

// Registers the note of `report`; a second registration replaces the first,
// an empty one removes it. Safe from any thread.
void set_note(const QString& report, Note note);

// The registered note's text for this company; empty when none is registered.
QString note(const QString& report, const Database& db, qint64 company_id, const QString& as_of = {});

// What one ledger's statement does not show, as of a day (ISO): a flat's open
// demands, which are not in its ledger until paid. Empty when nothing.
using LedgerNote = std::function<QString(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of)>;

// Registers the ledger statements' note; an empty one removes it. Safe from
// any thread.
void set_ledger_note(LedgerNote note);

// The registered ledger note's text; empty when none is registered.
QString ledger_note(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of);

// Payments standing in the receivables' ledgers for what is not in the books
// yet (a flat's part payments of its open proforma demands), by ledger: the
// receivables aging sets them against no charge, as the debtors' bills do.
using HeldPayments = std::function<QHash<qint64, double>(const Database& db, qint64 company_id, const QString& as_of)>;

// Registers them; an empty one removes it. Safe from any thread.
void set_held_payments(HeldPayments held);

// The registered amounts by ledger; empty when none is registered.
QHash<qint64, double> held_payments(const Database& db, qint64 company_id, const QString& as_of);

} // namespace report_notes
