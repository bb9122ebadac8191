#pragma once
// The monotonic clock that network time-outs and deadlines are measured on.
// A test puts a clock of its own in its place to prove a time-out or a
// deadline without waiting it out (tests/support/test_clock.h).

#include <chrono>
#include <functional>

namespace monotonic_clock {

using time_point = std::chrono::steady_clock::time_point;

time_point now();

// Replaces the clock for the whole process (tests only); an empty function
// puts the real one back. While a replacement is in place, time-outs that
// libcurl would keep on the real clock are left to the callers' own checks.
void replace_for_tests(std::function<time_point()> clock);
bool replaced();

} // namespace monotonic_clock
