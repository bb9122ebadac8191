#include "core/reports/document_numbers.h"

#include "core/platform/keyed_hooks.h"

namespace document_numbers {
namespace {

KeyedHooks<Numbers>& layers()
{
    static KeyedHooks<Numbers> registered;
    return registered;
}

} // namespace

void set_numbers(const QString& key, Numbers numbers) { layers().set(key, std::move(numbers)); }

QHash<qint64, QString> numbers(const Database& db, qint64 company_id, const QString& from_date,
                               const QString& to_date)
{
    QHash<qint64, QString> out;
    for (const Numbers& n : layers().all()) {
        QHash<qint64, QString> layer = n(db, company_id, from_date, to_date);
        // A year's register holds tens of thousands: the first layer's are
        // taken over whole, not inserted again one by one.
        if (out.isEmpty())
            out = std::move(layer);
        else
            out.insert(layer);
    }
    return out;
}

} // namespace document_numbers
