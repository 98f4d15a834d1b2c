// Opening a private room of 10,000 stored messages in the logged-in window: the store holds
// them before the launch, the hub logs in to the local service, and the room screen is pushed
// on the conversation list's navigation as a tap on the room's row pushes it. Timed, in wall
// and in the main thread's CPU time: the push until the window has drawn the first page (goal:
// under 50 ms), the first time after the login and once more; each "more history" tap until
// the page above is drawn; then the frames of scrolling the loaded rows down and up (goal:
// every frame under 8 ms of thread CPU; mean, 99th percentile and worst). Each member is a
// contact with a 480 x 480 JPEG picture, as members whose profiles the program has read.
// Run by hand: room_open_bench [messages, default 10000] [history taps, default 40]
// (offscreen unless a display is set)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Rooms/MUCRoomViewController.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "bench/ConversationFixture.h"
#include "bench/FrameClock.h"
#include "bench/LoggedInHub.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/LocalService.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000051";
constexpr int kSettleMs = 2000;

// Wall and thread CPU milliseconds of work.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

Cost costOf(const std::function<void()>& work) {
    Cost cost;
    const double cpuBefore = benchclock::threadCpuMilliseconds();
    cost.wall = benchclock::millisecondsOf(work);
    cost.cpu = benchclock::threadCpuMilliseconds() - cpuBefore;
    return cost;
}

// Goes down the table's whole height and back up, `step` points a frame, each frame drawn
// before the next; prints its frames in wall and in thread CPU time.
void scroll(uikit::TableView& table, uikit::Window& window, double step) {
    const double end = table.maximumContentOffset().y();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (double travelled = 0; travelled <= 2 * end; travelled += step) {
        const double offset = travelled > end ? 2 * end - travelled : travelled;
        const Cost frame = costOf([&] {
            table.setContentOffset(QPointF(0, offset));
            window.repaint();
        });
        wall.push_back(frame.wall);
        cpu.push_back(frame.cpu);
    }
    const QByteArray what = QByteArray::number(step) + " pt a frame";
    benchclock::printFrames(("scroll " + what + ", wall").constData(), wall, 8);
    benchclock::printFrames(("scroll " + what + ", thread CPU").constData(), cpu, 8);
}

// Stores each member as a contact whose picture is a JPEG of its own in `folder`.
bool giveMembersPictures(const QStringList& members, const QString& folder) {
    if (!QDir().mkpath(folder))
        return false;
    DBManager& db = DBManager::sharedDBManager();
    for (int i = 0; i < members.size(); ++i) {
        QImage picture(480, 480, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 7 % 360, 160, 200));
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::white, 12));
        painter.drawEllipse(QRect(60 + i % 40, 60, 300, 300));
        painter.end();
        const QString path = QDir(folder).filePath(members[i] + ".jpg");
        if (!picture.save(path, "JPEG", 85))
            return false;
        db.insertNewRecodeToTable(ContactsTable::EntityName, {{"UserJid", members[i] + "@host"},
                                                              {"PhoneNumber", members[i]},
                                                              {"NickName", "Member " + members[i]},
                                                              {"Icon_URL", path}});
    }
    return db.objectContext()->save(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    uikit::Font::useProgramFonts();
    QApplication qt(argc, argv);
    uikit::Animation::setInstant(true);
    const int messages = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int taps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    // A room of the user's own making, so that the screen's join finds or makes it.
    const QString room = QString(kPhone) + "_0benchroom";
    QStringList members;
    for (int i = 0; i < 199; ++i)
        members << QString::number(13900000000LL + i);
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kPhone, kPassword);
    window.useUserFolder();
    bool filled = false;
    const double fill = benchclock::millisecondsOf(
        [&] { filled = fillRoomConversation(room, kPhone, members, messages); });
    filled = filled && giveMembersPictures(members, home.filePath("pictures"));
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
    std::printf("A private room of 200 members and %d messages (stored in %.0f ms)\n", messages,
                fill);

    uikit::Window& shown = *window.hub().window();
    uikit::NavigationController* navigation = window.hub().dialogueList()->navigationController();
    MUCRoomViewController* screen = nullptr;
    // The first opening after the login, then the same room left and opened again.
    for (const char* name : {"push until the first page is drawn", "  the same, opened again"}) {
        if (screen != nullptr) {
            navigation->popViewControllerAnimated(false);
            LoggedInHub::runFor(kSettleMs);
        }
        const Cost open = costOf([&] {
            screen = window.hub().navigator().openRoom(navigation, room, "Long room(200)");
            shown.repaint();
        });
        if (screen == nullptr) {
            std::fprintf(stderr, "the room screen did not open\n");
            return 1;
        }
        std::printf("  %-34s %7.2f ms wall, %7.2f ms thread CPU, %d rows  %s\n", name, open.wall,
                    open.cpu, int(screen->history().count()),
                    open.wall < 50 ? "(goal: under 50 ms)" : "(OVER the goal of 50 ms)");
        LoggedInHub::runFor(kSettleMs);
    }

    std::vector<double> pages;
    for (int tap = 0; tap < taps && screen->moreHistoryButton() != nullptr; ++tap) {
        pages.push_back(benchclock::millisecondsOf([&] {
            screen->checkMoreHistory();
            shown.repaint();
        }));
    }
    benchclock::printFrames("a \"more history\" tap, drawn, wall", pages, 50);

    uikit::TableView& table = *screen->tableView();
    std::printf("  %d rows loaded, %.0f points of table\n", int(screen->history().count()),
                table.contentSize().height());
    scroll(table, shown, 4);
    scroll(table, shown, 40);
    window.quit();
    return 0;
}
