#pragma once
// Records kept above the books that own a ledger and keep its name in step
// with their own (the society's flats and their receivable ledgers). The
// books know no such record: the layer that keeps them registers a lookup at
// start-up, and the ledger dialog asks before it renames a ledger.

#include <QString>

#include <functional>
#include <optional>

class Database;

namespace ledger_owners {

// The sentence refusing a rename of the ledger, or nullopt when the lookup's
// records do not own it.
using Lookup = std::function<std::optional<QString>(const Database& db, qint64 company_id, qint64 ledger_id)>;

// Registers the lookup under `key`; a second registration under the same
// key replaces the first, an empty lookup removes it. Safe from any thread.
void set_lookup(const QString& key, Lookup lookup);

// The first refusal of the registered lookups; nullopt when none refuses.
std::optional<QString> rename_refusal(const Database& db, qint64 company_id, qint64 ledger_id);

} // namespace ledger_owners
