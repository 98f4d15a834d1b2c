/*
 * Checks the image view by reading pixels from grabs of a view tree. It covers frame animations
 * that cycle and then fall back to the still image, the rectangle each content mode gives, and the
 * highlighted image. It also covers rounded-corner clipping of the image and its subviews. Most
 * tests read single pixels at known points. The last test compares whole grabs with the image
 * painted straight onto white, so a resampled copy kept between paints must never change what is
 * drawn.
 */
#include <gtest/gtest.h>

#include "platform/uikit/ImageView.h"

#include "tests/support/ui/TestImages.h"

#include <QPainter>
#include <QTest>

#include <set>

namespace {

using mireval::test::filledImage;
using uikit::ContentMode;
using uikit::Image;
using uikit::ImageView;

TEST(ImageViewTest, AFrameAnimationShowsEveryFrameAndStopsAfterItsCycles) {
    uikit::View root(QRectF(0, 0, 100, 100));
    auto* view = new ImageView(QRectF(0, 0, 40, 40), &root);
    view->setImage(filledImage(QSize(40, 40), Qt::black));
    view->setAnimationImages({filledImage(QSize(40, 40), Qt::red),
                              filledImage(QSize(40, 40), Qt::green),
                              filledImage(QSize(40, 40), Qt::blue)});
    // Three frames over 0.06 seconds with two repeats. The wait below records the shown frame on
    // each poll until isAnimating turns false, with 5000 ms as the cap.
    view->setAnimationDuration(0.06);
    view->setAnimationRepeatCount(2);
    root.show();

    std::set<int> seen;
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen.insert(view->animationFrame());
            return !view->isAnimating();
        },
        5000));
    // All three frame indices must have been seen during the cycles.
    EXPECT_TRUE(seen.count(0) && seen.count(1) && seen.count(2));
    EXPECT_EQ(view->grab().toImage().pixelColor(20, 20), QColor(Qt::black));  // its still image
}

TEST(ImageViewTest, StopAnimatingShowsTheStillImageAgain) {
    // Built from an image, the view takes the image's size as its frame at the origin, as the next
    // line checks.
    ImageView view(filledImage(QSize(30, 20), Qt::black));
    EXPECT_EQ(view.frame(), QRectF(0, 0, 30, 20));
    view.setAnimationImages({filledImage(QSize(30, 20), Qt::red)});
    view.startAnimating();
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(Qt::black));
}

TEST(ImageViewTest, ContentModesPlaceTheImage) {
    QRectF bounds(0, 0, 100, 50);
    QSizeF image(20, 10);
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::ScaleToFill), bounds);
    // A 50x50 image in 100x50 bounds fits at scale min(100/50, 50/50) = 1, so it is 50 wide and
    // centred at x = (100 - 50) / 2 = 25.
    EXPECT_EQ(ImageView::imageRect(QSizeF(50, 50), bounds, ContentMode::ScaleAspectFit),
              QRectF(25, 0, 50, 50));
    // Fill takes scale max(2, 1) = 2, giving 100x100 centred vertically at y = (50 - 100) / 2 =
    // -25, which overflows top and bottom.
    EXPECT_EQ(ImageView::imageRect(QSizeF(50, 50), bounds, ContentMode::ScaleAspectFill),
              QRectF(0, -25, 100, 100));
    // Unscaled modes keep the 20x10 size. Center puts it at ((100 - 20) / 2, (50 - 10) / 2) = (40,
    // 20), BottomRight at (80, 40) and Top at (40, 0).
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::Center), QRectF(40, 20, 20, 10));
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::BottomRight),
              QRectF(80, 40, 20, 10));
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::Top), QRectF(40, 0, 20, 10));
}

TEST(ImageViewTest, TheHighlightedImageShowsWhileHighlighted) {
    ImageView view(filledImage(QSize(10, 10), Qt::black));
    view.setHighlightedImage(filledImage(QSize(10, 10), Qt::white));
    view.setHighlighted(true);
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(Qt::white));
}

