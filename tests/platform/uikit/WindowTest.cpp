#include <gtest/gtest.h>

#include "platform/uikit/Window.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <memory>

namespace {

using uikit::Window;

TEST(WindowTest, TheKeyWindowIsShownAndItsRootViewFollowsItsSize) {
    auto first = std::make_unique<Window>();
    Window second(QRectF(0, 0, 320, 480));
    first->makeKeyAndVisible();
    second.makeKeyAndVisible();
    EXPECT_EQ(Window::keyWindow(), &second);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.size(), QSize(320, 480));

    auto* root = new uikit::View();
    second.setRootView(root);
    EXPECT_EQ(root->frame(), QRectF(0, 0, 320, 480));
    second.setFrame(QRectF(0, 0, 480, 320));
    EXPECT_EQ(root->frame(), QRectF(0, 0, 480, 320));

    first->makeKeyAndVisible();
    first.reset();
    EXPECT_EQ(Window::keyWindow(), nullptr);
}

// Counts the paint events of the object it watches.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(WindowTest, WorkAfterTheFirstFrameRunsOnceTheWindowHasPainted) {
    Window window;
    window.setRootView(new uikit::View());
    PaintCounter counter;
    window.installEventFilter(&counter);
    std::vector<int> paintsSeen;
    window.afterFirstFrame([&] { paintsSeen.push_back(counter.paints); });
    window.makeKeyAndVisible();
    EXPECT_TRUE(paintsSeen.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paintsSeen.empty(); }));
    EXPECT_GE(paintsSeen.front(), 1);

    // Once it has painted, later work runs on the loop, never within the call.
    window.afterFirstFrame([&] { paintsSeen.push_back(-1); });
    EXPECT_EQ(paintsSeen.size(), 1U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paintsSeen.size() == 2; }));

    // A window that never paints (hidden, minimised) runs it after the wait.
    Window hidden;
    bool ran = false;
    QElapsedTimer clock;
    clock.start();
    hidden.afterFirstFrame([&] { ran = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }));
    EXPECT_GE(clock.elapsed(), Window::kFirstFrameWaitMs - 10);
}

// A window whose views cover it with opaque paint gets no paint event of its own: its first
// frame is the first paint of its views, and the work after it does not wait for the timeout.
TEST(WindowTest, WorkAfterTheFirstFrameOfAWindowCoveredByOpaqueViewsRunsAtThatFrame) {
    Window window;
    auto* root = new uikit::View();
    root->setBackgroundColor(Qt::white);
    window.setRootView(root);
    PaintCounter windowPaints, rootPaints;
    window.installEventFilter(&windowPaints);
    root->installEventFilter(&rootPaints);
    std::vector<int> rootPaintsSeen;
    QElapsedTimer clock;
    clock.start();
    window.afterFirstFrame([&] { rootPaintsSeen.push_back(rootPaints.paints); });
    window.makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rootPaintsSeen.empty(); }));
    EXPECT_LT(clock.elapsed(), Window::kFirstFrameWaitMs);
    EXPECT_EQ(rootPaintsSeen.front(), 1);
    EXPECT_EQ(windowPaints.paints, 0);
}

}  // namespace
