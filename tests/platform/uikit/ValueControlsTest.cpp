/*
 * Drives the switch, slider and segmented control with simulated mouse input in a shown window,
 * and checks their values and how many value-changed actions they fire. Each test builds a Form,
 * shows its window, and creates the controls as its children so clicks reach them. countChanges
 * attaches a counter that lives exactly as long as its control, so the counts can be read after
 * taps and programmatic changes.
 */
#include <gtest/gtest.h>

#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Switch.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

namespace {

using uikit::ControlEventValueChanged;
using uikit::View;

struct Form {
    View window{QRectF(0, 0, 320, 200)};

    Form() {
        window.setBackgroundColor(QColor(239, 239, 244));
        window.show();
        // Clicks sent before the window is exposed may not reach the controls, so every test
        // starts from an exposed window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// Counts the value-changed events of `control`.
template <typename ControlType>
int* countChanges(ControlType* control) {
    // The counter is on the heap because the action lambda outlives this function; the destroyed
    // connection frees it with the control, so read it only while the control is alive.
    auto* count = new int(0);
    control->addAction(ControlEventValueChanged, [count](uikit::Control*) { ++*count; });
    QObject::connect(control, &QObject::destroyed, [count] { delete count; });
    return count;
}

TEST(ValueControlsTest, SwitchFlipsOnTapsOnly) {
    Form form;
    auto* toggle = new uikit::Switch(QRectF(20, 20, 0, 0), &form.window);
    int* changes = countChanges(toggle);
    // The switch was given a zero size and is expected to size itself to 79×27.
    EXPECT_EQ(toggle->frame().size(), QSizeF(79, 27));

    // Setting the value from code fires no value-changed action; only taps are counted.
    toggle->setOn(true);
    EXPECT_EQ(*changes, 0);
    // (40, 13) is about the middle of the 79×27 switch.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 13));
    EXPECT_FALSE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 13));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(*changes, 2);

    // A disabled switch ignores the tap: the value stays on and the count stays at 2.
    toggle->setEnabled(false);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 13));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(*changes, 2);
}

TEST(ValueControlsTest, SliderFollowsTheDragAndReportsAsConfigured) {
    Form form;
    // Continuous mode is expected to report each move (to 15, then to the clamped 20), giving 2
    // changes; otherwise only the release reports, giving 1.
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        auto* slider = new uikit::Slider(QRectF(20, 70, 280, 30), &form.window);
        slider->setMinimumValue(10);
        slider->setMaximumValue(20);
        slider->setValue(12);
        slider->setContinuous(continuous);
        int* changes = countChanges(slider);

        // thumbCenterFor maps a value to the thumb's position in slider coordinates, so the press
        // lands on the thumb.
        QPoint thumb = slider->thumbCenterFor(12).toPoint();
        QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(slider, slider->thumbCenterFor(15).toPoint());
        QTest::mouseMove(slider, QPoint(400, 15));  // beyond the end: held at the maximum
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(400, 15));

        EXPECT_DOUBLE_EQ(slider->value(), 20);
        EXPECT_EQ(*changes, continuous ? 2 : 1);
        // -5 is below the minimum of 10 and is expected to be clamped to 10.
        slider->setValue(-5);
        EXPECT_DOUBLE_EQ(slider->value(), 10);
        // Deleting the slider also frees its counter and keeps the second pass from stacking a
        // slider on the same frame.
        delete slider;
    }
}

TEST(ValueControlsTest, SegmentedControlSelectsTheTappedSegment) {
    Form form;
    auto* segments = new uikit::SegmentedControl(
        {QStringLiteral("全部"), QStringLiteral("Online"), QStringLiteral("Rooms")},
        QRectF(20, 120, 280, 30), &form.window);
    // The initial selection is made before counting starts, so it is not counted.
    segments->setSelectedSegmentIndex(0);
    int* changes = countChanges(segments);
    auto tap = [&](int index) {
        QTest::mouseClick(segments, Qt::LeftButton, {},
                          segments->segmentRect(index).center().toPoint());
    };

    tap(1);
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    // Tapping the already selected segment fires nothing, so the count stays at 1.
    tap(1);
    EXPECT_EQ(*changes, 1);

    auto* toggle = new uikit::Switch(QRectF(20, 20, 0, 0), &form.window);
    toggle->setOn(true);
    auto* slider = new uikit::Slider(QRectF(20, 70, 280, 30), &form.window);
    slider->setValue(0.4);
    EXPECT_TRUE(
        mireval::test::screenshotShows(&form.window, "value-controls", {segments, toggle, slider}));

    // In momentary mode a tap still fires a change (count 2) but the selection does not move off
    // segment 1.
    segments->setMomentary(true);
    tap(2);
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(*changes, 2);
    // Removing segment 0 shifts the rest down, so the selected "Online" moves from index 1 to 0.
    segments->removeSegment(0);
    EXPECT_EQ(segments->selectedSegmentIndex(), 0);
    EXPECT_EQ(segments->titleForSegment(0), QStringLiteral("Online"));
}

}  // namespace
