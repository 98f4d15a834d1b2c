// Times the frames of scrolling tables offscreen: each frame moves the content offset and
// repaints the table synchronously (the rows' cells come from the reuse pool), in wall time and
// in the thread's own CPU time (which a loaded machine's preemption does not inflate). A plain
// table of 10,000 rows: a slow drag (4 points a frame), a fast flick (150 points a frame) and
// jumps to random rows; beside them, a table of ten rows moved back and forth. Then the program's
// own screens, in its hub logged in to the local service: the conversation list of 1,000
// conversations and the chat screen of a long conversation with its history pages loaded, each
// dragged and flicked back and forth. The goal is every frame under 8 ms, and the long tables as
// smooth as the short one.
// Run by hand: table_scroll_bench [frames per run].  (offscreen unless a display is set)
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Store/DBManager.h"
#include "bench/ConversationFixture.h"
#include "bench/LoggedInHub.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "tests/support/LocalService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

using mireval::test::LocalService;

namespace {

using uikit::IndexPath;
using uikit::TableView;
using uikit::TableViewCell;

constexpr int kRows = 10000;
constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000061";
constexpr int kConversations = 1000;
constexpr int kLongConversation = 3000;  // messages
constexpr int kHistoryTaps = 20;
constexpr int kSettleMs = 2000;

// Subtitle rows with a name, a line of detail and a disclosure arrow, as the contact lists.
class Contacts : public uikit::TableViewDataSource, public uikit::TableViewDelegate {
  public:
    explicit Contacts(int rows) : rows_(rows) {}
    int numberOfRowsInSection(TableView&, int) override { return rows_; }
    TableViewCell* cellForRow(TableView& table, const IndexPath& path) override {
        TableViewCell* cell = table.dequeueReusableCell("contact");
        if (cell == nullptr) {
            cell = new TableViewCell(TableViewCell::Style::Subtitle, "contact");
            cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        }
        cell->setText(QStringLiteral("Contact number %1").arg(path.row));
        cell->setDetailText(QStringLiteral("Last seen %1 minutes ago").arg(path.row % 60));
        return cell;
    }
    double heightForRow(TableView&, const IndexPath& path) override {
        return path.row % 3 == 0 ? 60 : 52;
    }

  private:
    int rows_;
};

struct Figures {
    double mean = 0;
    double p99 = 0;
    double worst = 0;

