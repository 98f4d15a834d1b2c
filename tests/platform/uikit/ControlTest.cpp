/*
 * Tests Control's touch tracking and action dispatch: press, drag and release produce control
 * events in a fixed order, a release slightly outside still counts as inside, a disabled control
 * sends nothing, actions tied to a deleted or removed target are skipped, and an action may delete
 * the control during dispatch. ControlFixture gives each test a shown root with a 50 by 40 control
 * at (100, 100), and record() logs each event bit as it fires.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Control.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

using uikit::Control;

struct ControlFixture : testing::Test {
    ControlFixture() { root.show(); }

    // Records the events of `mask` in order.
    void record(unsigned mask) {
        // Walks single bits 1, 2, 4 and so on up to mask; bit != 0 ends the loop if shifting runs
        // past the top bit. For mask 0b101 it registers bits 1 and 4 and skips 2; one action per
        // bit makes each log entry a single event.
        for (unsigned bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
            if ((mask & bit) != 0) {
                control->addAction(bit, [this, bit](Control*) { events.push_back(bit); });
            }
        }
    }

    uikit::View root{QRectF(0, 0, 320, 480)};
    // The control is a child of root, so root frees it; one test deletes it earlier and checks
    // that root has no subviews left.
    Control* control = new Control(QRectF(100, 100, 50, 40), &root);
    std::vector<unsigned> events;
};

TEST_F(ControlFixture, PressAndReleaseInsideSendsTouchDownThenTouchUpInside) {
    record(uikit::ControlEventAllTouchEvents);
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(control->isHighlighted());
    // state() is a bit set; while pressed, only the highlighted bit is on.
    EXPECT_EQ(control->state(), unsigned(uikit::ControlStateHighlighted));
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(12, 10));
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_EQ(events, (std::vector<unsigned>{uikit::ControlEventTouchDown,
                                             uikit::ControlEventTouchUpInside}));
}

TEST_F(ControlFixture, ADragFarOutsideEndsAsTouchUpOutside) {
    record(uikit::ControlEventAllTouchEvents);
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(control, QPoint(30, 30));   // inside
    // (30, 30) is inside the 50 by 40 bounds, while y = 200 is 160 below the bottom edge, past the
    // margin.
    QTest::mouseMove(control, QPoint(40, 200));  // beyond the margin a fingertip is allowed
    EXPECT_FALSE(control->isHighlighted());
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(40, 200));
    // Leaving the control reports drag-outside before drag-exit, and the release out there is
    // touch up outside.
    EXPECT_EQ(events, (std::vector<unsigned>{
                          uikit::ControlEventTouchDown, uikit::ControlEventTouchDragInside,
                          uikit::ControlEventTouchDragOutside, uikit::ControlEventTouchDragExit,
                          uikit::ControlEventTouchUpOutside}));
}

TEST_F(ControlFixture, ReleaseJustOutsideTheBoundsStillCountsAsInside) {
    record(uikit::ControlEventTouchUpInside | uikit::ControlEventTouchUpOutside);
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(10, 10));
    // (70, 50) lies 20 to the right of and 10 below the 50 by 40 bounds, yet still counts as touch
    // up inside.
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(events, std::vector<unsigned>{uikit::ControlEventTouchUpInside});
}

TEST_F(ControlFixture, ADisabledControlSendsNothingAndReportsItsState) {
    record(uikit::ControlEventAllEvents);
    control->setEnabled(false);
    control->setSelected(true);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(events.empty());
    // Disabled and selected combine as bits in the reported state.
    EXPECT_EQ(control->state(),
              unsigned(uikit::ControlStateDisabled | uikit::ControlStateSelected));
}

TEST_F(ControlFixture, ActionsOfAGoneOrRemovedTargetAreNotCalled) {
    auto target = std::make_unique<QObject>();
    QObject kept;
    int goneCalls = 0;
    int keptCalls = 0;
    control->addTarget(target.get(), uikit::ControlEventValueChanged,
                       [&](Control*) { ++goneCalls; });
    control->addTarget(&kept, uikit::ControlEventValueChanged | uikit::ControlEventTouchDown,
                       [&](Control*) { ++keptCalls; });
    // The target is deleted before the event is sent, so its action must not run.
    target.reset();
    control->sendActionsForControlEvents(uikit::ControlEventValueChanged);
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(keptCalls, 1);

    control->removeTarget(&kept, uikit::ControlEventValueChanged);
    control->sendActionsForControlEvents(uikit::ControlEventValueChanged);
    EXPECT_EQ(keptCalls, 1);
    // Removing kept only for ValueChanged leaves its TouchDown registration, so that bit stays in
    // allControlEvents.
    EXPECT_NE(control->allControlEvents() & uikit::ControlEventTouchDown, 0u);
}

TEST_F(ControlFixture, AnActionMayDeleteTheControl) {
    int later = 0;
    control->addAction(uikit::ControlEventTouchUpInside, [](Control* sender) { delete sender; });
    control->addAction(uikit::ControlEventTouchUpInside, [&](Control*) { ++later; });
    control->sendActionsForControlEvents(uikit::ControlEventTouchUpInside);
    // Deleting the sender stops dispatch: the second action for the same event never runs.
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(root.subviews().isEmpty());
}

}  // namespace
