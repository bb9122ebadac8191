#include "core/reports/report_notes.h"

#include "core/platform/keyed_hooks.h"

namespace report_notes {
namespace {

KeyedHooks<Note>& notes()
{
    static KeyedHooks<Note> registered;
    return registered;
}

KeyedHooks<LedgerNote>& ledger_notes()
{
    static KeyedHooks<LedgerNote> registered;
    return registered;
}

KeyedHooks<HeldPayments>& held()
{
    static KeyedHooks<HeldPayments> registered;
    return registered;
}

const QString LEDGER = QStringLiteral("ledger");

} // namespace

void set_ledger_note(LedgerNote note) { ledger_notes().set(LEDGER, std::move(note)); }

QString ledger_note(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of)
{
    const LedgerNote n = ledger_notes().get(LEDGER);
    return n ? n(db, company_id, ledger_id, as_of) : QString();
}

void set_note(const QString& report, Note note) { notes().set(report, std::move(note)); }

QString note(const QString& report, const Database& db, qint64 company_id, const QString& as_of)
{
    const Note n = notes().get(report);
    return n ? n(db, company_id, as_of) : QString();
}

void set_held_payments(HeldPayments payments) { held().set(LEDGER, std::move(payments)); }

QHash<qint64, double> held_payments(const Database& db, qint64 company_id, const QString& as_of)
{
    const HeldPayments h = held().get(LEDGER);
    return h ? h(db, company_id, as_of) : QHash<qint64, double>();
}

} // namespace report_notes
