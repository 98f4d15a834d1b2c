// The friends tab over a store of 2,000 friends: the time from launching the screen to its first
// frame on screen (goal 8 ms), the turn that takes in the whole list after it, and the frames of
// scrolling the list to its end and back (goal: every frame under 8 ms), in wall time and in the
// thread's own CPU time. The first frame is the one the event loop paints after the screen is
// shown, as in the program: whatever the screen leaves for the loop before it counts. It is timed
// twice: in a fresh process, where it also loads the fonts, pictures and code it is the first to
// use, and for a second tab made in the same program, as a user opens the tab in a window that
// has drawn before.
// Run by hand: friends_tab_bench [frames].
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ContactsWriter.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/AccountFolders.h"
#include "bench/BenchStore.h"
#include "bench/FrameClock.h"
#include "core/CXmppClient.h"
#include "tests/support/ScreenLinks.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableView.h"

namespace {

constexpr int kFriends = 2000;

void fillStore() {
    DBManager& db = DBManager::sharedDBManager();
    const QString initials = QStringLiteral("ABCDEFGHJKLMNOPQRSTWXYZ");
    for (int i = 0; i < kFriends; ++i) {
        const QString number = QString::number(13800000000LL + i);
        const QChar initial = initials.at(i % initials.size());
        db.insertNewRecodeToTable(ContactsTable::EntityName,
                                  {{"UserJid", number + "@host"},
                                   {"PhoneNumber", number},
                                   {"NickName", QString(initial) + "friend " + number},
                                   {"sectionIndex", QString(initial)},
                                   {"IsFriends", true},
                                   {"NewMessageCount", i % 5}});
    }
    if (!db.objectContext()->save(nullptr)) {
        std::fprintf(stderr, "cannot fill the store\n");
        std::exit(1);
    }
}

struct FirstDraw {
    double loadMs = 0;
    double loadCpuMs = 0;
    double drawMs = 0;  // launch to the first frame on screen
    double drawCpuMs = 0;
};

// A top-level view that notes when the event loop has painted and flushed a frame of it.
class FrameHost : public uikit::View {
  public:
    using uikit::View::View;
    int frames = 0;
    double frameAtMs = 0;  // on the clock of `since`
    double frameCpuMs = 0;
    int rowsAtFrame = 0;
    std::function<int()> rowsShown;
    QElapsedTimer since;

  protected:
    bool event(QEvent* event) override {
        const bool handled = uikit::View::event(event);
        if (event->type() == QEvent::UpdateRequest && frames++ == 0) {
            frameAtMs = double(since.nsecsElapsed()) / 1e6;
            frameCpuMs = benchclock::threadCpuMilliseconds();
            rowsAtFrame = rowsShown ? rowsShown() : 0;
        }
        return handled;
    }
};

// Loads and shows `tab` in `host`, then runs the event loop until the host's next frame is on
// screen.
FirstDraw drawFirst(MyFriendsViewController& tab, FrameHost& host) {
    FirstDraw times;
    host.frames = 0;
    host.rowsShown = [&tab] { return int(tab.shownRows().size()); };
    const double cpuBefore = benchclock::threadCpuMilliseconds();
    host.since.start();
    tab.view();
    times.loadMs = double(host.since.nsecsElapsed()) / 1e6;
    times.loadCpuMs = benchclock::threadCpuMilliseconds() - cpuBefore;
    tab.showInHost(&host);
    while (host.frames == 0 && host.since.elapsed() < 5000)
        QApplication::processEvents();
    times.drawMs = host.frameAtMs;
    times.drawCpuMs = host.frameCpuMs - cpuBefore;
    return times;
}

void printFirstDraw(const char* what, const FirstDraw& times) {
    std::printf("  %-44s %8.2f ms %8.2f ms CPU\n", (std::string(what) + ": load (fetch)").c_str(),
                times.loadMs, times.loadCpuMs);
    std::printf("  %-44s %8.2f ms %8.2f ms CPU %s\n",
                (std::string(what) + ": to the frame").c_str(), times.drawMs, times.drawCpuMs,
                times.drawMs < 8.0 ? "(under 8 ms)" : "(OVER 8 ms)");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    QTemporaryDir home;
    benchstore::openIn(home);
    fillStore();
    // None of the friends' rows is held, as after a start; the store itself is open, as the hub
    // keeps it from the login on.
    benchstore::freshContext(home);
    DBManager::sharedDBManager().objectContext();

    FrameHost host(QRectF(0, 0, 320, 367));
    host.show();
    benchclock::waitExposed(host);
    CXmppClient client;
    ContactsWriter contacts(DBManager::sharedDBManager());
    mireval::test::ScreenLinks links;
    links.self = "13900000000";
    links.server = "host";
    AccountFolders folders;
    folders.setPath(DBManager::sharedDBManager().storeFolder());
    const auto services = [&] {
        return FriendsTabServices{client,
                                  DBManager::sharedDBManager(),
                                  AddressBookImport(DBManager::sharedDBManager()),
                                  folders,
                                  contacts,
                                  links,
                                  links};
    };
    MyFriendsViewController tab(services());
    const FirstDraw first = drawFirst(tab, host);
    const int firstPageRows = host.rowsAtFrame;
    // The rest of the list comes after the first frame, from a later turn of the event loop.
    while (int(tab.shownRows().size()) < kFriends)
        QApplication::processEvents();
    tab.tableView()->repaint();
    const double rest = double(host.since.nsecsElapsed()) / 1e6 - host.frameAtMs;
    const double restCpu = benchclock::threadCpuMilliseconds() - host.frameCpuMs;

    FirstDraw again;
    {
        benchstore::freshContext(home);
        DBManager::sharedDBManager().objectContext();
        FrameHost secondHost(QRectF(0, 0, 320, 367));
        secondHost.show();
        benchclock::waitExposed(secondHost);
        MyFriendsViewController second(services());
        again = drawFirst(second, secondHost);
        second.operationQueue().waitUntilAllOperationsAreFinished();
    }

    std::printf("%d friends (first frame: %d)\n", int(tab.shownRows().size()), firstPageRows);
    printFirstDraw("first draw, fresh process", first);
    printFirstDraw("first draw, program running", again);
    std::printf("  %-44s %8.2f ms %8.2f ms CPU\n", "the whole list, after the frame", rest,
                restCpu);

    auto* table = tab.tableView();
    const double end = table->maximumContentOffset().y();
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int frame = 0; frame < frames; ++frame) {
        const double lap = std::fmod(frame * 12.0, 2 * end);
        const double cpuBefore = benchclock::threadCpuMilliseconds();
        times.push_back(benchclock::millisecondsOf([&] {
            table->setContentOffset(QPointF(0, lap > end ? 2 * end - lap : lap));
            table->repaint();
        }));
        cpuTimes.push_back(benchclock::threadCpuMilliseconds() - cpuBefore);
    }
    benchclock::printFrames("scroll, 12 pt a frame", times, 8.0);
    benchclock::printFrames("scroll (thread CPU)", cpuTimes, 8.0);
    tab.operationQueue().waitUntilAllOperationsAreFinished();
    return 0;
}
