#pragma once
// A monotonic clock that moves only when a test or a stand-in moves it,
// installed in place of the program's (core/platform/monotonic_clock.h) for
// its lifetime. A stand-in that "waits" moves it instead, one step at a time,
// and lets each step be seen by the client before the next: a time-out or a
// deadline is then decided on this clock alone, however slow the machine.

#include "core/platform/monotonic_clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TestClock {
public:
    // How far one step of pass() moves the clock.
    static constexpr std::chrono::milliseconds STEP{100};

    // What the clock keeps, shared with whoever holds on to it (the installed
    // clock function, a stand-in), so that no thread reads a clock that went.
    class State {
    public:
        monotonic_clock::time_point now();
        std::int64_t elapsed_ms() const;
        void advance(std::chrono::milliseconds by);
        bool pass(std::chrono::milliseconds by, const std::function<bool()>& given_up);
        void close();

    private:
        mutable std::mutex mutex_;
        std::condition_variable read_;
        monotonic_clock::time_point start_ = std::chrono::steady_clock::now();
        std::chrono::milliseconds moved_{0};
        std::uint64_t reads_ = 0;
        bool closed_ = false;
    };

    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    monotonic_clock::time_point now() { return state_->now(); }
    // Milliseconds the clock has moved since it was made.
    std::int64_t elapsed_ms() const { return state_->elapsed_ms(); }
    void advance(std::chrono::milliseconds by) { state_->advance(by); }
    // Moves the clock by `by` in steps; after each step waits until somebody
    // reads the clock again, or until `given_up()` (asked every few real
    // milliseconds) holds or the clock goes, and then returns false at once.
    bool pass(std::chrono::milliseconds by, const std::function<bool()>& given_up)
    {
        return state_->pass(by, given_up);
    }
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
