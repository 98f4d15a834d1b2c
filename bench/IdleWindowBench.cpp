// A logged-in window left alone: the program's hub logs in to the local service as a returning
// user, settles, and is then watched for a while with nothing to do but its 60 s keep-alive (the
// session's tick runs only while the core has work). Prints the share of a core it used (user and
// system time of every thread of this process, from getrusage; goal under 0.05 %), how often it
// went to sleep, its resident memory and how much its heap grew over the idle period. Beside it,
// the reference: an empty event loop with nothing but a 0.05 s timer, watched as long in the same
// process before the launch, which is what the wake-ups alone cost on this machine.
// Run by hand: idle_window_bench [seconds, default 65: one keep-alive included]
// (offscreen unless a display is set)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/LoggedInHub.h"
#include "platform/uikit/Font.h"
#include "tests/support/LocalService.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000021";
constexpr int kSettleMs = 3000;
constexpr int kTickMs = 50;
constexpr double kGoalPercent = 0.05;

// The value of a "Name:   123 kB" line of /proc/self/status.
long statusKiB(const char* name) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

struct Sample {
    double cpuSeconds = 0;
    long sleeps = 0;  // voluntary context switches
    size_t heapBytes = 0;
    long rssKiB = 0;

    static Sample now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const struct mallinfo2 heap = mallinfo2();
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw,
                heap.uordblks + heap.hblkhd, statusKiB("VmRSS:")};
    }
};

// What running the event loop for `ms` milliseconds cost.
struct Watched {
    Sample before;
    Sample after;
    double wallSeconds = 0;

    double coreShare() const {
        return 100.0 * (after.cpuSeconds - before.cpuSeconds) / wallSeconds;
    }
    double sleepsPerSecond() const { return double(after.sleeps - before.sleeps) / wallSeconds; }
};

Watched watch(int ms) {
    Watched watched;
    QElapsedTimer clock;
    clock.start();
    watched.before = Sample::now();
    LoggedInHub::runFor(ms);
    watched.after = Sample::now();
    watched.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    return watched;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    const int idleMs = 1000 * (argc > 1 ? std::max(1, std::atoi(argv[1])) : 65);
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    QTimer bareTick;
    bareTick.start(kTickMs);
    const Watched bare = watch(idleMs);
    bareTick.stop();

    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kPhone, kPassword);
    if (!window.launchAndWaitOnline()) {
        std::fprintf(stderr, "the window did not log in:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub::runFor(kSettleMs);
    const Watched idle = watch(idleMs);

    std::printf("A logged-in window left alone for %.1f s\n", idle.wallSeconds);
    std::printf("  %-36s %8.3f %%   %s %.2f %%)\n", "CPU, share of one core", idle.coreShare(),
                idle.coreShare() < kGoalPercent ? "(goal: under" : "(OVER the goal of",
                kGoalPercent);
    std::printf("  %-36s %8.3f %%\n", "  an empty loop with a 0.05 s timer", bare.coreShare());
    std::printf("  %-36s %8.1f per s (the empty loop: %.1f)\n", "sleeps", idle.sleepsPerSecond(),
                bare.sleepsPerSecond());
    std::printf("  %-36s %8.1f MiB (peak %.1f MiB)\n", "resident memory",
                double(idle.after.rssKiB) / 1024, double(statusKiB("VmHWM:")) / 1024);
    std::printf("  %-36s %8.1f MiB\n", "heap in use", double(idle.after.heapBytes) / (1 << 20));
    std::printf("  %-36s %+8.1f KiB\n", "heap growth while idle",
                (double(idle.after.heapBytes) - double(idle.before.heapBytes)) / 1024);
    std::printf("  %-36s %+8.1f KiB\n", "resident growth while idle",
                double(idle.after.rssKiB - idle.before.rssKiB));
    window.quit();
    return 0;
}
