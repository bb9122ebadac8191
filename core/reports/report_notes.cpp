#include "core/reports/report_notes.h"

#include "core/platform/keyed_hooks.h"

namespace report_notes {
namespace {

KeyedHooks<Note>& notes()
{
    static KeyedHooks<Note> registered;
    return registered;
}

} // namespace

void set_note(const QString& report, Note note) { notes().set(report, std::move(note)); }

QString note(const QString& report, const Database& db, qint64 company_id)
{
    const Note n = notes().get(report);
    return n ? n(db, company_id) : QString();
}

} // namespace report_notes
