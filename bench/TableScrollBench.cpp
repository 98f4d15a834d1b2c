// Times the frames of scrolling a table of 10,000 rows offscreen: each frame moves the content
// offset and repaints the table synchronously (the rows' cells come from the reuse pool).
// Three runs: a slow drag (4 points a frame), a fast flick (150 points a frame) and jumps to
// random rows; beside them, a table of ten rows moved back and forth. The goal is every frame
// under 8 ms, and the long table as smooth as the short one.
// Run by hand: table_scroll_bench [frames per run].
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

using uikit::IndexPath;
using uikit::TableView;
using uikit::TableViewCell;

constexpr int kRows = 10000;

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
};

Figures timeFrames(TableView& table, int frames, const std::function<void(int)>& moveTo) {
    std::vector<double> times;
    times.reserve(size_t(frames));
    QElapsedTimer clock;
    for (int frame = 0; frame < frames; ++frame) {
        clock.start();
        moveTo(frame);
        table.repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    Figures figures;
    for (double time : times) {
        figures.mean += time / double(times.size());
    }
    figures.p99 = times[size_t(double(times.size() - 1) * 0.99)];
    figures.worst = times.back();
    return figures;
}

// The offset after `travelled` points of going down `range` points and back up, repeatedly.
double backAndForth(double travelled, double range) {
    double lap = std::fmod(travelled, 2 * range);
    return lap > range ? 2 * range - lap : lap;
}

void report(const char* name, const Figures& figures) {
    std::printf("%-28s mean %6.3f ms   p99 %6.3f ms   worst %6.3f ms   %s\n", name, figures.mean,
                figures.p99, figures.worst, figures.worst < 8.0 ? "(under 8 ms)" : "(OVER 8 ms)");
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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
    return 0;
}
