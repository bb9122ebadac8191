/*
 * Hands out the steady clock's time, or a replacement's. An atomic flag picks the road without
 * locking, and the mutex guards the function itself, which is read and written only under it.
 */
#include "core/platform/monotonic_clock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace monotonic_clock {

namespace {

std::mutex& clock_replacement_mutex()
{
    static std::mutex m;
    return m;
}

// Read without the lock on the real clock's road, which every transfer takes.
std::atomic<bool> clock_replacement_set{false};

std::function<time_point()>& clock_replacement()
{
    static std::function<time_point()> fn;
    return fn;
}

} // namespace

time_point now()
{
    if (!clock_replacement_set.load(std::memory_order_acquire))
        return std::chrono::steady_clock::now();
    std::function<time_point()> fn;
    {
        std::lock_guard lock(clock_replacement_mutex());
        fn = clock_replacement();
    }
    // The copy is called with the lock released. It is empty when the replacement was withdrawn
    // after the flag was read, and then the real clock answers.
    return fn ? fn() : std::chrono::steady_clock::now();
}

void replace_for_tests(std::function<time_point()> clock)
{
    std::lock_guard lock(clock_replacement_mutex());
    clock_replacement_set.store(bool(clock), std::memory_order_release);
    clock_replacement() = std::move(clock);
}

bool replaced() { return clock_replacement_set.load(std::memory_order_acquire); }

} // namespace monotonic_clock
