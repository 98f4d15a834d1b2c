#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

// Timing helpers of the screen benchmarks: wall time of a piece of work, the thread's own CPU
// time (which a loaded machine's preemption does not inflate), and a line of frame figures.
namespace benchclock {

inline double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Prints mean, 99th percentile and worst of `times` against `goal` milliseconds.
inline void printFrames(const char* what, std::vector<double> times, double goal) {
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    double mean = 0;
    for (double time : times)
        mean += time / double(times.size());
    std::printf("  %s, %d frames: mean %.3f ms  p99 %.3f ms  worst %.3f ms %s %.0f ms)\n", what,
                int(times.size()), mean, times[size_t(double(times.size() - 1) * 0.99)],
                times.back(), times.back() < goal ? "(under" : "(OVER", goal);
}

inline void waitExposed(QWidget& widget) {
    QElapsedTimer waited;
    waited.start();
    while ((widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace benchclock
