#include <gtest/gtest.h>

#include "platform/uikit/Animation.h"
#include "platform/uikit/View.h"

#include <QTest>

namespace {

using uikit::View;

TEST(ViewTest, SubviewsTagsAndHiddenFlags) {
    View root(QRectF(0, 0, 320, 480));
    auto* child = new View(QRectF(10, 10, 100, 50));
    child->setTag(7);
    child->setHidden(true);
    root.addSubview(child);
    auto* grandchild = new View(QRectF(0, 0, 10, 10), child);
    grandchild->setTag(8);

    EXPECT_EQ(root.viewWithTag(8), grandchild);
    EXPECT_EQ(child->superview(), &root);
    EXPECT_TRUE(child->isHidden());
    EXPECT_FALSE(grandchild->isHidden());

    child->removeFromSuperview();
    EXPECT_EQ(root.viewWithTag(7), nullptr);
    EXPECT_TRUE(root.subviews().isEmpty());
    root.addSubview(child);
    EXPECT_TRUE(child->isHidden());
}

TEST(ViewTest, AutoresizingFollowsTheSuperviewsSize) {
    View root(QRectF(0, 0, 320, 480));
    auto* bar = new View(QRectF(0, 436, 320, 44), &root);
    bar->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                             uikit::AutoresizingFlexibleTopMargin);
    auto* fixed = new View(QRectF(10, 10, 20, 20), &root);

    root.setFrame(QRectF(0, 0, 480, 320));

    EXPECT_EQ(bar->frame(), QRectF(0, 276, 480, 44));
    EXPECT_EQ(fixed->frame(), QRectF(10, 10, 20, 20));
}

TEST(ViewTest, InstantAnimationsApplyTheChangesAndComplete) {
    View view(QRectF(0, 0, 100, 100));
    bool finished = false;
    uikit::Animation::animate(
        0.3, [&] { view.setAlpha(0.5); }, [&](bool done) { finished = done; });
    EXPECT_TRUE(finished);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.5);
}

TEST(ViewTest, TimedAnimationsEndAtTheNewValues) {
    uikit::Animation::setInstant(false);
    View view(QRectF(0, 0, 100, 100));
    bool finished = false;
    uikit::Animation::animate(
        0.05, [&] { view.setFrame(QRectF(50, 0, 100, 100)); }, [&](bool done) { finished = done; });
    EXPECT_EQ(view.frame(), QRectF(0, 0, 100, 100));  // starts from the old frame
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_EQ(view.frame(), QRectF(50, 0, 100, 100));
    uikit::Animation::setInstant(true);
}

}  // namespace
