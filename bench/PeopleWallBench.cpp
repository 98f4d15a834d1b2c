// Paging the people wall through 1,000 found users with avatars, in the logged-in window: the
// local service holds 2,000 generated people, half of them online with an avatar (a 480 x 480
// JPEG photo of about 17 KB each, as a phone's camera gives one), and the wall, opened from the
// More tab, lists those with an avatar as tiles. The bench scrolls it as a user flicks through
// it: a screen height at a time, 24 points a frame at 60 frames a second, with the profile
// lookups of the tiles on screen when each flick comes to rest, and at the bottom the next page
// of 30, until all 1,000 are in. Between frames the event loop runs as in the program (the
// core's 0.05 s tick, the pages' merges, the lookups' answers and the tiles they redraw).
// Timed, in wall time and in the thread's own CPU time (which a loaded machine's preemption
// does not inflate): every frame (the scroll step and the window drawn), and every turn of the
// event loop between frames, each against the 8 ms frame goal. Memory: the resident size after
// each page, its growth per page and from the first page to the last (goal: flat).
// Run by hand: people_wall_bench [found people, default 1000] [receive budget in µs]
// (offscreen unless a display is set). The second argument replaces the core's receive budget
// of a tick (how long one tick may go on reading answers; 4,000 µs unless set), to show what
// the answers' turns would be with another.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/People/PhotoWellViewController.h"
#include "Classes/Rooms/CityChatPreview.h"
#include "Classes/Widgets/CQSegmentControl.h"
#include "Classes/People/QueryConditions.h"
#include "bench/FrameClock.h"
#include "bench/LoggedInHub.h"
#include "core/CXmppClient.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/LocalService.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPhone = "13800000051";
constexpr long long kFirstGenerated = 13900000000LL;
constexpr int kMoreTab = 4;
constexpr int kAvatarSide = 480;
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kStep = 24;  // points a frame: a brisk flick
constexpr double kGoalMs = 8;
constexpr int kPageTimeoutMs = 30000;

// The service's generated person n has an avatar unless n is a multiple of 3 and is online
// unless n mod 4 is 3 (service/mireval/seedpeople.py).
bool foundWithAvatar(long long n) {
    return n % 3 != 0 && n % 4 != 3;
}

// Generated people to seed so that `found` of them are online with an avatar.
int generatedFor(int found) {
    int n = 0;
    for (int seen = 0; seen < found; ++n)
        seen += foundWithAvatar(n) ? 1 : 0;
    return n;
}

// A square photo as a phone's camera makes one: shaded background, a few shapes and the
// number, JPEG at quality 60.
QByteArray avatarJpeg(int number) {
    QImage pixels(kAvatarSide, kAvatarSide, QImage::Format_RGB32);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, kAvatarSide, kAvatarSide);
    shade.setColorAt(0, QColor::fromHsv(number * 37 % 360, 120, 235));
    shade.setColorAt(1, QColor::fromHsv(number * 53 % 360, 200, 90));
    painter.fillRect(pixels.rect(), shade);
    for (int shape = 0; shape < 12; ++shape) {
        const int seed = number * 131 + shape * 71;
        painter.setBrush(QColor::fromHsv(seed % 360, 150, 60 + seed % 180, 160));
        painter.setPen(QPen(Qt::white, 3));
        painter.drawEllipse(QPointF(seed * 7 % kAvatarSide, seed * 13 % kAvatarSide),
                            30 + seed % 90, 25 + seed % 70);
    }
    QFont font = painter.font();
    font.setPixelSize(120);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixels.rect(), Qt::AlignCenter, QString::number(number));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(60);
    writer.write(pixels);
    return bytes;
}

// Puts a photo in place of each seeded avatar picture that the wall will show; returns the
// mean size in bytes, or 0 when one cannot be written.
size_t writeAvatars(const std::string& stateFolder, int generated) {
    size_t total = 0;
    int written = 0;
    for (int n = 0; n < generated; ++n) {
        if (!foundWithAvatar(n))
            continue;
        const QString phone = QString::number(kFirstGenerated + n);
        // Where the service keeps the photo the seeded vCard's AVT names.
        QFile file(QString::fromStdString(stateFolder) +
                   QStringLiteral("/photos/%1/seed%1.jpg").arg(phone));
        const QByteArray bytes = avatarJpeg(n);
        if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return 0;
        total += size_t(bytes.size());
        ++written;
    }
    return written > 0 ? total / size_t(written) : 0;
}

long statusKiB(const char* name) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').first().toLong();
    return -1;
}

size_t heapKiB() {
    const struct mallinfo2 heap = mallinfo2();
    return (heap.uordblks + heap.hblkhd) / 1024;
}