TEST(ImageViewTest, ARoundedViewThatClipsCutsItsImageAndSubviewsToItsCorners) {
    uikit::View root(QRectF(0, 0, 100, 100));
    root.setBackgroundColor(Qt::white);
    auto* avatar = new ImageView(QRectF(10, 10, 60, 60), &root);
    avatar->setImage(filledImage(QSize(60, 60), Qt::blue));
    auto* badge = new uikit::View(QRectF(0, 0, 20, 20), avatar);
    badge->setBackgroundColor(Qt::red);
    // Radius 15 on a 60x60 view at (10, 10). The point (11, 11) lies about 19.8 from the corner
    // circle's centre (25, 25), outside the curve, while (25, 25) itself is inside the red badge.
    // At the far corner, (68, 68) is about 18.4 from the centre (55, 55) and (60, 60) only about
    // 7.
    avatar->setCornerRadius(15);
    avatar->setClipsToBounds(true);
    root.show();

    QImage shot = root.grab().toImage();
    EXPECT_EQ(shot.pixelColor(11, 11), QColor(Qt::white));  // the badge's corner is cut
    EXPECT_EQ(shot.pixelColor(25, 25), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(68, 68), QColor(Qt::white));  // and the image's
    EXPECT_EQ(shot.pixelColor(60, 60), QColor(Qt::blue));

    avatar->setClipsToBounds(false);
    // Without clipping, the badge's square corner covers (11, 11) again.
    EXPECT_EQ(root.grab().toImage().pixelColor(11, 11), QColor(Qt::red));
}

// A bubble-like picture: every pixel different, translucent at the edges, stretchable.
Image bubbleImage(int hue) {
    // Saturation rises with x and value falls with y, so no two of the 30x24 pixels match. The two
    // outermost rows and columns get alpha 90 + 5x instead of 255.
    QImage pixels(30, 24, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const bool edge = x < 2 || y < 2 || x > 27 || y > 21;
            pixels.setPixelColor(
                x, y, QColor::fromHsv(hue, 40 + 6 * x, 250 - 8 * y, edge ? 90 + 5 * x : 255));
        }
    }
    return Image(pixels).stretchableImage(12, 10);
}

// The pixels of `image` drawn straight into `place` over white, as a view of that frame shows.
QImage drawnDirectly(const Image& image, const QRectF& place, const QSize& size) {
    // The image is painted into premultiplied ARGB filled white, then converted to RGB32, the
    // format the test's grabs are also converted to. QImage equality then compares colours only.
    QImage shot(size, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    image.drawInRect(painter, place);
    // Ending the painter finishes the drawing before the image is converted and returned.
    painter.end();
    return shot.convertToFormat(QImage::Format_RGB32);
}

TEST(ImageViewTest, AResampledImageKeptBetweenPaintsDrawsTheSamePixelsAndFollowsChanges) {
    const QSize size(200, 300);
    uikit::View root(QRectF(QPointF(0, 0), QSizeF(size)));
    root.setBackgroundColor(Qt::white);
    auto* view = new ImageView(QRectF(10, 7, 150, 260), &root);
    view->setImage(bubbleImage(200));
    root.show();
    auto shot = [&] { return root.grab().toImage().convertToFormat(QImage::Format_RGB32); };

    // Painted twice (the second from the kept copy), then resized and restyled: each time as
    // drawing the image itself.
    EXPECT_EQ(shot(), drawnDirectly(bubbleImage(200), view->frame(), size));
    // The second grab must equal the first, so a copy kept from the first paint may not differ
    // from drawing the image afresh.
    EXPECT_EQ(shot(), drawnDirectly(bubbleImage(200), view->frame(), size));
    // After the resize and each of the two image changes, the grab must match a fresh direct draw,
    // so none of these changes may leave an outdated kept copy in use.
    view->setFrame(QRectF(10, 7, 120, 180));
    EXPECT_EQ(shot(), drawnDirectly(bubbleImage(200), view->frame(), size));
    view->setImage(bubbleImage(20));
    EXPECT_EQ(shot(), drawnDirectly(bubbleImage(20), view->frame(), size));
    view->setImage(bubbleImage(20).stretchableImage(5, 5));
    EXPECT_EQ(shot(), drawnDirectly(bubbleImage(20).stretchableImage(5, 5), view->frame(), size));
}

}  // namespace
