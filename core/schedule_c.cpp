/*
 * Looks up, labels and lists the rows of SCHEDULE_C_LINES by their code.
 */
#include "core/schedule_c.h"

#include <QHash>

namespace schedule_c {

const ScheduleCLineDef* find_line(const QString& code)
{
    // Built once, on the first call; the values point into SCHEDULE_C_LINES itself, so no row is
    // copied.
    static const QHash<QString, const ScheduleCLineDef*> index = [] {
        QHash<QString, const ScheduleCLineDef*> out;
        for (const ScheduleCLineDef& row : SCHEDULE_C_LINES)
            out.insert(QString::fromLatin1(row.code), &row);
        return out;
    }();
    return index.value(code, nullptr);
}

QString line_label(const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("Uncategorised");
    const ScheduleCLineDef* row = find_line(code);
    // A code missing from the table is shown as it stands, so an entry holding one still has a
    // label.
    return row ? QString::fromUtf8(row->label) : code;
}

QVector<std::pair<QString, QString>> line_choices()
{
    QVector<std::pair<QString, QString>> out;
    out.reserve(int(SCHEDULE_C_LINES.size()));
    for (const ScheduleCLineDef& row : SCHEDULE_C_LINES)
        out.append({QString::fromLatin1(row.code), QStringLiteral("line ") + QString::fromLatin1(row.line)
                                                       + QStringLiteral(" \u2014 ") + QString::fromUtf8(row.label)});
    return out;
}

} // namespace schedule_c
