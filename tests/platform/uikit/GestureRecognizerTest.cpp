/*
 * Checks that gesture recognisers attached to views report the right states, places and values as
 * QTest drives mouse and wheel events at them. Each test builds on a 320 x 480 root view with a
 * 200 x 200 `area` placed at (20, 20). `watch` attaches a recogniser and adds a target that
 * records every state and location it reports, so each test compares those lists with the order it
 * expects. Touches go either straight to a view, in that view's coordinates, or to the root's
 * window, which lets Qt route them to the widget under the pointer.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Button.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/TapGestureRecognizer.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <vector>

namespace {

using uikit::GestureRecognizer;
using State = uikit::GestureRecognizerState;

struct GestureFixture : testing::Test {
    // The root is shown at construction so that tests can wait for its window and send events to
    // its native window handle.
    GestureFixture() { root.show(); }

    // Adds `recognizer` to `view` and records the states it reports.
    template <typename Recognizer>
    Recognizer* watch(uikit::View* view, Recognizer* recognizer) {
        // With a null target only the lambda runs. It records the location in the recogniser's own
        // view, so the tests read places in that view's coordinates.
        recognizer->addTarget(nullptr, [this](GestureRecognizer* r) {
            states.push_back(r->state());
            locations.push_back(r->locationInView(r->view()));
        });
        view->addGestureRecognizer(recognizer);
        return recognizer;
    }

    uikit::View root{QRectF(0, 0, 320, 480)};
    // Parented to `root`, so it is deleted with the fixture unless a test deletes it first.
    uikit::View* area = new uikit::View(QRectF(20, 20, 200, 200), &root);
    std::vector<State> states;
    std::vector<QPointF> locations;
};

TEST_F(GestureFixture, ATapIsRecognisedOnReleaseAndAMovedTouchIsNoTap) {
    watch(area, new uikit::TapGestureRecognizer());
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(states, std::vector<State>{State::Ended});
    EXPECT_EQ(locations.at(0), QPointF(30, 40));

    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseMove(area, QPoint(80, 40));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(80, 40));
    // The touch moved 50 points before release, so the tap adds no state.
    EXPECT_EQ(states.size(), 1u);
}

TEST_F(GestureFixture, TouchesOnSubviewsReachTheRecognisersThroughTheWindow) {
    // Covers area points 10 to 60, which are window points 30 to 80, so a touch at window (40, 40)
    // lands on this subview at (10, 10).
    new uikit::View(QRectF(10, 10, 50, 50), area);  // a plain subview under the touches
    watch(area, new uikit::TapGestureRecognizer());
    watch(area, new uikit::PanGestureRecognizer());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QWindow* window = root.windowHandle();
    // Sent to the window rather than to `area`, so Qt delivers it to the subview and the
    // recognisers must still see it.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(states, std::vector<State>{State::Ended});
    EXPECT_EQ(locations.at(0), QPointF(20, 20));  // in the recogniser's view

    states.clear();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(window, QPoint(60, 40));
    QTest::mouseMove(window, QPoint(90, 40));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(90, 40));
    // The tap records nothing for the dragged touch. Only the pan reports, beginning at the first
    // move of 20 points.
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
}

TEST_F(GestureFixture, ADoubleTapNeedsBothTaps) {
    auto* tap = watch(area, new uikit::TapGestureRecognizer());
    tap->setNumberOfTapsRequired(2);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(states.empty());
    // A second click 2 points from the first still counts as the second tap.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(52, 50));
    EXPECT_EQ(states, std::vector<State>{State::Ended});
    EXPECT_EQ(area->gestureRecognizers().size(), 1);
    area->removeGestureRecognizer(tap);
    EXPECT_TRUE(area->gestureRecognizers().isEmpty());
}

TEST_F(GestureFixture, ALongPressOnAButtonTakesTheTouchFromIt) {
    auto* button = new uikit::Button(QRectF(20, 240, 100, 44), &root);
    std::vector<unsigned> buttonEvents;
    button->addAction(
        uikit::ControlEventTouchUpInside | uikit::ControlEventTouchCancel,
        [&](uikit::Control*) { buttonEvents.push_back(button->isHighlighted() ? 1 : 0); });
    auto* press = watch(button, new uikit::LongPressGestureRecognizer());
    // The press only needs to last a short time, so the wait below ends quickly.
    press->setMinimumPressDuration(0.05);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button->isHighlighted());
    // `qWaitFor` runs the event loop, which lets the recogniser's timer fire while the button is
    // still held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !states.empty(); }, 5000));
    EXPECT_EQ(states.at(0), State::Began);
    EXPECT_FALSE(button->isHighlighted());  // cancelled
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Ended}));
    EXPECT_EQ(buttonEvents.size(), 1u);  // the cancel only: no touch-up-inside

    // A quick click is no long press, and the button gets it.
    states.clear();
    buttonEvents.clear();
    // A click releases before the minimum press duration, so the long press never begins.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(buttonEvents.size(), 1u);
}

TEST_F(GestureFixture, APanReportsItsTranslationFromWhereTheTouchWentDown) {
    auto* pan = watch(area, new uikit::PanGestureRecognizer());
    std::vector<QPointF> translations;
    pan->addTarget(nullptr,
                   [&](GestureRecognizer*) { translations.push_back(pan->translationInView()); });
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(area, QPoint(14, 10));  // not far enough yet
    EXPECT_TRUE(states.empty());
    QTest::mouseMove(area, QPoint(30, 15));
    QTest::mouseMove(area, QPoint(60, 20));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    // Each translation is measured from the press at (10, 10): (30, 15) gives (20, 5) and (60, 20)
    // gives (50, 10). Ended repeats the last value.
    EXPECT_EQ(translations, (std::vector<QPointF>{{20, 5}, {50, 10}, {50, 10}}));
}

TEST_F(GestureFixture, ARefusedPanStaysFailedUntilTheTouchEnds) {
    auto* pan = watch(area, new uikit::PanGestureRecognizer());
    bool allowed = false;
    pan->setShouldBegin([&](GestureRecognizer*) { return allowed; });
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    // `shouldBegin` is asked once the move passes the threshold, and it refuses here.
    QTest::mouseMove(area, QPoint(30, 10));  // refused here
    // Allowing it now does not revive the refused touch. The recogniser stays failed until
    // release.
    allowed = true;
    QTest::mouseMove(area, QPoint(50, 10));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(states.empty());

    // A new touch starts afresh and asks `shouldBegin` again, which now allows it.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(area, QPoint(30, 10));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(GestureFixture, TheWheelWithCtrlPinchesAndEndsWhenItRests) {
    auto* pinch = watch(area, new uikit::PinchGestureRecognizer());
    std::vector<double> scales;
    pinch->addTarget(nullptr, [&](GestureRecognizer*) { scales.push_back(pinch->scale()); });
    auto turn = [&](int notches, Qt::KeyboardModifiers modifiers) {
        // An angle delta of 120 is one wheel notch.
        QWheelEvent wheel(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(area, &wheel);
    };
    turn(1, Qt::NoModifier);  // plain scrolling is left alone
    EXPECT_TRUE(states.empty());
    turn(1, Qt::ControlModifier);
    turn(1, Qt::ControlModifier);
    // Ended comes only after the wheel has rested, so the test spins the event loop until three
    // states are recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return states.size() == 3; }, 5000));
    EXPECT_EQ(states, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    ASSERT_EQ(scales.size(), 3u);
    // One notch scales by 1.2, and the second multiplies again: 1.2 x 1.2 = 1.44. Ended reports
    // that same 1.44.
    EXPECT_NEAR(scales[0], 1.2, 1e-9);
    EXPECT_NEAR(scales[2], 1.44, 1e-9);
    EXPECT_DOUBLE_EQ(pinch->scale(), 1);  // the next pinch starts afresh
}

// Qt still sends a view events while the widgets inside it go: deleting the subview under the
// pointer moves the pointer onto the view around it. By then that view is only a QWidget, and its
// recognisers must not hear of it.
TEST_F(GestureFixture, AViewGoingHearsNoTouchesWhileItsSubviewsGo) {
    // Flags any event it filters for an object that is not a `uikit::View`. It then passes the
    // event on to the pan recogniser as usual.
    struct Listener : uikit::PanGestureRecognizer {
        explicit Listener(bool& flag) : heardWhileGoing(flag) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            // While `area` is being deleted its View part is already gone, so this cast yields
            // null.
            if (dynamic_cast<uikit::View*>(watched) == nullptr)
                heardWhileGoing = true;
            return uikit::PanGestureRecognizer::eventFilter(watched, event);
        }
        bool& heardWhileGoing;
    };
    bool heardWhileGoing = false;
    new uikit::View(QRectF(10, 10, 50, 50), area);
    watch(area, new Listener(heardWhileGoing));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QTest::mouseMove(root.windowHandle(), QPoint(40, 40));  // over the subview
    // Also deletes the subview, which moves the pointer onto `area` while `area` is being
    // destroyed.
    delete area;
    EXPECT_FALSE(heardWhileGoing);
}

}  // namespace
