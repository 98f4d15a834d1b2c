/*
 * Tests DatePicker through its picker wheel: tapping the row below a column's selection selects
 * the next value, the date is clamped to the days in the month and to the maximum date,
 * value-changed fires only when the date really changes, and time mode shows two columns.
 */
#include <gtest/gtest.h>

#include "platform/uikit/DatePicker.h"
#include "platform/uikit/PickerView.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

namespace {

using uikit::DatePicker;

// Taps the row just below the selection band of `component`: the next value.
void tapNext(DatePicker& picker, int component) {
    uikit::PickerView* wheel = picker.pickerView();
    // The row after the selected one; rowRect gives its rect in the wheel, and the tap lands at
    // its centre.
    int next = wheel->selectedRowInComponent(component) + 1;
    QTest::mouseClick(wheel, Qt::LeftButton, {},
                      wheel->rowRect(next, component).center().toPoint());
}

TEST(DatePickerTest, SettlingAColumnChangesTheDateWithinItsLimits) {
    DatePicker picker(QRectF(0, 0, 320, 216));
    picker.setMode(DatePicker::Mode::Date);
    picker.setDate(QDateTime(QDate(2024, 1, 31), QTime(9, 30)));
    picker.setMaximumDate(QDateTime(QDate(2024, 3, 10), QTime(23, 59)));
    int changes = 0;
    picker.addAction(uikit::ControlEventValueChanged, [&](uikit::Control*) { ++changes; });
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

    tapNext(picker, 1);  // January 31 -> February, whose last day is the 29th in 2024
    EXPECT_EQ(picker.date().date(), QDate(2024, 2, 29));
    // The day column (2) now offers only February's 29 days.
    EXPECT_EQ(picker.pickerView()->numberOfRowsInComponent(2), 29);
    tapNext(picker, 1);  // March 29 lies past the maximum
    // March 29 lies after March 10 23:59, so the date becomes the maximum itself, its time
    // included.
    EXPECT_EQ(picker.date(), QDateTime(QDate(2024, 3, 10), QTime(23, 59)));
    EXPECT_EQ(changes, 2);
    // Years run from 1900 to the maximum's year: 2024 - 1900 + 1 = 125 rows.
    EXPECT_EQ(picker.pickerView()->numberOfRowsInComponent(0), 2024 - 1900 + 1);
    EXPECT_TRUE(mireval::test::screenshotShows(&picker, "date-picker", {picker.pickerView()}));

    tapNext(picker, 1);  // April: still the maximum, so nothing changed
    // April clamps to the same maximum, so the date does not change and no third event fires.
    EXPECT_EQ(changes, 2);
}

TEST(DatePickerTest, TimeModeTurnsHoursAndMinutes) {
    DatePicker picker(QRectF(0, 0, 320, 216));
    picker.setMode(DatePicker::Mode::Time);
    picker.setDate(QDateTime(QDate(2026, 12, 12), QTime(23, 58)));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

    // In time mode column 1 holds the minutes, so 23:58 moves to 23:59 on the same day.
    tapNext(picker, 1);
    EXPECT_EQ(picker.date(), QDateTime(QDate(2026, 12, 12), QTime(23, 59)));
    EXPECT_EQ(picker.pickerView()->numberOfComponents(), 2);
}

}  // namespace
