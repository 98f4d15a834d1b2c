// Pages through 50 album photos of 4000 x 3000 in the photo browser: for each page, the time
// from the move to the page drawn (the new neighbour's picture read from its file and decoded
// to the page's size included), and the peak resident memory of the process (goals: under
// 150 ms a page, under 250 MB). Beside it, the reference: the same files decoded with a plain
// QImageReader at the same scaled size, one a page. Run by hand: photo_browser_bench [photos].
#include "Classes/Profile/KTPhotoView.h"
#include "Classes/Profile/PhotoDataSource.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "core/CXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// ru_maxrss is the process's peak resident size in kilobytes on Linux, so dividing by 1024 gives
// megabytes; a peak never falls, so a later reading is never below an earlier one.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs the work once and returns its elapsed time in milliseconds, converted from the timer's
// nanoseconds.
double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A camera-like picture: gradients and detail, so the JPEG is of a usual size.
QString writePhoto(const QDir& folder) {
    // The photo is drawn once and saved as photo.jpg at quality 90; main copies this file for
    // every album entry, so every page decodes the same bytes.
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(1, QColor(230, 180, 120));
    painter.fillRect(picture.rect(), sky);
    // Positions step by 97 and 53 modulo the picture's size, scattering 400 coloured blocks over
    // the gradient; for example i = 50 gives x = 4850 % 4000 = 850 and y = 2650.
    for (int i = 0; i < 400; ++i)
        painter.fillRect(QRect((i * 97) % 4000, (i * 53) % 3000, 60, 40),
                         QColor((i * 31) % 256, (i * 57) % 256, (i * 11) % 256));
    painter.end();
    const QString path = folder.filePath("photo.jpg");
    picture.save(path, "JPEG", 90);
    return path;
}

// Keeps every sample as well as the running worst and total, so that the median can be taken at
// the end.
struct Summary {
    double worst = 0, total = 0;
    std::vector<double> all;
    void add(double milliseconds) {
        worst = std::max(worst, milliseconds);
        total += milliseconds;
        all.push_back(milliseconds);
    }
    double median() {
        // The sort is in place; with 50 samples the median is element 25, the upper of the two
        // middle ones, and an empty summary gives 0.
        std::sort(all.begin(), all.end());
        return all.empty() ? 0 : all[all.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment, so a display is used
    // only when QT_QPA_PLATFORM asks for one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    uikit::Font::useProgramFonts();
    QApplication application(argc, argv);
    uikit::Animation::setInstant(true);
    // Fewer than 3 photos are raised to 3, and an argument atoi cannot read (0) gives 3 as well.
    const int photos = argc > 1 ? std::max(3, std::atoi(argv[1])) : 50;
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_RESOURCE_DIR);
    QTemporaryDir folder;
    const QString original = writePhoto(QDir(folder.path()));
    std::vector<UserPhotoInfoPtr> album;
    // Each photo gets its own copy of the file and its own hash, so every page reads and decodes a
    // separate file.
    for (int number = 0; number < photos; ++number) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("p%1.jpg").arg(number));
        QFile::copy(original, path);
        auto photo = std::make_shared<UserPhotoInfo>();
        photo->photoHash = QStringLiteral("hash%1").arg(number);
        photo->photoHDPath = path;
        album.push_back(photo);
    }
    // Read before the browser exists, for comparison in the report.
    const double startMegabytes = peakMegabytes();

    CXmppClient client;  // no session: every picture is here already
    auto source = std::make_shared<PhotoDataSource>();
    source->dataStyle = PhotoDataSource::AlbumPhotos;
    source->photoData = album;
    uikit::View host(QRectF(0, 0, 320, 480));
    auto* root = new uikit::ViewController();
    auto* navigation = new uikit::NavigationController(root);
    navigation->showInHost(&host);
    host.show();
    if (host.windowHandle())
        host.windowHandle()->requestActivate();
    QApplication::processEvents();
    PhotoScrollViewController* browser = nullptr;
    Summary shown;
    // The first sample includes building the browser at index 0, pushing it without animation and
    // drawing it.
    shown.add(millisecondsOf([&] {
        browser = new PhotoScrollViewController(client, source, 0);
        navigation->pushViewController(browser, false);
        host.repaint();
    }));
    for (int index = 1; index < photos; ++index) {
        shown.add(millisecondsOf([&] {
            // Each move is timed with the repaint and one event pass, so the deferred deletion of
            // the dropped page falls inside the page's time.
            browser->nextPhoto();
            host.repaint();
            QApplication::processEvents();  // the dropped page is deleted
        }));
    }
    const KTPhotoView* page = browser->photoView(browser->currentIndex());
    const QSize decoded = page ? page->imageView()->image().qImage().size() : QSize();
    // Read after every page has been shown, so it is the highest resident size the browser
    // reached.
    const double browserMegabytes = peakMegabytes();
    delete navigation;

    Summary reference;
    for (int index = 0; index < photos; ++index) {
        reference.add(millisecondsOf([&] {
            QImageReader reader(album[size_t(index)]->photoHDPath);
            // The reference decodes each file once at the page's decoded size, keeping the 4:3
            // aspect ratio of the 4000 x 3000 source.
            reader.setScaledSize(reader.size().scaled(decoded, Qt::KeepAspectRatio));
            const QImage picture = reader.read();
            if (picture.isNull())
                std::fprintf(stderr, "reference: %s unreadable\n", qPrintable(reader.fileName()));
        }));
    }

    std::printf("photo browser: %d photos of 4000 x 3000, decoded at %d x %d\n", photos,
                decoded.width(), decoded.height());
    std::printf("  page shown   median %.1f ms, worst %.1f ms, mean %.1f ms (goal: under 150)\n",
                shown.median(), shown.worst, shown.total / double(shown.all.size()));
    std::printf("  peak resident memory %.1f MB (%.1f MB before the browser; goal: under 250)\n",
                browserMegabytes, startMegabytes);
    std::printf("reference, QImageReader at the same scaled size, one decode a page:\n");
    std::printf("  decode       median %.1f ms, worst %.1f ms, mean %.1f ms\n", reference.median(),
                reference.worst, reference.total / double(reference.all.size()));
    // The exit code is 0 only when the worst page is under 150 ms and the peak under 250 MB; the
    // reference times do not affect it.
    return shown.worst < 150 && browserMegabytes < 250 ? 0 : 1;
}
