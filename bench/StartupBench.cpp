// Time from process start to the first painted frame: `mireval` beside a bare Qt widgets window
// (the program startup_bare_window, which links Qt Widgets alone) started the same way, for two
// homes: a first run (an empty home each time, which shows the first-run screen) and a returning
// user (an account logged in before, 1,000 conversations in the user's database, and the local
// service to log in to again). Goal: mireval's median under 1.5 times the bare window's.
//   startup_bench [runs] [other mireval]        (offscreen unless a display is set)
// With another build of mireval its returning-user start is timed in the same rounds, so a
// change is compared with the program before it under the same machine load. A build that
// cannot open the returning user's store (one older than the store's schema) would time an empty
// conversation list: the bench stops and says so.
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Classes/Store/DBManager.h"
#include "bench/ConversationFixture.h"
#include "bench/LoggedInHub.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/LocalService.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000051";
constexpr int kConversations = 1000;
constexpr int kMessagesEach = 20;

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts `program`, returns milliseconds from just before the start to its first frame; < 0 when
// it failed.
double timeToFirstFrame(const QString& program, const QStringList& arguments, const QString& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MIREVAL_HOME", home);
    process.setProcessEnvironment(environment);
    long long started = monotonicNanoseconds();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return -1;
    }
    if (process.readAllStandardError().contains("cannot open the database")) {
        std::fprintf(stderr, "startup_bench: %s cannot open the store\n", qPrintable(program));
        return -1;
    }
    QByteArray output = process.readAllStandardOutput();
    qsizetype at = output.indexOf("first-frame ");
    if (at < 0) {
        return -1;
    }
    long long frame = output.mid(at + 12).trimmed().split('\n').first().toLongLong();
    return static_cast<double>(frame - started) / 1e6;
}

void report(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-22s median %7.1f ms  min %7.1f ms  max %7.1f ms  (%zu runs)\n", name,
                times[times.size() / 2], times.front(), times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication application(argc, argv);

    // The returning user's home, written once; the service stays up for the launches' logins.
    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    QTemporaryDir returningHome;
    qputenv("MIREVAL_HOME", returningHome.path().toLocal8Bit());
    {
        LoggedInHub user(QString::fromStdString(service.address()),
                         QString::fromStdString(service.certificatePath()), kPhone, kPassword);
        user.useUserFolder();
        for (int i = 0; i < kConversations; ++i) {
            const std::string peer = service.jid(std::to_string(13900000000LL + i));
            if (!fillConversation(QString::fromStdString(peer), kMessagesEach)) {
                std::fprintf(stderr, "cannot fill the store\n");
                return 1;
            }
        }
        DBManager::sharedDBManager().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
        foundation::UserDefaults::standardUserDefaults().synchronize();
    }

    std::vector<double> bare;
    std::vector<double> firstRun;
    std::vector<double> returning;
    std::vector<double> otherReturning;
    for (int i = 0; i < runs; ++i) {  // alternating, so all see the same machine load
        QTemporaryDir emptyHome;
        const double bareTime = timeToFirstFrame(MIREVAL_BARE_WINDOW, {}, emptyHome.path());
        const double firstRunTime =
            timeToFirstFrame(MIREVAL_PROGRAM, {"--first-frame"}, emptyHome.path());
        const double returningTime =
            timeToFirstFrame(MIREVAL_PROGRAM, {"--first-frame"}, returningHome.path());
        const double otherTime =
            other.isEmpty() ? 0 : timeToFirstFrame(other, {"--first-frame"}, returningHome.path());
        if (bareTime < 0 || firstRunTime < 0 || returningTime < 0 || otherTime < 0) {
            std::fprintf(stderr, "startup_bench: a run failed\n");
            return 1;
        }
        bare.push_back(bareTime);
        firstRun.push_back(firstRunTime);
        returning.push_back(returningTime);
        otherReturning.push_back(otherTime);
    }
    std::printf("To the first painted frame; returning user: %d conversations of %d messages\n",
                kConversations, kMessagesEach);
    report("bare Qt", bare);
    report("mireval, first run", firstRun);
    report("mireval, returning user", returning);
    if (!other.isEmpty()) {
        report("other, returning user", otherReturning);
    }
    auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::printf("mireval / bare (medians): first run %.2f, returning user %.2f (goal: under 1.5)\n",
                median(firstRun) / median(bare), median(returning) / median(bare));
    return 0;
}
