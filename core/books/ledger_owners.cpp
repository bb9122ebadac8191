#include "core/books/ledger_owners.h"

#include <QMap>

#include <mutex>

namespace ledger_owners {

namespace {

std::mutex& lookups_mutex()
{
    static std::mutex m;
    return m;
}

QMap<QString, Lookup>& lookups()
{
    static QMap<QString, Lookup> registered;
    return registered;
}

} // namespace

void set_lookup(const QString& key, Lookup lookup)
{
    const std::lock_guard lock(lookups_mutex());
    if (lookup)
        lookups().insert(key, std::move(lookup));
    else
        lookups().remove(key);
}

std::optional<QString> rename_refusal(const Database& db, qint64 company_id, qint64 ledger_id)
{
    QList<Lookup> current;
    {
        // Copied under the lock and called outside it: a lookup reads the database.
        const std::lock_guard lock(lookups_mutex());
        current = lookups().values();
    }
    for (const Lookup& lookup : current)
        if (std::optional<QString> refusal = lookup(db, company_id, ledger_id))
            return refusal;
    return std::nullopt;
}

} // namespace ledger_owners