    explicit Figures(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        for (double time : times) {
            mean += time / double(times.size());
        }
        p99 = times[size_t(double(times.size() - 1) * 0.99)];
        worst = times.back();
    }
};

// A run's frames in wall time and in the thread's CPU time.
struct Frames {
    Figures wall;
    Figures cpu;
};

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Frames timeFrames(TableView& table, int frames, const std::function<void(int)>& moveTo) {
    std::vector<double> times;
    std::vector<double> cpuTimes;
    times.reserve(size_t(frames));
    cpuTimes.reserve(size_t(frames));
    QElapsedTimer clock;
    for (int frame = 0; frame < frames; ++frame) {
        const double cpuBefore = threadCpuMilliseconds();
        clock.start();
        moveTo(frame);
        table.repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpuTimes.push_back(threadCpuMilliseconds() - cpuBefore);
    }
    return {Figures(times), Figures(cpuTimes)};
}

// The offset after `travelled` points of going down `range` points and back up, repeatedly.
double backAndForth(double travelled, double range) {
    double lap = std::fmod(travelled, 2 * range);
    return lap > range ? 2 * range - lap : lap;
}

void report(const char* name, const Frames& frames) {
    for (const auto& [clock, figures] : {std::pair{"wall", &frames.wall}, {"CPU", &frames.cpu}}) {
        std::printf("%-28s %-4s mean %6.3f ms   p99 %6.3f ms   worst %6.3f ms   %s\n", name, clock,
                    figures->mean, figures->p99, figures->worst,
                    figures->worst < 8.0 ? "(under 8 ms)" : "(OVER 8 ms)");
        name = "";
    }
}

// A slow drag and a fast flick back and forth over the whole of one of the program's tables,
// after one untimed pass that caches fonts and glyphs.
void scrollProgramTable(const char* what, TableView& table, int frames) {
    const double end = table.maximumContentOffset().y();
    for (double offset = 0; offset <= end; offset += 40) {
        table.setContentOffset(QPointF(0, offset));
        table.repaint();
    }
    std::printf("%s: %.0f points of table, %d cells alive\n", what, end,
                int(table.findChildren<TableViewCell*>().size()));
    report("  slow drag (4 pt/frame)", timeFrames(table, frames, [&](int frame) {
               table.setContentOffset(QPointF(0, backAndForth(frame * 4.0, end)));
           }));
    report("  fast flick (150 pt/frame)", timeFrames(table, frames, [&](int frame) {
               table.setContentOffset(QPointF(0, backAndForth(frame * 150.0, end)));
           }));
}

// The program's conversation list and chat screen, in its hub logged in to the local service.
int scrollProgramScreens(int frames) {
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());
    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kPhone, kPassword);
    window.useUserFolder();
    const QString longPeer = QString::fromStdString(service.jid("13900000000"));
    bool filled = fillConversation(longPeer, kLongConversation);
    for (int i = 1; filled && i < kConversations; ++i) {
        filled = fillConversation(
            QString::fromStdString(service.jid(std::to_string(13900000000LL + i))), 5);
    }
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
    DialogueViewController* list = window.hub().dialogueList();
    scrollProgramTable(
        qPrintable(
            QString("the program's conversation list, %1 conversations").arg(list->rows().size())),
        *list->tableView(), frames);

    SingleChatViewController* chat = window.hub().navigator().openSingleChat(longPeer, "Long talk");
    LoggedInHub::runFor(kSettleMs);
    for (int tap = 0; tap < kHistoryTaps && chat->moreHistoryButton() != nullptr; ++tap) {
        chat->checkMoreHistory();
    }
    LoggedInHub::runFor(kSettleMs);
    scrollProgramTable(qPrintable(QString("the program's chat screen, %1 of %2 messages loaded")
                                      .arg(chat->history().count())
                                      .arg(kLongConversation)),
                       *chat->tableView(), frames);
    window.quit();
    return 0;
}

}  // namespace

// Shows a table of `rows` rows and runs every frame through it once, untimed, so that fonts
// and glyphs are cached.
void showWarm(TableView& table, Contacts& contacts, int rows) {
    table.setDataSource(&contacts);
    table.setDelegate(&contacts);
    table.show();
    QElapsedTimer waited;
    waited.start();
    while ((table.windowHandle() == nullptr || !table.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (int row = 0; row < rows; row += 7) {
        table.scrollToRow({0, row}, TableView::ScrollPosition::Top, false);
        table.repaint();
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    // The reference: ten rows, moved back and forth over their little scrolling range.
    Contacts few(10);
    TableView small(QRectF(0, 0, 320, 480));
    showWarm(small, few, 10);
    double smallEnd = small.maximumContentOffset().y();
    report("10 rows, back and forth", timeFrames(small, frames, [&](int frame) {
               small.setContentOffset(QPointF(0, backAndForth(frame * 4.0, smallEnd)));
           }));
    small.hide();

    Contacts contacts(kRows);
    TableView table(QRectF(0, 0, 320, 480));
    showWarm(table, contacts, kRows);

    double end = table.maximumContentOffset().y();
    std::printf("table of %d rows, %d frames per run, %d cells alive\n", kRows, frames,
                int(table.findChildren<TableViewCell*>().size()));
    report("slow drag (4 pt/frame)", timeFrames(table, frames, [&](int frame) {
               table.setContentOffset(QPointF(0, std::fmod(frame * 4.0, end)));
           }));
    report("fast flick (150 pt/frame)", timeFrames(table, frames, [&](int frame) {
               table.setContentOffset(QPointF(0, std::fmod(frame * 150.0, end)));
           }));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, kRows - 1);
    report("jump to a random row", timeFrames(table, frames, [&](int) {
               table.scrollToRow({0, row(random)}, TableView::ScrollPosition::Middle, false);
           }));
    std::printf("%d cells alive after the runs\n",
                int(table.findChildren<TableViewCell*>().size()));
    table.hide();
    return scrollProgramScreens(frames);
}
