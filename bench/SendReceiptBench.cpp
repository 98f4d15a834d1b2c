// Send to receipt between two windows: two whole programs' hubs, each in a process of its own
// (this program runs itself a second time with --peer as the receiver), logged in to the local
// service and driven by nothing but the hub's own 0.05 s timer. Each text is sent from the open
// chat screen, as its send key sends it, and timed until the screen was told of the receipt
// and its row shows it. One text at a time, after a random pause so that sends fall anywhere
// between two ticks; the sending window is launched ten times, as the two windows' timers keep
// one phase against each other for as long as both run.
// Goal: median under 60 ms, 99th percentile under 125 ms.
// Run by hand: send_receipt_bench [texts, default 300]   (offscreen unless a display is set)
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "bench/LoggedInHub.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Font.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"

using mireval::test::ChildProcess;
using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kSenderPhone = "13800000031";
constexpr const char* kReceiverPhone = "13800000032";
constexpr int kStepMs = 30000;
constexpr int kRounds = 10;

void useOffscreenUnlessDisplayed() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The receiver: a window of its own that logs in and answers what arrives, until it is ended.
int runPeer(int argc, char** argv) {
    useOffscreenUnlessDisplayed();
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    // The sender made the folder and removes it after the end.
    qputenv("MIREVAL_HOME", argv[3]);
    LoggedInHub window(argv[2], argv[4], kReceiverPhone, kPassword);
    if (!window.launchAndWaitOnline()) {
        std::printf("no login\n");
        return 1;
    }
    std::printf("online\n");
    std::fflush(stdout);
    return QApplication::exec();
}

// Launches the sending window (after a random pause: its timer takes a new phase against the
// receiver's), sends `count` texts one by one to the receiver, each after a random pause so
// that sends fall anywhere between two ticks, and adds their times to `latencies`.
bool timeTexts(const LocalService& service, int count, std::mt19937& random,
               std::vector<double>& latencies) {
    std::uniform_int_distribution<int> pauseMs(0, 100);
    LoggedInHub::runFor(pauseMs(random));
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kSenderPhone, kPassword);
    if (!window.launchAndWaitOnline()) {
        std::fprintf(stderr, "the sending window did not log in\n");
        return false;
    }
    // The chat with the receiver, opened as a tap on the conversation list opens it; while it
    // is up, the writer tells it of each receipt after its commit.
    const QString to = QString(kReceiverPhone) + "@" + window.hub().session().serverName();
    QPointer<SingleChatViewController> chat =
        window.hub().navigator().openSingleChat(to, "Receiver");
    if (!LoggedInHub::runUntil(
            [&] { return chat && window.hub().session().conversationOnScreen().jid() == to; },
            kStepMs)) {
        std::fprintf(stderr, "the chat did not open\n");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 receiptAt = -1;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto observer = center.addObserver(
        MessageStatusNotication, nullptr, [&](const foundation::Notification& note) {
            if (note.userInfo.value("Status").toInt() == ChatStatusEventAcknowledged)
                receiptAt = clock.nsecsElapsed();
        });
    bool received = true;
    for (int i = 0; i < count && received; ++i) {
        LoggedInHub::runFor(pauseMs(random));
        receiptAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        received = chat->sendText(QString("text %1 😀").arg(latencies.size())) &&
                   LoggedInHub::runUntil([&] { return receiptAt >= 0; }, kStepMs);
        if (received)
            latencies.push_back(double(receiptAt - sentAt) / 1e6);
        else
            std::fprintf(stderr, "text %zu got no receipt\n", latencies.size());
    }
    center.removeObserver(observer);
    return received;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--peer")
        return runPeer(argc, argv);
    useOffscreenUnlessDisplayed();
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    const int texts = argc > 1 ? std::max(kRounds, std::atoi(argv[1])) : 300;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", (home.path() + "/sender").toLocal8Bit());

    LocalService service;
    if (!service.running() || !service.addAccount(kSenderPhone, kPassword) ||
        !service.addAccount(kReceiverPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    const std::string peerHome = home.path().toStdString() + "/peer";
    const std::string peerLog = home.path().toStdString() + "/peer.log";
    ChildProcess peer;
    peer.start({"/proc/self/exe", "--peer", service.address(), peerHome, service.certificatePath()},
               peerLog);
    if (!LoggedInHub::runUntil(
            [&] {
                return mireval::test::readTextFile(peerLog).find("online") != std::string::npos;
            },
            60000, 20)) {
        std::fprintf(stderr, "the receiving window did not log in:\n%s\n",
                     mireval::test::readTextFile(peerLog).c_str());
        return 1;
    }
    std::mt19937 random(15);
    std::vector<double> latencies;
    std::vector<double> roundMedians;
    for (int round = 0; round < kRounds; ++round) {
        const size_t before = latencies.size();
        if (!timeTexts(service, texts / kRounds, random, latencies)) {
            std::fprintf(stderr, "round %d failed\n%s\n", round, service.log().c_str());
            return 1;
        }
        roundMedians.push_back(percentile(
            std::vector<double>(latencies.begin() + long(before), latencies.end()), 0.5));
    }
    const double median = percentile(latencies, 0.5);
    const double p99 = percentile(latencies, 0.99);
    std::printf("Send to receipt between two windows, %zu texts one at a time\n", latencies.size());
    std::printf("  median %7.1f ms  %s\n", median,
                median < 60 ? "(goal: under 60 ms)" : "(OVER the goal of 60 ms)");
    std::printf("  p99    %7.1f ms  %s\n", p99,
                p99 < 125 ? "(goal: under 125 ms)" : "(OVER the goal of 125 ms)");
    std::printf("  best   %7.1f ms   worst %7.1f ms\n", percentile(latencies, 0),
                percentile(latencies, 1));
    std::printf("  medians of the %d launches:", kRounds);
    for (double launchMedian : roundMedians)
        std::printf(" %.1f", launchMedian);
    std::printf(" ms\n");
    peer.stop();
    return 0;
}