// The events the main thread handles, timed one by one (the outermost delivery of each, so
// that events sent from inside another count once) and added up per turn of the event loop:
// the work between two sleeps, which delays whatever frame is due.
class TimedApplication : public QApplication {
  public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        if (!on_ || depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = benchclock::threadCpuMilliseconds();
        const bool handled = QApplication::notify(receiver, event);
        turnCpu_ += benchclock::threadCpuMilliseconds() - cpuBefore;
        turnWall_ += double(clock.nsecsElapsed()) / 1e6;
        --depth_;
        return handled;
    }
    // Starts or stops timing; the turn under way is recorded when it stops.
    void setOn(bool on) {
        if (on && !connected_) {
            connected_ = true;
            connect(QCoreApplication::eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
                    this, [this] { closeTurn(); });
        }
        if (!on)
            closeTurn();
        on_ = on;
    }
    std::vector<double> wall;
    std::vector<double> cpu;

  private:
    void closeTurn() {
        if (turnWall_ > 0) {
            wall.push_back(turnWall_);
            cpu.push_back(turnCpu_);
        }
        turnWall_ = 0;
        turnCpu_ = 0;
    }
    bool on_ = false;
    bool connected_ = false;
    int depth_ = 0;
    double turnWall_ = 0;
    double turnCpu_ = 0;
};

struct Page {
    int people = 0;
    long rssKiB = 0;
    size_t heapKiB = 0;
};

// Mean, 99th percentile and worst of `times` against the frame goal.
void printTimes(const char* what, const char* counted, std::vector<double> times) {
    if (times.empty())
        return;
    const benchclock::TimesSummary summary = benchclock::summarize(std::move(times));
    std::printf("  %-40s %6d %-6s mean %6.3f ms  p99 %6.3f ms  worst %7.3f ms %s\n", what,
                summary.count, counted, summary.mean, summary.p99, summary.worst,
                summary.worst < kGoalMs ? "(under 8 ms)" : "(OVER 8 ms)");
}

