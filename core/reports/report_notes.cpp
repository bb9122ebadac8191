#include "core/reports/report_notes.h"

#include <QHash>

#include <mutex>

namespace report_notes {
namespace {

std::mutex& notes_mutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, Note>& notes()
{
    static QHash<QString, Note> n;
    return n;
}

} // namespace

void set_note(const QString& report, Note note)
{
    std::lock_guard lock(notes_mutex());
    if (note)
        notes().insert(report, std::move(note));
    else
        notes().remove(report);
}

QString note(const QString& report, const Database& db, qint64 company_id)
{
    Note n;
    {
        std::lock_guard lock(notes_mutex());
        n = notes().value(report);
    }
    return n ? n(db, company_id) : QString();
}

} // namespace report_notes
