#pragma once
// Timing of the benchmarks that print one line per measurement: the best
// wall time of a few runs, with the CPU time of that run beside it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

using BenchClock = std::chrono::steady_clock;

// This process's CPU time and that of the children it has waited for (work
// handed to helper processes is work too).
inline double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& v) { return v.tv_sec * 1e3 + v.tv_usec / 1e3; };
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6 + ms(children.ru_utime) + ms(children.ru_stime);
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

// The spread of many single runs: median, 99th percentile (nearest rank) and
// worst, of the wall time and, apart, of the CPU time.
inline void report_spread(const char* name, std::vector<Timing> runs, double target)
{
    if (runs.empty())
        return;
    const auto at = [&](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        const auto rank = size_t(std::ceil(q * double(v.size())));
        return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
    };
    std::vector<double> wall, cpu;
    for (const Timing& t : runs) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    const double worst = at(wall, 1.0);
    std::printf("%-34s median %6.2f  p99 %6.2f  worst %7.2f ms  cpu median %6.2f  p99 %6.2f  worst %7.2f ms  "
                "(%zu runs, target each < %.0f ms)%s\n",
                name, at(wall, 0.5), at(wall, 0.99), worst, at(cpu, 0.5), at(cpu, 0.99), at(cpu, 1.0), runs.size(),
                target, worst < target ? "" : "  OVER");
}

// How many runs took longer than `limit_ms` (wall time), printed beside the
// same count for a second set of runs: what the disk's own writes give.
inline void report_over(const char* name, const std::vector<Timing>& runs, const char* floor_name,
                        const std::vector<Timing>& floor, double limit_ms)
{
    const auto over = [&](const std::vector<Timing>& v) {
        return std::count_if(v.begin(), v.end(), [&](const Timing& t) { return t.wall > limit_ms; });
    };
    std::printf("%-34s %lld of %zu over %.0f ms; %s: %lld of %zu\n", name, static_cast<long long>(over(runs)),
                runs.size(), limit_ms, floor_name, static_cast<long long>(over(floor)), floor.size());
}
