#include "platform/uikit/ImageView.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace uikit {

ImageView::ImageView(const QRectF& frame, View* superview) : View(frame, superview) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Image& image, View* superview)
    : ImageView(QRectF(QPointF(0, 0), image.size()), superview) {
    image_ = image;
}

void ImageView::setImage(const Image& image) {
    image_ = image;
    resampled_ = {};
    resampledFrom_ = {};
    update();
}

void ImageView::setHighlightedImage(const Image& image) {
    highlightedImage_ = image;
    update();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    update();
}

void ImageView::setAnimationImages(const QList<Image>& images) {
    animationImages_ = images;
    if (animationImages_.isEmpty()) {
        stopAnimating();
    }
}

void ImageView::setAnimationDuration(double seconds) {
    animationDuration_ = std::max(0.0, seconds);
}

void ImageView::setAnimationRepeatCount(int count) {
    repeatCount_ = std::max(0, count);
}

void ImageView::startAnimating() {
    if (animationImages_.isEmpty()) {
        return;
    }
    if (timer_ == nullptr) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &ImageView::showNextFrame);
    }
    double cycle = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    int interval = static_cast<int>(std::lround(cycle * 1000 / animationImages_.size()));
    timer_->start(std::max(1, interval));
    animating_ = true;
    frameIndex_ = 0;
    cyclesPlayed_ = 0;
    update();
}

void ImageView::stopAnimating() {
    if (timer_ != nullptr) {
        timer_->stop();
    }
    if (animating_) {
        animating_ = false;
        update();
    }
}

bool ImageView::isAnimating() const {
    return animating_;
}

QSizeF ImageView::sizeThatFits(const QSizeF&) const {
    return shownImage().isNull() ? frame().size() : shownImage().size();
}

QRectF ImageView::imageRect(const QSizeF& image, const QRectF& bounds, ContentMode mode) {
    if (image.isEmpty()) {
        return bounds;
    }
    QSizeF size = image;
    if (mode == ContentMode::ScaleToFill || mode == ContentMode::Redraw) {
        return bounds;
    }
    if (mode == ContentMode::ScaleAspectFit || mode == ContentMode::ScaleAspectFill) {
        double across = bounds.width() / image.width();
        double down = bounds.height() / image.height();
        double scale =
            mode == ContentMode::ScaleAspectFit ? std::min(across, down) : std::max(across, down);
        size = image * scale;
    }
    double left = bounds.x();
    double right = bounds.right() - size.width();
    double middleX = bounds.x() + (bounds.width() - size.width()) / 2;
    double top = bounds.y();
    double bottom = bounds.bottom() - size.height();
    double middleY = bounds.y() + (bounds.height() - size.height()) / 2;
    QPointF origin(middleX, middleY);
    switch (mode) {
        case ContentMode::Top:
            origin = {middleX, top};
            break;
        case ContentMode::Bottom:
            origin = {middleX, bottom};
            break;
        case ContentMode::Left:
            origin = {left, middleY};
            break;
        case ContentMode::Right:
            origin = {right, middleY};
            break;
        case ContentMode::TopLeft:
            origin = {left, top};
            break;
        case ContentMode::TopRight:
            origin = {right, top};
            break;
        case ContentMode::BottomLeft:
            origin = {left, bottom};
            break;
        case ContentMode::BottomRight:
            origin = {right, bottom};
            break;
        default:
            break;
    }
    return QRectF(origin, size);
}

void ImageView::drawRect(QPainter& painter, const QRectF&) {
    const Image& image = shownImage();
    if (image.isNull()) {
        return;
    }
    painter.save();
    if (contentMode_ != ContentMode::ScaleToFill && contentMode_ != ContentMode::Redraw) {
        painter.setClipRect(bounds(), Qt::IntersectClip);  // aspect fill and corners cut
    }
    const QRectF place = imageRect(image.size(), bounds(), contentMode_);
    if (!drawKeptResample(painter, image, place)) {
        image.drawInRect(painter, place);
    }
    painter.restore();
}

bool ImageView::drawKeptResample(QPainter& painter, const Image& image, const QRectF& place) {
    // Larger than a full screen's bubble or picture: drawn directly rather than kept.
    constexpr qint64 kMostKeptPixels = 2048 * 2048;
    const QTransform& toDevice = painter.transform();
    if (toDevice.type() > QTransform::TxTranslate || painter.opacity() != 1.0) {
        return false;
    }
    const QRectF onDevice = place.translated(toDevice.dx(), toDevice.dy());
    const QRect pixels = onDevice.toRect();
    if (pixels.isEmpty() || QRectF(pixels) != onDevice ||
        qint64(pixels.width()) * pixels.height() > kMostKeptPixels) {
        return false;
    }
    const QImage& source = image.qImage();
    if (!image.isStretchable() && image.scale() == 1 && source.size() == pixels.size()) {
        return false;  // already a plain copy
    }
    const bool kept = !resampled_.isNull() && resampled_.qImage().size() == pixels.size() &&
                      resampledFrom_.qImage().cacheKey() == source.cacheKey() &&
                      resampledFrom_.scale() == image.scale() &&
                      resampledFrom_.leftCapWidth() == image.leftCapWidth() &&
                      resampledFrom_.topCapHeight() == image.topCapHeight();
    if (!kept) {
        QImage drawn(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter into(&drawn);
        image.drawInRect(into, QRectF(QPointF(0, 0), QSizeF(pixels.size())));
        into.end();
        resampled_ = Image(drawn);
        resampledFrom_ = image;
    }
    resampled_.drawInRect(painter, place);
    return true;
}

void ImageView::showNextFrame() {
    if (!animating_ || animationImages_.isEmpty()) {
        stopAnimating();
        return;
    }
    if (frameIndex_ + 1 < animationImages_.size()) {
        ++frameIndex_;
    } else {
        ++cyclesPlayed_;
        if (repeatCount_ > 0 && cyclesPlayed_ >= repeatCount_) {
            stopAnimating();
            return;
        }
        frameIndex_ = 0;
    }
    update();
}

const Image& ImageView::shownImage() const {
    if (animating_ && frameIndex_ < animationImages_.size()) {
        return animationImages_.at(frameIndex_);
    }
    if (highlighted_ && !highlightedImage_.isNull()) {
        return highlightedImage_;
    }
    return image_;
}

}  // namespace uikit
