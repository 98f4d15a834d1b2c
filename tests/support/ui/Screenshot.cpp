/*
 * Test helpers that grab widgets with Qt, save pictures under the build folder's screenshots
 * directory, and turn pixel checks into gtest assertion results. screenshotShows and
 * screenShowsFullRepaint grab first, then test the picture with isFlat or differingPixels; a
 * failure message names the widget or region at fault. samePixels compares two given images the
 * same way. contrastRatio, meanColour and textContrast measure how readable a label's text is
 * against what lies behind it.
 */
#include "tests/support/ui/Screenshot.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace mireval::test {
namespace {

// mkpath(".") creates the screenshots folder and any parents. An empty result means either the
// folder or the file could not be written.
QString savePicture(const QImage& picture, const QString& name) {
    QDir folder(QStringLiteral(MIREVAL_BINARY_DIR "/screenshots"));
    if (!folder.mkpath(QStringLiteral("."))) {
        return {};
    }
    QString path = folder.filePath(name + QStringLiteral(".png"));
    return picture.save(path) ? path : QString();
}

// Whether every pixel of `area` (in the picture's pixels) has one colour.
bool isFlat(const QImage& picture, const QRect& area) {
    // Only the part of the area inside the picture is checked; an area wholly outside counts as
    // flat.
    const QRect inside = area.intersected(picture.rect());
    if (inside.isEmpty()) {
        return true;
    }
    const QRgb first = picture.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (picture.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// The class name, then the object name in quotes when there is one, for example QPushButton "ok".
QString describe(const QWidget* element) {
    const QString name = element->objectName();
    return QString::fromLatin1(element->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

}  // namespace

QString saveScreenshot(QWidget* widget, const QString& name) {
    return savePicture(widget->grab().toImage(), name);
}

testing::AssertionResult screenshotShows(QWidget* widget, const QString& name,
                                         const std::vector<const QWidget*>& elements) {
    const QPixmap grabbed = widget->grab();
    const QImage picture = grabbed.toImage();
    if (savePicture(picture, name).isEmpty()) {
        return testing::AssertionFailure() << "screenshot " << name.toStdString() << " not saved";
    }
    // A picture of one colour means nothing was drawn.
    if (isFlat(picture, picture.rect())) {
        return testing::AssertionFailure() << "screenshot " << name.toStdString() << " is blank";
    }
    // The grab is in device pixels while widget geometry is in logical ones; this ratio converts
    // between them.
    const double scale = grabbed.devicePixelRatio();
    for (const QWidget* element : elements) {
        if (element == nullptr) {
            return testing::AssertionFailure() << name.toStdString() << ": an element is missing";
        }
        const std::string what = name.toStdString() + ": " + describe(element).toStdString();
        if (!element->isVisibleTo(widget) || element->size().isEmpty()) {
            return testing::AssertionFailure() << what << " is not shown";
        }
        // mapTo gives the element's origin in the widget's coordinates; the widget itself sits at
        // its own origin.
        const QRect frame(element == widget ? QPoint() : element->mapTo(widget, QPoint()),
                          element->size());
        if (!widget->rect().contains(frame)) {
            return testing::AssertionFailure()
                   << what << " at (" << frame.x() << ", " << frame.y() << ") " << frame.width()
                   << " x " << frame.height() << " is not inside the " << widget->width() << " x "
                   << widget->height() << " window";
        }
        // At scale 2, a frame at (10, 20) of 30 x 10 covers pixels (20, 40) of 60 x 20.
        // toAlignedRect rounds fractional scales outward.
        const QRect pixels =
            QRectF(QPointF(frame.topLeft()) * scale, QSizeF(frame.size()) * scale).toAlignedRect();
        if (isFlat(picture, pixels)) {
            return testing::AssertionFailure() << what << " draws nothing";
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult screenShowsFullRepaint(QWidget* window, const QString& name) {
    // A few turns of the event loop: a change handled on a zero-time timer asks for its repaint,
    // which the next turn does.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->screen() == nullptr) {
        return testing::AssertionFailure() << name.toStdString() << ": the window is not shown";
    }
    // The offscreen screen hands back the window's flushed pixels.
    const QImage screen = handle->screen()
                              ->grabWindow(window->winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    // Both pictures are converted to one format so that their pixel values compare directly.
    const QImage repaint = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // differingPixels reads both pictures at the same coordinates, so their sizes must agree
    // first.
    if (screen.size() != repaint.size()) {
        return testing::AssertionFailure()
               << name.toStdString() << ": the screen holds " << screen.width() << "x"
               << screen.height() << " pixels, the repaint " << repaint.width() << "x"
               << repaint.height();
    }
    const PixelDifference difference = differingPixels(screen, repaint);
    if (difference.count == 0) {
        return testing::AssertionSuccess();
    }
    savePicture(screen, name + QStringLiteral("-screen"));
    savePicture(repaint, name + QStringLiteral("-repaint"));
    const QRect& area = difference.area;
    return testing::AssertionFailure()
           << name.toStdString() << ": " << difference.count
           << " pixels on screen differ from a repaint, within (" << area.x() << ", " << area.y()
           << ") " << area.width() << "x" << area.height();
}

// Scans every pixel of a and reads b at the same place, so b must be at least as large as a. Each
// differing pixel is united into area, which ends as the bounding box of all the differences.
PixelDifference differingPixels(const QImage& a, const QImage& b) {
    PixelDifference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++difference.count;
                difference.area |= QRect(x, y, 1, 1);
            }
        }
    }
    return difference;
}

testing::AssertionResult samePixels(const QImage& drawn, const QImage& expected) {
    // Equal images succeed at once; the pixel scan only runs to describe a failure.
    if (drawn == expected) {
        return testing::AssertionSuccess();
    }
    // A size or format mismatch is reported without a scan.
    if (drawn.size() != expected.size() || drawn.format() != expected.format()) {
        return testing::AssertionFailure() << "pictures of different sizes or formats";
    }
    const auto [count, where] = differingPixels(drawn, expected);
    return testing::AssertionFailure()
           << count << " pixels differ inside (" << where.x() << "," << where.y() << " "
           << where.width() << "x" << where.height() << ")";
}

// Each channel is linearised and weighted into a relative luminance. The ratio is the lighter over
// the darker, with 0.05 added to each: black and white give 1.05 / 0.05 = 21, and equal colours
// give 1.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An area wholly outside the picture leaves the sums at 0 and the divisor clamped to 1, which
// gives black.
QColor meanColour(const QImage& picture, const QRect& area) {
    const QRect inside = area.intersected(picture.rect());
    double red = 0;
    double green = 0;
    double blue = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            red += colour.redF();
            green += colour.greenF();
            blue += colour.blueF();
        }
    }
    const double pixels = std::max(1.0, double(inside.width()) * inside.height());
    return QColor::fromRgbF(red / pixels, green / pixels, blue / pixels);
}

double textContrast(QWidget* window, QWidget* label, const QColor& text) {
    // The label is hidden during the grab so that its own text does not count as background. Its
    // earlier hidden state is restored afterwards.
    const bool hidden = label->isHidden();
    label->hide();
    const QImage behind =
        window->grab(QRect(label->mapTo(window, QPoint(0, 0)), label->size())).toImage();
    label->setHidden(hidden);
    return contrastRatio(text, meanColour(behind, behind.rect()));
}

}  // namespace mireval::test
