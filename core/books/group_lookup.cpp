/*
 * Finds one company's account groups by name in a single query; groups sharing the name all come
 * back, lowest id first, and no match gives an empty list.
 */
#include "core/books/group_lookup.h"

namespace group_lookup {

QVector<qint64> group_ids_named(const Database& db, qint64 company_id, const QString& name)
{
    QVector<qint64> ids;
    for (const Row& r : db.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND "
                                                  "LOWER(name) = LOWER(?) ORDER BY id"),
                                   {company_id, name})
                            .rows())
        ids.append(r.integer(u"id"));
    return ids;
}

} // namespace group_lookup
