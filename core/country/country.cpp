#include "core/country/country.h"

#include "core/platform/installation_identity.h"

#include <QDebug>

#include <atomic>
#include <mutex>

namespace country {
namespace {

// Registration order; codes come out sorted from available_country_codes.
const CountryProfile* const kProfiles[] = {&INDIA, &US};

// Readers take the pointer without a lock; writers serialise on the mutex and
// bump the generation so that a resolve that overlapped a change does not
// store a stale answer.
std::atomic<const CountryProfile*> g_active{nullptr};
std::mutex g_mutex;
quint64 g_generation = 0;
// The installation's saves the cached profile has seen: a save since drops it.
std::atomic<quint64> g_saves_seen{0};

void drop_if_saved_since()
{
    const quint64 saves = installation_identity_saves();
    if (saves == g_saves_seen.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(g_mutex);
    if (saves == g_saves_seen.load(std::memory_order_relaxed))
        return;
    ++g_generation;
    g_active.store(nullptr, std::memory_order_release);
    g_saves_seen.store(saves, std::memory_order_release);
}

} // namespace

const CountryProfile& get_profile(const QString& country_code)
{
    const QString code = country_code.trimmed().toUpper();
    for (const CountryProfile* p : kProfiles)
        if (!code.isEmpty() && p->code == code)
            return *p;
    return INDIA;
}

QStringList available_country_codes()
{
    QStringList codes;
    for (const CountryProfile* p : kProfiles)
        codes << p->code;
    codes.sort();
    return codes;
}

const CountryProfile& active_profile()
{
    drop_if_saved_since();
    if (const CountryProfile* p = g_active.load(std::memory_order_acquire))
        return *p;
    quint64 generation = 0;
    {
        std::lock_guard lock(g_mutex);
        generation = g_generation;
    }
    const CountryProfile* resolved = nullptr;
    try {
        resolved = &get_profile(read_installation_country_code());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Country profile: the installation's settings could not be read; using India for now:"
                             << e.what();
        return INDIA;
    } catch (...) {
        qWarning() << "Country profile: the installation's settings could not be read; using India for now";
        return INDIA;
    }
    std::lock_guard lock(g_mutex);
    if (generation == g_generation) {
        const CountryProfile* expected = nullptr;
        if (!g_active.compare_exchange_strong(expected, resolved, std::memory_order_acq_rel))
            return *expected;
    }
    return *resolved;
}

const CountryProfile& set_active(const QString& country_code)
{
    const CountryProfile& p = get_profile(country_code);
    drop_if_saved_since();
    std::lock_guard lock(g_mutex);
    ++g_generation;
    g_active.store(&p, std::memory_order_release);
    return p;
}

void reset_active()
{
    std::lock_guard lock(g_mutex);
    ++g_generation;
    g_active.store(nullptr, std::memory_order_release);
}

} // namespace country
