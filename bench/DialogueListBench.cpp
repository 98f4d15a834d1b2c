// The conversation list over a store of 1,000 conversations (800 contacts, 200 rooms, unread
// counts and times spread out): the time from an empty screen to the first drawn frame
// (reading and ordering the rows included), the reload after one commit, and the frames of
// scrolling the list to its end and back (goal: every frame under 8 ms), in wall time and in
// the thread's own CPU time (which a loaded machine's preemption does not inflate).
// Run by hand: dialogue_list_bench [frames].
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/BenchStore.h"
#include "bench/FrameClock.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Chat/DialogueRows.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Store/ConversationListWriter.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableView.h"
#include "core/CXmppClient.h"
#include "tests/support/ScreenLinks.h"

namespace {

constexpr int kContacts = 800;
constexpr int kRooms = 200;

void fillStore() {
    DBManager& db = DBManager::sharedDBManager();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kContacts; ++i) {
        const QString number = QString::number(13800000000LL + i);
        db.insertNewRecodeToTable(ContactsTable::EntityName,
                                  {{"UserJid", number + "@host"},
                                   {"PhoneNumber", number},
                                   {"NickName", "friend " + number},
                                   {"RecentContacts", true},
                                   {"NewMessageCount", i % 7},
                                   {"LastMessage", "the last words of " + number},
                                   {"LastTimeOnline", now.addSecs(-(i * 37 % 100000))}});
    }
    for (int i = 0; i < kRooms; ++i) {
        db.insertNewRecodeToTable(ChatRoomTable::EntityName,
                                  {{"RoomJid", QString("room://r%1@rooms.host").arg(i)},
                                   {"RoomName", QString("room %1").arg(i)},
                                   {"NewMessageCount", i % 3},
                                   {"LastMessage", "what the room said last"},
                                   {"LastTimeOnline", now.addSecs(-(i * 53 % 100000))}});
    }
    if (!db.objectContext()->save(nullptr)) {
        std::fprintf(stderr, "cannot fill the store\n");
        std::exit(1);
    }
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
    // Rows read in a fresh context each time, as after a start.
    const auto freshContext = [&] { benchstore::freshContext(home); };
    freshContext();
    const double load = benchclock::millisecondsOf(
        [] { DialogueRows::load(StoreQueries(DBManager::sharedDBManager())); });
    freshContext();

    uikit::View host(QRectF(0, 0, 320, 460));
    host.show();
    benchclock::waitExposed(host);
    ConversationListWriter conversations(DBManager::sharedDBManager());
    CXmppClient client;
    mireval::test::ScreenLinks links;
    DialogueViewController list(DBManager::sharedDBManager(), conversations, client, links, links);
    const double firstDraw = benchclock::millisecondsOf([&] {
        list.showInHost(&host);
        list.tableView()->repaint();
    });
    std::printf("%d conversations\n", int(list.rows().size()));
    std::printf("  %-34s %8.2f ms\n", "read and order the rows", load);
    std::printf("  %-34s %8.2f ms\n", "first draw (load, order, paint)", firstDraw);

    auto* table = list.tableView();
    const double reload = benchclock::millisecondsOf([&] {
        auto contact = DBManager::sharedDBManager().rowForWriting(list.rows()[10]);
        contact->setValue("NewMessageCount", 99);
        DBManager::sharedDBManager().objectContext()->save(nullptr);
        table->repaint();
    });
    std::printf("  %-34s %8.2f ms\n", "commit, reload and paint", reload);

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
    // The thread's own time per frame: what the frame costs when the machine is shared.
    benchclock::printFrames("scroll (thread CPU)", cpuTimes, 8.0);
    DBManager::sharedDBManager().resetDBManager();
    return 0;
}
