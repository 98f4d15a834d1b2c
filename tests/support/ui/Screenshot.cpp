#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace mireval::test {
namespace {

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
    if (isFlat(picture, picture.rect())) {
        return testing::AssertionFailure() << "screenshot " << name.toStdString() << " is blank";
    }
    const double scale = grabbed.devicePixelRatio();
    for (const QWidget* element : elements) {
        if (element == nullptr) {
            return testing::AssertionFailure() << name.toStdString() << ": an element is missing";
        }
        const std::string what = name.toStdString() + ": " + describe(element).toStdString();
        if (!element->isVisibleTo(widget) || element->size().isEmpty()) {
            return testing::AssertionFailure() << what << " is not shown";
        }
        const QRect frame(element == widget ? QPoint() : element->mapTo(widget, QPoint()),
                          element->size());
        if (!widget->rect().contains(frame)) {
            return testing::AssertionFailure()
                   << what << " at (" << frame.x() << ", " << frame.y() << ") " << frame.width()
                   << " x " << frame.height() << " is not inside the " << widget->width() << " x "
                   << widget->height() << " window";
        }
        const QRect pixels =
            QRectF(QPointF(frame.topLeft()) * scale, QSizeF(frame.size()) * scale).toAlignedRect();
        if (isFlat(picture, pixels)) {
            return testing::AssertionFailure() << what << " draws nothing";
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace mireval::test
