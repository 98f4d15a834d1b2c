// Times the frames of scrolling an album of 100 photos in the own profile's header: the
// one-row photo grid, each frame moving its content offset and repainting the header
// synchronously (cells entering the screen read their 156 x 156 JPEG thumbnails from files).
// Beside it, the reference: a plain QScrollArea holding the same 100 pictures, already decoded,
// in one row, scrolled the same way. Two runs each: a drag (12 points a frame) and a flick (150
// points a frame), back and forth over the whole row. The goal is every frame under 8 ms, in
// wall time and in the thread's own CPU time (which a loaded machine's preemption does not
// inflate).
// Run by hand: album_grid_bench [frames per run].
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kPhotos = 100;
constexpr int kThumbnailSide = 156;

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Frames {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Runs `frames` frames, each moving to the offset of its frame and repainting `widget`.
Frames timeFrames(QWidget& widget, int frames, const std::function<void(int)>& moveTo) {
    Frames times;
    QElapsedTimer clock;
    for (int frame = 0; frame < frames; ++frame) {
        const double cpuBefore = threadCpuMilliseconds();
        clock.start();
        moveTo(frame);
        widget.repaint();
        times.wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        times.cpu.push_back(threadCpuMilliseconds() - cpuBefore);
    }
    return times;
}

void printFrames(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double mean = 0;
    for (double time : times)
        mean += time / double(times.size());
    std::printf("  %-44s mean %6.3f ms  p99 %6.3f ms  worst %6.3f ms  %s\n", what, mean,
                times[size_t(double(times.size() - 1) * 0.99)], times.back(),
                times.back() < 8.0 ? "(under 8 ms)" : "(OVER 8 ms)");
}

void report(const char* run, const Frames& frames) {
    printFrames((std::string(run) + ", wall").c_str(), frames.wall);
    printFrames((std::string(run) + ", thread CPU").c_str(), frames.cpu);
}

// The offset after `travelled` points of going `range` points along and back, repeatedly.
double backAndForth(double travelled, double range) {
    const double lap = std::fmod(travelled, 2 * range);
    return lap > range ? 2 * range - lap : lap;
}

void waitExposed(QWidget& widget) {
    QElapsedTimer waited;
    waited.start();
    while ((widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A thumbnail as the profile screen writes it: a square JPEG of quality 0.6, here a colour of
// its own with its number and a gradient, so the encoder has something to do.
QString writeThumbnail(const QDir& folder, int number) {
    QImage pixels(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
    QPainter painter(&pixels);
    QLinearGradient shade(0, 0, kThumbnailSide, kThumbnailSide);
    shade.setColorAt(0, QColor::fromHsv(number * 37 % 360, 140, 240));
    shade.setColorAt(1, QColor::fromHsv(number * 37 % 360, 200, 120));
    painter.fillRect(pixels.rect(), shade);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixels.rect(), Qt::AlignCenter, QString::number(number));
    painter.end();
    const QString path = folder.filePath(QStringLiteral("%1.jpg").arg(number));
    pixels.save(path, "JPEG", 60);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_RESOURCE_DIR);
    QTemporaryDir folder;

    auto album = std::make_shared<UserPhotoAlbum>();
    for (int number = 0; number <= kPhotos; ++number) {
        auto photo = std::make_shared<UserPhotoInfo>();
        photo->photoHash = QStringLiteral("hash%1").arg(number);
        photo->photoPath = writeThumbnail(QDir(folder.path()), number);
        album->push_back(photo);
    }

    // The own profile's header with the avatar and 100 photos in its grid.
    UserInfoView header(QRectF(0, 0, 320, 182));
    header.setBackgroundColor(Qt::gray);
    header.setAvatarInfo(album->front());
    header.setUserPhotosInfo(album);
    header.show();
    waitExposed(header);
    GridView* grid = header.userPhotosView();
    const double gridEnd = grid->maximumContentOffset().x();
    // Once along the row, untimed, so that fonts and the reuse pool are warm.
    for (double x = 0; x <= gridEnd; x += 40) {
        grid->setContentOffset(QPointF(x, 0));
        header.repaint();
    }
    std::printf("album grid of %d photos, %.0f points of row, %d frames per run\n",
                grid->numberOfItems(), gridEnd, frames);
    report("grid, drag 12 pt/frame", timeFrames(header, frames, [&](int frame) {
               grid->setContentOffset(QPointF(backAndForth(frame * 12.0, gridEnd), 0));
           }));
    report("grid, flick 150 pt/frame", timeFrames(header, frames, [&](int frame) {
               grid->setContentOffset(QPointF(backAndForth(frame * 150.0, gridEnd), 0));
           }));
    header.hide();

    // The reference: every picture decoded once and kept in a label of a plain scroll area.
    QScrollArea area;
    area.setFixedSize(320, 80);
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 0, 2);
    layout->setSpacing(2);
    for (int number = 1; number <= kPhotos; ++number) {
        auto* label = new QLabel;
        label->setFixedSize(76, 76);
        label->setScaledContents(true);
        label->setPixmap(QPixmap::fromImage(QImage(album->at(size_t(number))->photoPath)));
        layout->addWidget(label);
    }
    area.setWidget(row);
    area.show();
    waitExposed(area);
    QScrollBar* bar = area.horizontalScrollBar();
    const double areaEnd = bar->maximum();
    for (int x = 0; x <= bar->maximum(); x += 40) {
        bar->setValue(x);
        area.repaint();
    }
    std::printf("reference scroll area of %d pictures, %.0f points of row\n", kPhotos, areaEnd);
    report("scroll area, drag 12 pt/frame", timeFrames(area, frames, [&](int frame) {
               bar->setValue(int(backAndForth(frame * 12.0, areaEnd)));
           }));
    report("scroll area, flick 150 pt/frame", timeFrames(area, frames, [&](int frame) {
               bar->setValue(int(backAndForth(frame * 150.0, areaEnd)));
           }));
    return 0;
}
