/*
 * Shows one image in a view: an animation frame while animating, else the highlighted image when
 * highlighted, else the image, placed in the bounds by imageRect according to the content mode.
 * When the painter only translates at full opacity and the place lands on whole device pixels,
 * drawKeptResample draws the image once into a scale-1 image of that pixel size and keeps it in
 * resampled_, so later paints copy pixels instead of resampling. Small resamples made on the main
 * thread also go through SharedResamples, a single store of the last eight, so views showing the
 * same image at the same size share one resample. Animation steps frameIndex_ on a QTimer and
 * counts cycles against the repeat count.
 */
#include "platform/uikit/ImageView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace uikit {

namespace {

// Resamples the views of the main thread share: the rows of a list draw the same ground or
// frame at the same size, and a first screenful then resamples it once rather than in every
// row. The last few are kept, none above a screen-wide row's size.
class SharedResamples {
  public:
    static SharedResamples& onMainThread() {
        static SharedResamples resamples;
        return resamples;
    }

    // At most 640 * 160 = 102,400 pixels, about 400 KB at 4 bytes each. Only the main thread uses
    // the single store, whose entries have no lock.
    static bool keeps(const QSize& size) {
        return qint64(size.width()) * size.height() <= kLargestPixels &&
               QCoreApplication::instance() != nullptr &&
               QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // A linear search over at most eight entries, matching the source and the pixel size.
    Image find(const Image& from, const QSize& size) const {
        const Source source = sourceOf(from);
        for (const Entry& entry : entries_) {
            if (entry.source == source && entry.resampled.qImage().size() == size) {
                return entry.resampled;
            }
        }
        return {};
    }

    // Keeps what `from` names (not its pixels, which a large photo would keep in memory).
    void keep(const Image& from, const Image& resampled) {
        // Newest entries are at the front and the oldest is dropped when full; a hit is not moved
        // forward.
        if (entries_.size() == kKept) {
            entries_.pop_back();
        }
        entries_.push_front({sourceOf(from), resampled});
    }

  private:
    static constexpr size_t kKept = 8;
    static constexpr qint64 kLargestPixels = 640 * 160;  // 400 KB

    // A QImage's cache key is never given to other pixels.
    struct Source {
        qint64 pixels;
        double scale;
        int leftCap;
        int topCap;
        bool operator==(const Source&) const = default;
    };
    struct Entry {
        Source source;
        Image resampled;
    };

    static Source sourceOf(const Image& image) {
        return {image.qImage().cacheKey(), image.scale(), image.leftCapWidth(),
                image.topCapHeight()};
    }

    std::deque<Entry> entries_;
};

// `image` drawn to fill `pixels` whole, from the shared resamples when they have it.
Image resampled(const Image& image, const QSize& pixels) {
    // For example, 1000 x 200 pixels (200,000) is too large to share, so it is drawn for the
    // calling view alone.
    const bool shared = SharedResamples::keeps(pixels);
    if (shared) {
        if (Image found = SharedResamples::onMainThread().find(image, pixels); !found.isNull()) {
            return found;
        }
    }
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's contents are undefined, and drawInRect blends onto them.
    drawn.fill(Qt::transparent);
    QPainter into(&drawn);
    image.drawInRect(into, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Painting is finished before the pixels are wrapped in an Image.
    into.end();
    // Scale 1, so its size in points equals its size in pixels and it draws 1:1 on the device.
    Image made(drawn);
    if (shared) {
        SharedResamples::onMainThread().keep(image, made);
    }
    return made;
}

}  // namespace

ImageView::ImageView(const QRectF& frame, View* superview) : View(frame, superview) {
    // An image view takes no touches unless this is turned back on.
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Image& image, View* superview)
    : ImageView(QRectF(QPointF(0, 0), image.size()), superview) {
    image_ = image;
}

void ImageView::setImage(const Image& image) {
    image_ = image;
    // The kept resample of the old image is dropped, so it holds no memory.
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
    // Emptying the list stops a running animation; new frames alone do not restart the timer.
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
    // With no duration, frames run at 30 a second: 12 frames give a 0.4 s cycle, 400 / 12 rounds
    // to 33 ms a frame; 3 frames in 1 s give 333 ms. The interval is at least 1 ms.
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
    // The timer is stopped but kept for the next start; a repaint happens only when the state
    // changes.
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
    // An empty image fills the bounds, which also keeps the divisions below from dividing by zero.
    if (image.isEmpty()) {
        return bounds;
    }
    QSizeF size = image;
    if (mode == ContentMode::ScaleToFill || mode == ContentMode::Redraw) {
        return bounds;
    }
    if (mode == ContentMode::ScaleAspectFit || mode == ContentMode::ScaleAspectFill) {
        // For example, a 100 x 50 image in 200 x 200 bounds gives across 2 and down 4: fit uses 2
        // (200 x 100 at y 50); fill uses 4 (400 x 200 at x -100).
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
    // Center and the two aspect modes stay centred; only edge and corner modes move the origin.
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
    // Fill and edge or corner placement can reach past the bounds.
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
    // A scale, rotation or fading would break the 1:1 match of resample pixels to device pixels.
    if (toDevice.type() > QTransform::TxTranslate || painter.opacity() != 1.0) {
        return false;
    }
    const QRectF onDevice = place.translated(toDevice.dx(), toDevice.dy());
    const QRect pixels = onDevice.toRect();
    // toRect rounds, so equality holds only on whole device pixels: (10, 20, 50, 30) qualifies,
    // (10.5, 20, 50, 30) does not. 2048 * 2048 is 4,194,304 pixels, about 16 MB.
    if (pixels.isEmpty() || QRectF(pixels) != onDevice ||
        qint64(pixels.width()) * pixels.height() > kMostKeptPixels) {
        return false;
    }
    const QImage& source = image.qImage();
    // An unstretched scale-1 image already at that size would only be copied onto itself.
    if (!image.isStretchable() && image.scale() == 1 && source.size() == pixels.size()) {
        return false;  // already a plain copy
    }
    // The kept resample is reused only for the same pixel size and the same source identity: cache
    // key, scale and caps.
    const bool kept = !resampled_.isNull() && resampled_.qImage().size() == pixels.size() &&
                      resampledFrom_.qImage().cacheKey() == source.cacheKey() &&
                      resampledFrom_.scale() == image.scale() &&
                      resampledFrom_.leftCapWidth() == image.leftCapWidth() &&
                      resampledFrom_.topCapHeight() == image.topCapHeight();
    if (!kept) {
        resampled_ = resampled(image, pixels.size());
        // Holding the source image keeps its pixels alive, so its cache key cannot pass to other
        // pixels.
        resampledFrom_ = image;
    }
    resampled_.drawInRect(painter, place);
    return true;
}

void ImageView::showNextFrame() {
    // A tick after the frames are emptied stops the animation.
    if (!animating_ || animationImages_.isEmpty()) {
        stopAnimating();
        return;
    }
    // The end of the frames counts a cycle; a repeat count of 0 repeats forever. With 3 frames and
    // a count of 2, the second pass's last frame is followed by a stop, and the still image shows
    // again.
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
    // An animation frame comes first, then the highlighted image when one is set, then the image.
    if (animating_ && frameIndex_ < animationImages_.size()) {
        return animationImages_.at(frameIndex_);
    }
    if (highlighted_ && !highlightedImage_.isNull()) {
        return highlightedImage_;
    }
    return image_;
}

}  // namespace uikit
