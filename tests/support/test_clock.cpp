/*
 * Replaces the monotonic clock with one that moves only when a test calls advance() or pass().
 * Reads and moves share one mutex, and each read is counted so that pass() can wait for it.
 */
#include "tests/support/test_clock.h"

#include <algorithm>

TestClock::TestClock()
{
    monotonic_clock::replace_for_tests([state = state_] { return state->now(); });
}

TestClock::~TestClock()
{
    // The real clock goes back first; close() then frees a pass() still waiting for a read.
    monotonic_clock::replace_for_tests({});
    state_->close();
}

monotonic_clock::time_point TestClock::State::now()
{
    std::lock_guard lock(mutex_);
    ++reads_;
    read_.notify_all();
    return start_ + moved_;
}

std::int64_t TestClock::State::elapsed_ms() const
{
    std::lock_guard lock(mutex_);
    return moved_.count();
}

void TestClock::State::advance(std::chrono::milliseconds by)
{
    std::lock_guard lock(mutex_);
    moved_ += by;
}

void TestClock::State::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    read_.notify_all();
}

// Moves at most STEP at a time and waits for a read after each move, so readers cannot miss a
// step. False means closed or given up, with the time already moved kept.
bool TestClock::State::pass(std::chrono::milliseconds by, const std::function<bool()>& given_up)
{
    std::unique_lock lock(mutex_);
    while (by.count() > 0) {
        if (closed_)
            return false;
        const std::chrono::milliseconds step = std::min(by, STEP);
        by -= step;
        moved_ += step;
        const std::uint64_t seen = reads_;
        while (reads_ == seen) {
            read_.wait_for(lock, std::chrono::milliseconds(5));
            if (reads_ != seen)
                break;
            if (closed_)
                return false;
            // Unlocked so that given_up() may read the clock without deadlock.
            lock.unlock();
            const bool stop = given_up();
            lock.lock();
            if (stop)
                return false;
        }
    }
    return true;
}
