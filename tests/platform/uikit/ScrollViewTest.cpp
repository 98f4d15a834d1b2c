/*
 * Tests a 320×480 scroll view's drags, edge bounce, flicks, animated scrolls, paging, insets,
 * keys, wheel and ctrl-wheel zoom. Recorder counts each delegate callback and hands the view the
 * zoom target. Shown sets the content size and the delegate before showing, then waits for
 * exposure so QTest input reaches the widget. Most checks read the offset right after the release,
 * which relies on animations finishing at once. The animated-scroll test turns that off and
 * restores it.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Animation.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ScrollViewDelegate.h"

#include <QTest>
#include <QWheelEvent>

namespace {

using uikit::ScrollView;
using uikit::View;

class Recorder : public uikit::ScrollViewDelegate {
  public:
    // Null unless a test sets it; only the zoom test does.
    View* zoomed = nullptr;
    int scrolls = 0;
    int endedDragging = 0;
    int endedDecelerating = 0;
    int endedAnimations = 0;

    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewDidEndDragging(ScrollView&, bool) override { ++endedDragging; }
    void scrollViewDidEndDecelerating(ScrollView&) override { ++endedDecelerating; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++endedAnimations; }
    View* viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
};

// A press, two moves and a release, `by` points apart, as a finger drags.
void drag(QWidget* widget, QPoint from, QPoint by) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // The midway move gives the view motion between press and release, as a real drag has.
    QTest::mouseMove(widget, from + by / 2);
    QTest::mouseMove(widget, from + by);
    // The finger rests a moment before it lets go: no flick.
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by, 150);
}

struct Shown {
    ScrollView view{QRectF(0, 0, 320, 480)};
    Recorder recorder;
    Shown(QSizeF content) {
        view.setContentSize(content);
        view.setDelegate(&recorder);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

TEST(ScrollViewTest, DragsMoveTheContentAndBounceBackFromTheEdges) {
    Shown shown(QSizeF(320, 2000));
    drag(&shown.view, QPoint(100, 400), QPoint(0, -200));
    // Dragging the finger up 200 points raises the offset by 200, and the content view's frame
    // moves the opposite way, to y -200.
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 200);
    EXPECT_EQ(shown.recorder.endedDragging, 1);
    EXPECT_EQ(shown.view.contentView()->frame().topLeft(), QPointF(0, -200));

    // Pulled down past the top, the content follows at half the distance, then springs back.
    QTest::mousePress(&shown.view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&shown.view, QPoint(100, 300));
    QTest::mouseMove(&shown.view, QPoint(100, 500));
    // The offset goes below its minimum of 0 while the finger is still down.
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), -100);
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, QPoint(100, 500));
    // On release the offset springs back to 0, and the bounce counts as one end of deceleration.
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 0);
    EXPECT_EQ(shown.recorder.endedDecelerating, 1);

    // A flick: let go while moving, the content coasts on (here to the end).
    QTest::mousePress(&shown.view, Qt::LeftButton, {}, QPoint(100, 400));
    QTest::mouseMove(&shown.view, QPoint(100, 300));
    QTest::mouseMove(&shown.view, QPoint(100, 200));
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, QPoint(100, 200));
    // Released without a pause, the content coasts to the maximum offset, 2000 - 480 = 1520.
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 2000 - 480);
}

TEST(ScrollViewTest, AnimatedScrollsSlideToTheTargetAndSaySo) {
    Shown shown(QSizeF(320, 2000));
    // Instant mode is switched back on before the ASSERT, because a failing ASSERT returns early
    // and would otherwise leave later tests animating.
    uikit::Animation::setInstant(false);
    shown.view.setContentOffset(QPointF(0, 900), true);
    // Right after the call the offset has not reached 900 yet, which shows the scroll is animated.
    EXPECT_LT(shown.view.contentOffset().y(), 900);
    bool arrived = QTest::qWaitFor([&] { return shown.recorder.endedAnimations == 1; }, 5000);
    uikit::Animation::setInstant(true);
    ASSERT_TRUE(arrived);
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 900);
    // More than two didScroll calls means the steps between start and end were reported.
    EXPECT_GT(shown.recorder.scrolls, 2);
}

TEST(ScrollViewTest, PagingSettlesOnWholePages) {
    Shown shown(QSizeF(320 * 4, 480));
    shown.view.setPagingEnabled(true);
    // Pages are 320 wide. 200 points is past half a page (160), so the view moves to page 1. The
    // next drag of 100 points is under half, so it stays on page 1.
    drag(&shown.view, QPoint(300, 200), QPoint(-200, 0));  // past half a page
    EXPECT_EQ(shown.view.contentOffset(), QPointF(320, 0));
    drag(&shown.view, QPoint(300, 200), QPoint(-100, 0));  // less than half
    EXPECT_EQ(shown.view.contentOffset(), QPointF(320, 0));
    QTest::keyClick(&shown.view, Qt::Key_End);
    // The test expects End to leave a paged view on its current page.
    EXPECT_EQ(shown.view.contentOffset(), QPointF(320, 0));
}

TEST(ScrollViewTest, AFlickPastTheLastPageWithoutBouncesStaysOnIt) {
    Shown shown(QSizeF(320 * 3, 480));
    shown.view.setPagingEnabled(true);
    shown.view.setBounces(false);
    // Offset 640 is the last of the three pages.
    shown.view.setContentOffset(QPointF(640, 0));
    const QPoint from(300, 200);
    for (const int by : {-60, -200}) {
        SCOPED_TRACE(by);
        QTest::mousePress(&shown.view, Qt::LeftButton, {}, from);
        // The 5 ms delays and the release with no pause make these flicks, not slow drags.
        QTest::mouseMove(&shown.view, from + QPoint(by / 2, 0), 5);
        QTest::mouseMove(&shown.view, from + QPoint(by, 0), 5);
        QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, from + QPoint(by, 0), 5);
        EXPECT_EQ(shown.view.contentOffset(), QPointF(640, 0));
    }
    // A flick the other way turns back one page.
    QTest::mousePress(&shown.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&shown.view, from + QPoint(30, 0), 5);
    QTest::mouseMove(&shown.view, from + QPoint(60, 0), 5);
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, from + QPoint(60, 0), 5);
    EXPECT_EQ(shown.view.contentOffset(), QPointF(320, 0));
}

TEST(ScrollViewTest, InsetsWheelAndKeysStayInTheScrollableRange) {
    Shown shown(QSizeF(320, 1000));
    shown.view.setContentInset(QMarginsF(0, 60, 0, 40));
    // The minimum is minus the top inset, -60. The maximum is 1000 + 40 - 480 = 560.
    EXPECT_EQ(shown.view.minimumContentOffset(), QPointF(0, -60));
    EXPECT_EQ(shown.view.maximumContentOffset(), QPointF(0, 1000 + 40 - 480));

    QTest::keyClick(&shown.view, Qt::Key_End);
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 560);
    QTest::keyClick(&shown.view, Qt::Key_Down);
    // Down at the maximum cannot go further. Up then moves by a 40-point step, from 560 to 520.
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 560);
    QTest::keyClick(&shown.view, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 520);

    // Thirty notches away from the user, far more than the range, so the offset clamps at the
    // minimum, -60.
    QWheelEvent wheel(QPointF(100, 100), shown.view.mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, 120 * 30), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&shown.view, &wheel);
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), -60);

    shown.view.scrollRectToVisible(QRectF(0, 900, 10, 50), false);
    // To show the rect's bottom edge at 950, the offset becomes 950 - 480 = 470.
    EXPECT_DOUBLE_EQ(shown.view.contentOffset().y(), 950 - 480);
}

TEST(ScrollViewTest, CtrlWheelZoomsTheDelegatesViewWithinItsScales) {
    Shown shown(QSizeF(320, 480));
    auto* image = new View(QRectF(0, 0, 320, 480), shown.view.contentView());
    shown.recorder.zoomed = image;
    shown.view.setMaximumZoomScale(2);

    // Sends a ctrl-wheel at the view's origin, turned by the given number of notches.
    auto wheel = [&](int notches) {
        QWheelEvent event(QPointF(0, 0), shown.view.mapToGlobal(QPointF(0, 0)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&shown.view, &event);
    };
    wheel(3);
    // Three notches give 1.331 = 1.1³, so each notch scales by 1.1. The image's width and the
    // content height follow the scale.
    EXPECT_NEAR(shown.view.zoomScale(), 1.331, 1e-9);
    EXPECT_NEAR(image->frame().width(), 320 * 1.331, 1);
    EXPECT_NEAR(shown.view.contentSize().height(), 480 * 1.331, 1e-6);
    wheel(20);
    // Twenty notches would pass 2, so the scale stops at the set maximum. Forty notches back stop
    // at 1 and restore the image's original frame.
    EXPECT_DOUBLE_EQ(shown.view.zoomScale(), 2);
    wheel(-40);
    EXPECT_DOUBLE_EQ(shown.view.zoomScale(), 1);
    EXPECT_EQ(image->frame(), QRectF(0, 0, 320, 480));
}

}  // namespace