// Least-squares slope of `values` over the pages from `first` on.
double slopePerPage(const std::vector<Page>& pages, size_t first, bool heap) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = first; i < pages.size(); ++i) {
        const double y = heap ? double(pages[i].heapKiB) : double(pages[i].rssKiB);
        n += 1;
        sx += double(i);
        sy += y;
        sxx += double(i) * double(i);
        sxy += double(i) * y;
    }
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    uikit::Font::useProgramFonts();
    TimedApplication turns(argc, argv);
    uikit::Animation::setInstant(true);
    const int found = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1000;
    const int generated = generatedFor(found);
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword) ||
        service.admin({"--seed-people", std::to_string(generated)}) != 0) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    const size_t avatarBytes = writeAvatars(service.stateFolder(), generated);
    if (avatarBytes == 0) {
        std::fprintf(stderr, "cannot write the avatars in %s\n", service.stateFolder().c_str());
        return 1;
    }
    LoggedInHub window(QString::fromStdString(service.address()),
                       QString::fromStdString(service.certificatePath()), kPhone, kPassword);
    // Only people with an avatar, from anywhere.
    QueryConditions({{"Avatar", 1}}).save(foundation::UserDefaults::standardUserDefaults(), kPhone);
    if (!window.launchAndWaitOnline()) {
        std::fprintf(stderr, "the window did not log in:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub::runFor(1000);

    MirevalAppDelegate& hub = window.hub();
    if (argc > 2)
        dynamic_cast<CXmppClient&>(*ixmppClient)
            .SetReceiveBudget(std::chrono::microseconds(std::max(0, std::atoi(argv[2]))));
    hub.tabBarController()->setSelectedIndex(kMoreTab);
    auto* more = qobject_cast<uikit::NavigationController*>(
        hub.tabBarController()->selectedViewController());
    PhotoWellViewController* wall = more ? hub.navigator().openPeopleWall(more) : nullptr;
    auto settled = [&] {
        return !wall->reloading() && wall->pendingMerges() == 0 &&
               wall->userInfos().size() == wall->alreadyCheckTotal();
    };
    if (wall == nullptr ||
        !LoggedInHub::runUntil([&] { return !wall->userInfos().isEmpty() && settled(); },
                               kPageTimeoutMs, 10)) {
        std::fprintf(stderr, "the wall showed nobody:\n%s\n", service.log().c_str());
        return 1;
    }
    LoggedInHub::runUntil([&] { return wall->queryTotal() == 0; }, kPageTimeoutMs, 10);
    std::printf(
        "people wall: %d found of %d generated, avatars %dx%d JPEG of %zu bytes on "
        "average; %.0f pt a frame, %.0f frames a second; the core reads for up to %lld us "
        "a tick\n",
        wall->total(), generated, kAvatarSide, kAvatarSide, avatarBytes, kStep, 1000 / kFrameMs,
        static_cast<long long>(dynamic_cast<CXmppClient&>(*ixmppClient).ReceiveBudget().count()));

    uikit::Window& shown = *hub.window();
    uikit::TableView* table = wall->tableView();
    std::vector<double> frameWall;
    std::vector<double> frameCpu;
    std::vector<Page> pages;
    QElapsedTimer clock;
    clock.start();
    double nextFrame = 0;
    // Runs the event loop until the next frame is due, then draws the frame at `offset`.
    auto frameAt = [&](double offset) {
        nextFrame += kFrameMs;
        const double wait = nextFrame - double(clock.nsecsElapsed()) / 1e6;
        turns.setOn(true);
        if (wait > 0)
            LoggedInHub::runFor(int(wait));
        else
            QCoreApplication::processEvents();
        turns.setOn(false);
        const double cpuBefore = benchclock::threadCpuMilliseconds();
        frameWall.push_back(benchclock::millisecondsOf([&] {
            table->setContentOffset(QPointF(0, offset));
            shown.repaint();
        }));
        frameCpu.push_back(benchclock::threadCpuMilliseconds() - cpuBefore);
    };
    // Runs the event loop with the wall at rest until `done` holds.
    auto restUntil = [&](const std::function<bool()>& done) {
        turns.setOn(true);
        const bool held = LoggedInHub::runUntil(done, kPageTimeoutMs, 5);
        turns.setOn(false);
        nextFrame = double(clock.nsecsElapsed()) / 1e6;
        return held;
    };
    auto sample = [&] {
        Page page;
        page.people = int(wall->userInfos().size());
        page.rssKiB = statusKiB("VmRSS:");
        page.heapKiB = heapKiB();
        pages.push_back(page);
    };
    sample();
    const int total = wall->total();
    while (wall->alreadyCheckTotal() < total) {
        const int before = wall->alreadyCheckTotal();
        // A screen height at a time down to the bottom, where the next page is asked for.
        while (wall->alreadyCheckTotal() == before) {
            const double from = table->contentOffset().y();
            const double to =
                std::min(from + table->frame().height(), table->maximumContentOffset().y());
            for (double y = from + kStep; y < to; y += kStep)
                frameAt(y);
            frameAt(to);
            // The flick comes to rest: the profiles of the tiles on screen are asked for.
            wall->scrollViewDidEndDecelerating(*table);
            if (!restUntil([&] { return wall->queryTotal() == 0; })) {
                std::fprintf(stderr, "lookups never answered\n");
                return 1;
            }
            if (to >= table->maximumContentOffset().y() &&
                !restUntil([&] { return wall->alreadyCheckTotal() > before && settled(); })) {
                std::fprintf(stderr, "the page after %d never came\n", before);
                return 1;
            }
        }
        sample();
    }
    // The last page's tiles at rest.
    wall->scrollViewDidEndDecelerating(*table);
    restUntil([&] { return wall->queryTotal() == 0; });

    std::printf("%d people in %d pages, %.1f s\n", int(wall->userInfos().size()), int(pages.size()),
                double(clock.elapsed()) / 1000);
    printTimes("frame (scroll step, window drawn), wall", "frames", frameWall);
    printTimes("frame, thread CPU", "frames", frameCpu);
    printTimes("event-loop turn (tick, answers), wall", "turns", turns.wall);
    printTimes("event-loop turn, thread CPU", "turns", turns.cpu);

    std::printf("  memory after each page (people: resident MiB / heap MiB):\n   ");
    for (size_t i = 0; i < pages.size(); ++i)
        std::printf(" %d:%.1f/%.1f%s", pages[i].people, double(pages[i].rssKiB) / 1024,
                    double(pages[i].heapKiB) / 1024, i % 6 == 5 ? "\n   " : "");
    std::printf("\n");
    // The first pages fill the reuse pool, fonts and caches; growth is judged from the fourth.
    const size_t from = std::min<size_t>(3, pages.size() - 1);
    const double rssSlope = slopePerPage(pages, from, false);
    const double heapSlope = slopePerPage(pages, from, true);
    // What stays with each page: its 30 records in the list and their stored profiles. Decoded
    // avatars, cells and pages' merges must not add to it.
    constexpr double kGoalKiBPerPage = 64;
    std::printf("  %-44s %+8.1f KiB a page, resident %+8.1f KiB a page %s\n",
                "heap growth (least squares, page 4 on)", heapSlope, rssSlope,
                heapSlope < kGoalKiBPerPage ? "(flat: under 64 KiB a page, 2 KiB a person)"
                                            : "(GROWS: goal under 64 KiB a page)");
    std::printf("  %-44s %8.1f MiB -> %8.1f MiB (%+.1f MiB), heap %+.1f MiB\n",
                "resident, page 4 to the last", double(pages[from].rssKiB) / 1024,
                double(pages.back().rssKiB) / 1024,
                double(pages.back().rssKiB - pages[from].rssKiB) / 1024,
                (double(pages.back().heapKiB) - double(pages[from].heapKiB)) / 1024);
    std::printf("  load average: %s\n", qPrintable(QString::fromLatin1([] {
                    QFile load("/proc/loadavg");
                    return load.open(QIODevice::ReadOnly) ? load.readLine().trimmed()
                                                          : QByteArray();
                }())));
    more->popToRootViewControllerAnimated(false);
    LoggedInHub::runFor(500);
    window.quit();
    return 0;
}
