/*
 * Checks the activity indicator's hiding, stepping and style sizes, and the progress view's
 * clamping and left-to-right fill, partly by reading pixels of a grab.
 */
#include <gtest/gtest.h>

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/ProgressView.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

namespace {

using uikit::ActivityIndicatorView;
using uikit::ActivityIndicatorViewStyle;
using uikit::ProgressView;

TEST(IndicatorTest, AnActivityIndicatorTurnsWhileAnimatingAndHidesWhenStopped) {
    uikit::View root(QRectF(0, 0, 100, 100));
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorViewStyle::WhiteLarge, &root);
    root.show();
    // WhiteLarge gives a 37x37 frame at the origin, so its centre is at 18.5. The indicator stays
    // hidden until it animates.
    EXPECT_EQ(spinner->frame().size(), QSizeF(37, 37));
    EXPECT_TRUE(spinner->isHidden());

    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    int first = spinner->step();
    // step() must change within 5 seconds, so the turning is driven from the event loop that
    // qWaitFor spins.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->step() != first; }, 5000));
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());

    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    spinner->setStyle(ActivityIndicatorViewStyle::Gray);
    // The 20x20 Gray style keeps the centre at 18.5: 18.5 - 10 = 8.5.
    EXPECT_EQ(spinner->frame(), QRectF(8.5, 8.5, 20, 20));  // the same centre
}

TEST(IndicatorTest, ProgressIsClampedAndFillsTheTrackFromTheLeft) {
    uikit::View root(QRectF(0, 0, 240, 150));
    root.setBackgroundColor(QColor(40, 40, 40));
    auto* half = new ProgressView(uikit::ProgressViewStyle::Default, &root);
    half->setFrame(QRectF(20, 20, 200, 9));
    half->setProgress(0.5);
    auto* full = new ProgressView(uikit::ProgressViewStyle::Bar, &root);
    full->setFrame(QRectF(20, 45, 200, 11));
    // Progress is clamped to 0..1: 1.7 reads back as 1 and -1 as 0.
    full->setProgress(1.7, true);
    EXPECT_DOUBLE_EQ(full->progress(), 1.0);
    full->setProgress(-1);
    EXPECT_DOUBLE_EQ(full->progress(), 0);
    full->setProgress(0.9);
    for (auto style : {ActivityIndicatorViewStyle::WhiteLarge, ActivityIndicatorViewStyle::White,
                       ActivityIndicatorViewStyle::Gray}) {
        auto* spinner = new ActivityIndicatorView(style, &root);
        spinner->setCenter(QPointF(40 + 60 * int(style), 100));
        spinner->startAnimating();
    }
    root.show();

    QImage shot = root.grab().toImage();
    // Row 24 lies inside the half view's 20..29 band. x 60 is 20% along the 200-wide track, inside
    // the 50% fill, while x 180 is 80% along, past it.
    QColor filled = shot.pixelColor(60, 24);
    QColor empty = shot.pixelColor(180, 24);
    EXPECT_GT(filled.blue(), filled.red() + 60);
    EXPECT_GT(empty.red(), 200);
    EXPECT_FALSE(mireval::test::saveScreenshot(&root, "progress-and-activity").isEmpty());
}

}  // namespace
