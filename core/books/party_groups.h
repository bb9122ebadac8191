#pragma once
// Parties of the books: the ledgers of "Sundry Debtors" and "Sundry
// Creditors" and of every group below them, however deep (books brought in
// from elsewhere keep their debtors in groups such as "Delhi Debtors"). Every
// place that asks whether a ledger is a party asks here.

#include "core/platform/database.h"

#include <QString>

namespace party_groups {

inline const QString DEBTORS = QStringLiteral("Sundry Debtors");
inline const QString CREDITORS = QStringLiteral("Sundry Creditors");

// A parenthesised subquery of the ids of the groups at or below `root`
// (DEBTORS or CREDITORS; anything else throws std::invalid_argument), of
// every company, for "g.id IN <it>". Fixed text, no parameters.
QString ids_under(const QString& root);
// The same for both roots.
QString ids_under_either();

// A parenthesised subquery with the columns `id` and `root` (DEBTORS or
// CREDITORS) of every group at or below a party root, of every company, to
// join on a group id. Fixed text, no parameters.
QString roots_table();

// A parenthesised subquery of the ids of the company's group of a name and
// of every group below it, for "g.id IN <it>". Its two parameters, the
// company id and the group name, are written as the placeholders given.
QString ids_under_named(const char* company_param = "?", const char* name_param = "?");

// DEBTORS or CREDITORS when the ledger's group is at or below that root;
// empty for any other ledger, a missing one or one of another company.
QString party_root(const Database& db, qint64 company_id, qint64 ledger_id);

// Whether the ledger's group is `group_name` or lies below it.
bool ledger_under(const Database& db, qint64 company_id, qint64 ledger_id, const QString& group_name);

} // namespace party_groups
