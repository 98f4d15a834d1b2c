// Opening a conversation of 100,000 messages in the logged-in window: the store holds them
// before the launch, the hub logs in to the local service, and the chat screen is pushed from
// the conversation list as a tap on its row pushes it. Timed: the push until the window has
// drawn the first page (goal: under 50 ms), the first time after the login and once more;
// each "more history" tap until the page above is drawn (each in wall and in the main thread's
// CPU time, which another program's load on the machine does not inflate); then the frames of
// scrolling the loaded rows down and up (goal: every frame under 8 ms of the main thread's CPU;
// mean, 99th percentile and worst, in wall and CPU time).
// Run by hand: chat_open_bench [messages, default 100000] [history taps, default 40]
// (offscreen unless a display is set)
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Classes/Store/DBManager.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "bench/ConversationFixture.h"
#include "bench/FrameClock.h"
#include "bench/LoggedInHub.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/LocalService.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000041";
constexpr const char* kPeerPhone = "13800000042";
constexpr int kSettleMs = 2000;

using benchclock::millisecondsOf;

struct Figures {
    double mean = 0;
    double p99 = 0;
    double worst = 0;

    explicit Figures(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        for (double time : times)
            mean += time / double(times.size());
        p99 = times[size_t(double(times.size() - 1) * 0.99)];
        worst = times.back();
    }
    // With a goal above 0: whether every time was under it.
    void print(const char* name, double goal = 0) const {
        const char* verdict = goal <= 0      ? ""
                              : worst < goal ? "(every one under the goal)"
                                             : "(OVER the goal)";
        std::printf("  %-34s mean %7.2f ms  p99 %7.2f ms  worst %7.2f ms  %s\n", name, mean, p99,
                    worst, verdict);
    }
};

// Each frame's wall time and the main thread's CPU time (which another program's load on the
// machine does not inflate).
struct FrameTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Goes down the table's whole height and back up, `step` points a frame, each frame drawn
// before the next.
FrameTimes scrollFrames(uikit::TableView& table, uikit::Window& window, double step) {
    const double end = table.maximumContentOffset().y();
    FrameTimes times;
    for (double travelled = 0; travelled <= 2 * end; travelled += step) {
        const double offset = travelled > end ? 2 * end - travelled : travelled;
        const double cpuBefore = benchclock::threadCpuMilliseconds();
        times.wall.push_back(millisecondsOf([&] {
            table.setContentOffset(QPointF(0, offset));
            window.repaint();
        }));
        times.cpu.push_back(benchclock::threadCpuMilliseconds() - cpuBefore);
    }
    return times;
}

void printScroll(const char* name, const FrameTimes& times) {
    Figures(times.wall).print(name, 8);
    Figures(times.cpu).print("  the same, main-thread CPU", 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    uikit::Animation::setInstant(true);
    const int messages = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
    const int taps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword) ||
        !service.addAccount(kPeerPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    const QString peer = QString::fromStdString(service.jid(kPeerPhone));
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kPhone, kPassword);
    window.useUserFolder();
    bool filled = false;
    const double fill = millisecondsOf([&] { filled = fillConversation(peer, messages); });
    DBManager::sharedDBManager().resetDBManager();
    DBManager::sharedDBManager().setStoreFolder({});
    if (!filled) {
        std::fprintf(stderr, "cannot fill the store\n");
        return 1;
    }
    if (!window.launchAndWaitOnline()) {
        std::fprintf(stderr, "the window did not log in:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub::runFor(kSettleMs);
    std::printf("A conversation of %d messages (stored in %.0f ms)\n", messages, fill);

    uikit::Window& shown = *window.hub().window();
    uikit::NavigationController* navigation = window.hub().dialogueList()->navigationController();
    SingleChatViewController* chat = nullptr;
    // The first opening after the login, then the same conversation left and opened again.
    for (const char* name : {"push until the first page is drawn", "  the same, opened again"}) {
        if (chat != nullptr) {
            navigation->popViewControllerAnimated(false);
            LoggedInHub::runFor(kSettleMs);
        }
        const double cpuBefore = benchclock::threadCpuMilliseconds();
        const double open = millisecondsOf([&] {
            chat = window.hub().navigator().openSingleChat(peer, "Long talk");
            shown.repaint();
        });
        const double openCpu = benchclock::threadCpuMilliseconds() - cpuBefore;
        std::printf("  %-34s %7.2f ms  %7.2f ms CPU  %s\n", name, open, openCpu,
                    open < 50 ? "(goal: under 50 ms)" : "(OVER the goal of 50 ms)");
        LoggedInHub::runFor(kSettleMs);
    }

    std::vector<double> pages;
    std::vector<double> pagesCpu;
    for (int tap = 0; tap < taps && chat->moreHistoryButton() != nullptr; ++tap) {
        const double cpuBefore = benchclock::threadCpuMilliseconds();
        pages.push_back(millisecondsOf([&] {
            chat->checkMoreHistory();
            shown.repaint();
        }));
        pagesCpu.push_back(benchclock::threadCpuMilliseconds() - cpuBefore);
    }
    Figures(pages).print("a \"more history\" tap, drawn");
    Figures(pagesCpu).print("  the same, main-thread CPU");

    uikit::TableView& table = *chat->tableView();
    std::printf("  %d rows loaded, %.0f points of table\n", chat->history().count(),
                table.contentSize().height());
    printScroll("scroll, 4 pt a frame", scrollFrames(table, shown, 4));
    printScroll("scroll, 40 pt a frame", scrollFrames(table, shown, 40));
    window.quit();
    return 0;
}
