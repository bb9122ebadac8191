/*
 * Holds the lookups in one process-wide registry and asks them in turn, stopping at the first that
 * returns a refusal.
 */
#include "core/books/ledger_owners.h"

#include "core/platform/keyed_hooks.h"

namespace ledger_owners {

namespace {

KeyedHooks<Lookup>& lookups()
{
    // Constructed on first use, so a registration made during static initialisation still finds it
    // ready.
    static KeyedHooks<Lookup> registered;
    return registered;
}

} // namespace

void set_lookup(const QString& key, Lookup lookup) { lookups().set(key, std::move(lookup)); }

std::optional<QString> rename_refusal(const Database& db, qint64 company_id, qint64 ledger_id)
{
    for (const Lookup& lookup : lookups().all())
        if (std::optional<QString> refusal = lookup(db, company_id, ledger_id))
            return refusal;
    return std::nullopt;
}

} // namespace ledger_owners
