#pragma once
// Timing of the benchmarks that print one line per measurement: the best
// wall time of a few runs, with the CPU time of that run beside it.

#include <chrono>
#include <cstdio>
#include <ctime>

using BenchClock = std::chrono::steady_clock;

inline double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double wall = 0; // best of the runs, milliseconds
    double cpu = 0;  // CPU time of that run
};

// Wall time on a shared machine includes waiting for a core; the CPU time
// of the same run shows the work itself.
template <typename F>
Timing best_ms(int runs, F&& f)
{
    Timing best{1e300, 0};
    for (int i = 0; i < runs; ++i) {
        const double c0 = cpu_ms();
        const auto t0 = BenchClock::now();
        f();
        const double wall = std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
        if (wall < best.wall)
            best = {wall, cpu_ms() - c0};
    }
    return best;
}

inline void report(const char* name, Timing t, double target)
{
    std::printf("%-34s %8.1f ms  cpu %7.1f ms  (target < %.0f ms)%s\n", name, t.wall, t.cpu, target,
                t.wall < target ? "" : "  OVER");
}
