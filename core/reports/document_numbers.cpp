/*
 * Keeps the numbering layers in one registry and asks each in turn to fill in the numbers of the
 * given documents.
 */
#include "core/reports/document_numbers.h"

#include "core/platform/keyed_hooks.h"

#include <atomic>

namespace document_numbers {
namespace {

KeyedHooks<Numbers>& layers()
{
    static KeyedHooks<Numbers> registered;
    return registered;
}

std::atomic<quint64> g_generation{0};

} // namespace

void set_numbers(const QString& key, Numbers numbers)
{
    // The layer is stored before the count rises, so whoever sees the new generation finds the new
    // layer.
    layers().set(key, std::move(numbers));
    ++g_generation;
}

quint64 generation() { return g_generation; }

std::vector<QString> numbers(const Database& db, qint64 company_id, std::span<const qint64> ids)
{
    std::vector<QString> out(ids.size());
    if (ids.empty())
        return out;
    for (const Numbers& n : layers().all())
        n(db, company_id, ids, out);
    return out;
}

} // namespace document_numbers
