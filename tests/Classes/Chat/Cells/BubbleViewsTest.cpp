/*
 * Checks two drawing helpers used by chat bubbles. CutRoundedImage cuts an image to a rounded
 * rectangle, with the target size truncated to whole pixels, and gives a null image when either
 * side is under one pixel. Its path helper adds oval corners whose width and height are set
 * separately. BackImageLabel shrinks its text rect by its edge insets and, when grabbed, keeps the
 * text out of the left inset while its background image fills the whole label.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/BackImageLabel.h"
#include "Classes/Widgets/CutRoundedImage.h"
#include "tests/support/ui/TestImages.h"

#include <QPainter>
#include <QPainterPath>

namespace {

TEST(BubbleViewsTest, RoundedAvatarIsCutToItsCorners) {
    uikit::Image avatar = mireval::test::filledImage(QSize(100, 100), Qt::red);

    // 46.9 by 46.2 truncates to 46 by 46, so the last pixel is at 45. The corner pixels at (0,0)
    // and (45,45) fall outside the rounded shape and are transparent.
    uikit::Image cut = CutRoundedImage::createRoundedRectImage(avatar, QSizeF(46.9, 46.2));
    ASSERT_EQ(cut.qImage().size(), QSize(46, 46)) << "sides are truncated to whole pixels";
    const QImage& pixels = cut.qImage();
    EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(pixels.pixelColor(45, 45).alpha(), 0);
    EXPECT_EQ(pixels.pixelColor(23, 0), QColor(Qt::red)) << "the edges between corners stay";
    EXPECT_EQ(pixels.pixelColor(23, 23), QColor(Qt::red));

    // Half a pixel truncates to zero, so the result is null.
    EXPECT_TRUE(CutRoundedImage::createRoundedRectImage(avatar, QSizeF(0.5, 0.5)).isNull());
    // A height of 0.9 also truncates to zero, so one zero side is enough for a null image even
    // when the other side is 40.
    EXPECT_TRUE(CutRoundedImage::createRoundedRectImage(avatar, QSizeF(40, 0.9)).isNull());
}

TEST(BubbleViewsTest, RoundedOutlineHasOvalCornersOrNone) {
    QPainterPath square;
    // With a corner width of 0 the rect stays square even though the height given is 5, so a point
    // 0.2 inside the top-left corner is inside the path.
    CutRoundedImage::addRoundedRectToPath(square, QRectF(0, 0, 40, 30), 0, 5);
    EXPECT_TRUE(square.contains(QPointF(0.2, 0.2)));

    QPainterPath rounded;
    // The corners are 8 wide and 4 high. (11,11) lies one point into both, outside the arc.
    // (18,10.5) sits at the end of the corner's width, and (10.5,14.5) sits just past its height.
    CutRoundedImage::addRoundedRectToPath(rounded, QRectF(10, 10, 40, 30), 8, 4);
    EXPECT_FALSE(rounded.contains(QPointF(11, 11)));
    EXPECT_TRUE(rounded.contains(QPointF(18, 10.5))) << "the corner is 8 wide";
    EXPECT_TRUE(rounded.contains(QPointF(10.5, 14.5))) << "and 4 high";
    EXPECT_EQ(rounded.boundingRect(), QRectF(10, 10, 40, 30));
}

TEST(BubbleViewsTest, LabelDrawsItsTextInsideItsInsets) {
    BackImageLabel label(QRectF(0, 0, 30, 20));
    label.setTextEdgeInsets(QMarginsF(5, 2, 5, 2));
    // Insets of 5 and 2 on a 30 by 20 rect give x 0+5, y 0+2, width 30−5−5 = 20 and height 20−2−2
    // = 16.
    EXPECT_EQ(label.textDrawingRect(QRectF(0, 0, 30, 20)), QRectF(5, 2, 20, 16));

    // Drawn: the background image fills the label, the text keeps off its left margin.
    label.setBackGroundImage(mireval::test::filledImage(QSize(10, 10), Qt::green));
    // A transparent background colour lets the green image show through, so any pixel in the
    // margin that is not green would come from the text.
    label.setBackgroundColor(Qt::transparent);
    label.setTextColor(Qt::black);
    label.setText(QStringLiteral("8888"));
    // A 12-point left inset leaves columns 0 to 11 free of text, and the loop below checks them
    // over the full 20-pixel height.
    label.setTextEdgeInsets(QMarginsF(12, 2, 2, 2));
    QImage drawn = label.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(1, 1), QColor(Qt::green));
    for (int x = 0; x < 12; ++x) {
        for (int y = 0; y < 20; ++y) {
            ASSERT_EQ(drawn.pixelColor(x, y), QColor(Qt::green)) << x << "," << y;
        }
    }
}

}  // namespace
