// Work put off until a view's next frame: it runs once the view (or a view inside it) has
// painted, not before, however many turns the event loop takes first; a view never shown gets
// it after a while; a view gone takes its work with it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include "platform/uikit/AfterNextPaint.h"
#include "platform/uikit/View.h"

namespace {

using uikit::View;

class CountedView : public View {
  public:
    using View::View;
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        View::paintEvent(event);
    }
};

TEST(AfterNextPaintTest, TheWorkRunsOnceAViewInsideHasPaintedAndNotBefore) {
    View window(QRectF(0, 0, 200, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* screen = new View(QRectF(0, 0, 200, 200));
    auto* row = new CountedView(QRectF(0, 0, 200, 50), screen);
    int paintsWhenRun = -1;
    uikit::runAfterNextPaint(*screen, [&] { paintsWhenRun = row->paints; });
    // Calls queued before the screen is shown run first; the work still waits for the paint.
    bool queuedRan = false;
    QMetaObject::invokeMethod(
        &window, [&] { queuedRan = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(queuedRan);
    EXPECT_EQ(paintsWhenRun, -1);
    window.addSubview(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paintsWhenRun >= 0; }));
    EXPECT_GE(paintsWhenRun, 1);
}

TEST(AfterNextPaintTest, AViewNeverShownGetsItsWorkAfterAWhileAndAViewGoneNone) {
    View shown(QRectF(0, 0, 100, 100));
    bool ran = false;
    uikit::runAfterNextPaint(shown, [&] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));

    auto* gone = new View(QRectF(0, 0, 100, 100));
    bool goneRan = false;
    uikit::runAfterNextPaint(*gone, [&] { goneRan = true; });
    delete gone;
    bool later = false;
    QTimer::singleShot(uikit::afternextpaint::kWaitMs + 100, [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_FALSE(goneRan);
}

}  // namespace
