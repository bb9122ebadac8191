#pragma once
// Account groups found by name, for screens that limit a pick to them.

#include "core/platform/database.h"

#include <QString>
#include <QVector>

namespace group_lookup {

// Ids of the company's groups of that name, compared ignoring case.
QVector<qint64> group_ids_named(const Database& db, qint64 company_id, const QString& name);

} // namespace group_lookup
