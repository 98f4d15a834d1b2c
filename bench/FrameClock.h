#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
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

struct TimesSummary {
    int count = 0;
    double mean = 0;
    double p99 = 0;
    double worst = 0;
};

// Mean, 99th percentile and worst of `times` (all zero when there are none).
inline TimesSummary summarize(std::vector<double> times) {
    TimesSummary summary;
    if (times.empty())
        return summary;
    std::sort(times.begin(), times.end());
    summary.count = int(times.size());
    for (double time : times)
        summary.mean += time / double(times.size());
    summary.p99 = times[size_t(double(times.size() - 1) * 0.99)];
    summary.worst = times.back();
    return summary;
}

// Prints mean, 99th percentile and worst of `times` against `goal` milliseconds.
inline void printFrames(const char* what, std::vector<double> times, double goal) {
    if (times.empty())
        return;
    const TimesSummary summary = summarize(std::move(times));
    std::printf("  %s, %d frames: mean %.3f ms  p99 %.3f ms  worst %.3f ms %s %.0f ms)\n", what,
                summary.count, summary.mean, summary.p99, summary.worst,
                summary.worst < goal ? "(under" : "(OVER", goal);
}

inline void waitExposed(QWidget& widget) {
    QElapsedTimer waited;
    waited.start();
    while ((widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace benchclock
