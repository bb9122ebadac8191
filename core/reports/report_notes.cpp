/*
 * Keeps three process-wide registries of callbacks. Each setter stores a function under a key, and
 * the matching reader fetches and runs it, or returns an empty result when none is held.
 */
#include "core/reports/report_notes.h"

#include "core/platform/keyed_hooks.h"

namespace report_notes {
namespace {

KeyedHooks<LedgerNote>& ledger_notes()
{
    // Built on the first call, and only once even when threads race here.
    static KeyedHooks<LedgerNote> registered;
    return registered;
}

// Note here is the callback type; the struct of text and figures is report_export::Note.
KeyedHooks<Note>& notes()
{
    static KeyedHooks<Note> registered;
    return registered;
}

KeyedHooks<UnbookedRead>& unbooked_reads()
{
    static KeyedHooks<UnbookedRead> registered;
    return registered;
}

const QString LEDGER = QStringLiteral("ledger");
const QString RECEIVABLES = QStringLiteral("receivables");

} // namespace

void set_ledger_note(LedgerNote note) { ledger_notes().set(LEDGER, std::move(note)); }

report_export::Note ledger_note(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of)
{
    // Held as a local copy, so replacing the registration during the call leaves the running
    // function intact.
    const LedgerNote n = ledger_notes().get(LEDGER);
    return n ? n(db, company_id, ledger_id, as_of) : report_export::Note();
}

void set_note(const QString& report, Note note) { notes().set(report, std::move(note)); }

QString note(const QString& report, const Database& db, qint64 company_id, const QString& as_of)
{
    const Note n = notes().get(report);
    return n ? n(db, company_id, as_of) : QString();
}

void set_unbooked(UnbookedRead read) { unbooked_reads().set(RECEIVABLES, std::move(read)); }

Unbooked unbooked(const Database& db, qint64 company_id, const QString& as_of)
{
    const UnbookedRead read = unbooked_reads().get(RECEIVABLES);
    return read ? read(db, company_id, as_of) : Unbooked();
}

} // namespace report_notes
