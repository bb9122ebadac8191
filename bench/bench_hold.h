#pragma once
// The longest hold of the GUI thread while a piece of work runs: a precise
// 1 ms timer notes each turn of the event loop (nested loops of modal boxes
// included), and the longest gap between two turns, less the timer's own
// period, is the longest time the window could not repaint or answer.

#include "bench/bench_timing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

struct Hold {
    double longest = 0; // ms the loop did not turn, at most
    double wall = 0;    // ms from the start until the work was done
    double cpu = 0;     // CPU ms of the whole process (workers included) meanwhile
};

// Calls `start` (on the GUI thread, as a click would), then turns the event
// loop until `done` holds.
inline Hold measure_hold(const std::function<void()>& start, const std::function<bool()>& done)
{
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    auto last = BenchClock::now();
    double longest = 0;
    const auto turn = [&] {
        const auto t = BenchClock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(t - last).count());
        last = t;
    };
    QObject::connect(&tick, &QTimer::timeout, turn);
    tick.start();
    const double c0 = cpu_ms();
    const auto t0 = BenchClock::now();
    last = t0;
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    turn();
    Hold h;
    h.wall = std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
    h.cpu = cpu_ms() - c0;
    h.longest = std::max(0.0, longest - 1.0);
    return h;
}

inline void report_hold(const char* name, const Hold& h, long long rows, double target = 100)
{
    std::printf("  %-34s %8lld rows  longest hold %7.1f ms  (done in %7.1f ms, cpu %7.1f ms; target hold < %.0f)%s\n",
                name, rows, h.longest, h.wall, h.cpu, target, h.longest < target ? "" : "  OVER");
    std::fflush(stdout);
}
