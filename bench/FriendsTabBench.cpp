// The friends tab over a store of 2,000 friends: the time from an empty screen to the first
// drawn frame (the first screenful's fetch included; goal 8 ms), the next turn that takes in the
// whole list, and the frames of scrolling the list to its end and back (goal: every frame under
// 8 ms), in wall time and in the thread's own CPU time. The first draw is timed twice: in a
// fresh process, where it also loads the fonts, pictures and code it is the first to use, and
// for a second tab made in the same program, as a user opens the tab in a window that has
// drawn before.
// Run by hand: friends_tab_bench [frames].
#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    double drawMs = 0;  // load and paint
    double drawCpuMs = 0;
};

FirstDraw drawFirst(MyFriendsViewController& tab, uikit::View& host) {
    FirstDraw times;
    const double cpuBefore = benchclock::threadCpuMilliseconds();
    times.loadMs = benchclock::millisecondsOf([&] { tab.view(); });
    times.loadCpuMs = benchclock::threadCpuMilliseconds() - cpuBefore;
    times.drawMs = times.loadMs + benchclock::millisecondsOf([&] {
                       tab.showInHost(&host);
                       tab.tableView()->repaint();
                   });
    times.drawCpuMs = benchclock::threadCpuMilliseconds() - cpuBefore;
    return times;
}

void printFirstDraw(const char* what, const FirstDraw& times) {
    std::printf("  %-44s %8.2f ms %8.2f ms CPU\n", (std::string(what) + ": load (fetch)").c_str(),
                times.loadMs, times.loadCpuMs);
    std::printf("  %-44s %8.2f ms %8.2f ms CPU %s\n", (std::string(what) + ": load, paint").c_str(),
                times.drawMs, times.drawCpuMs, times.drawMs < 8.0 ? "(under 8 ms)" : "(OVER 8 ms)");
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

    uikit::View host(QRectF(0, 0, 320, 367));
    host.show();
    benchclock::waitExposed(host);
    CXmppClient client;
    ContactsWriter contacts(DBManager::sharedDBManager());
    mireval::test::ScreenLinks links;
    AccountFolders folders;
    folders.setPath(DBManager::sharedDBManager().storeFolder());
    const auto services = [&] {
        return FriendsTabServices{
            client, DBManager::sharedDBManager(), folders, contacts, "13900000000", "host", links,
            links};
    };
    MyFriendsViewController tab(services());
    const FirstDraw first = drawFirst(tab, host);
    const double firstPageRows = double(tab.shownRows().size());
    // The rest of the list comes on the next turn of the event loop.
    const double restCpuBefore = benchclock::threadCpuMilliseconds();
    const double rest = benchclock::millisecondsOf([&] {
        QApplication::processEvents();
        tab.tableView()->repaint();
    });
    const double restCpu = benchclock::threadCpuMilliseconds() - restCpuBefore;

    FirstDraw again;
    {
        benchstore::freshContext(home);
        DBManager::sharedDBManager().objectContext();
        uikit::View secondHost(QRectF(0, 0, 320, 367));
        secondHost.show();
        benchclock::waitExposed(secondHost);
        MyFriendsViewController second(services());
        again = drawFirst(second, secondHost);
        second.operationQueue().waitUntilAllOperationsAreFinished();
    }

    std::printf("%d friends (first frame: %.0f)\n", int(tab.shownRows().size()), firstPageRows);
    printFirstDraw("first draw, fresh process", first);
    printFirstDraw("first draw, program running", again);
    std::printf("  %-44s %8.2f ms %8.2f ms CPU\n", "the whole list, next turn", rest, restCpu);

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
