#include <gtest/gtest.h>

#include "platform/uikit/ImageView.h"

#include <QTest>

#include <set>

namespace {

using uikit::ContentMode;
using uikit::Image;
using uikit::ImageView;

Image filled(const QSize& size, const QColor& color) {
    QImage pixels(size, QImage::Format_ARGB32);
    pixels.fill(color);
    return Image(pixels);
}

TEST(ImageViewTest, AFrameAnimationShowsEveryFrameAndStopsAfterItsCycles) {
    uikit::View root(QRectF(0, 0, 100, 100));
    auto* view = new ImageView(QRectF(0, 0, 40, 40), &root);
    view->setImage(filled(QSize(40, 40), Qt::black));
    view->setAnimationImages({filled(QSize(40, 40), Qt::red), filled(QSize(40, 40), Qt::green),
                              filled(QSize(40, 40), Qt::blue)});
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
    EXPECT_TRUE(seen.count(0) && seen.count(1) && seen.count(2));
    EXPECT_EQ(view->grab().toImage().pixelColor(20, 20), QColor(Qt::black));  // its still image
}

TEST(ImageViewTest, StopAnimatingShowsTheStillImageAgain) {
    ImageView view(filled(QSize(30, 20), Qt::black));
    EXPECT_EQ(view.frame(), QRectF(0, 0, 30, 20));
    view.setAnimationImages({filled(QSize(30, 20), Qt::red)});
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
    EXPECT_EQ(ImageView::imageRect(QSizeF(50, 50), bounds, ContentMode::ScaleAspectFit),
              QRectF(25, 0, 50, 50));
    EXPECT_EQ(ImageView::imageRect(QSizeF(50, 50), bounds, ContentMode::ScaleAspectFill),
              QRectF(0, -25, 100, 100));
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::Center), QRectF(40, 20, 20, 10));
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::BottomRight),
              QRectF(80, 40, 20, 10));
    EXPECT_EQ(ImageView::imageRect(image, bounds, ContentMode::Top), QRectF(40, 0, 20, 10));
}

TEST(ImageViewTest, TheHighlightedImageShowsWhileHighlighted) {
    ImageView view(filled(QSize(10, 10), Qt::black));
    view.setHighlightedImage(filled(QSize(10, 10), Qt::white));
    view.setHighlighted(true);
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(Qt::white));
}

}  // namespace
