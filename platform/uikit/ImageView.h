#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <QList>

class QTimer;

namespace uikit {

// How an image view fits its image into its bounds.
enum class ContentMode {
    ScaleToFill = 0,  // stretched to the bounds (nine slices for a stretchable image)
    ScaleAspectFit,   // as large as fits, whole, centred
    ScaleAspectFill,  // as small as covers the bounds, centred, cut at the edges
    Redraw,           // drawn as ScaleToFill
    Center,           // at its own size, centred
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A view that shows an image (or its highlighted image while highlighted), or plays a list of
// images as a frame animation. By default it takes no touches.
class ImageView : public View {
    Q_OBJECT

  public:
    explicit ImageView(const QRectF& frame = {}, View* superview = nullptr);
    // A view of the image's size at (0, 0) showing it.
    explicit ImageView(const Image& image, View* superview = nullptr);

    Image image() const { return image_; }
    void setImage(const Image& image);
    Image highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const Image& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // The frames of the animation, each shown for duration / count seconds.
    QList<Image> animationImages() const { return animationImages_; }
    void setAnimationImages(const QList<Image>& images);
    // The length of one cycle in seconds; 0 means 1/30 s per frame.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds);
    // How many cycles play; 0 repeats until stopped.
    int animationRepeatCount() const { return repeatCount_; }
    void setAnimationRepeatCount(int count);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // The frame shown while animating (-1 when not animating).
    int animationFrame() const { return animating_ ? frameIndex_ : -1; }

    // The image's size.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    // Where `image` is drawn inside `bounds` by `mode`.
    static QRectF imageRect(const QSizeF& image, const QRectF& bounds, ContentMode mode);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    void showNextFrame();
    // Draws `image` into `place` from a copy resampled once to its device pixels and kept until
    // the image or the size changes, so that frame after frame the pixels are copied rather
    // than resampled (a large resampled draw is spread over Qt's thread pool and the frame
    // waits on it). The same pixels as drawing `image` directly. False, drawing nothing, where
    // the draw would not be a plain copy (not on whole pixels, scaled or rotated, translucent)
    // or would be too large to keep.
    bool drawKeptResample(QPainter& painter, const Image& image, const QRectF& place);
    const Image& shownImage() const;

    Image image_;
    Image highlightedImage_;
    Image resampled_;
    Image resampledFrom_;
    bool highlighted_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    QList<Image> animationImages_;
    double animationDuration_ = 0;
    int repeatCount_ = 0;
    QTimer* timer_ = nullptr;
    bool animating_ = false;
    int frameIndex_ = 0;
    int cyclesPlayed_ = 0;
};

}  // namespace uikit
