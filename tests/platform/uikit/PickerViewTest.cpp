/*
 * Tests a two-column picker whose model acts as both its data source and its delegate. The model
 * logs every selection callback, so the tests can tell selections made in code, which must stay
 * silent, from drags, taps and wheel turns. The fixture wires the model in, shows a 320×480 window
 * with the picker near its bottom, and waits for exposure before any QTest input is sent. Reloads
 * after the row count shrinks must pull the selection back into range.
 */
#include <gtest/gtest.h>

#include "platform/uikit/PickerView.h"
#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"
#include "tests/support/ui/Screenshot.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace {

using uikit::PickerView;

// Numbers 0..n-1 in the first column, the letters A..Z in the second.
struct NumbersAndLetters : uikit::PickerViewDataSource, uikit::PickerViewDelegate {
    int numbers = 100;
    // Every didSelectRow call is appended in order; the tests compare the whole vector to prove
    // both which callbacks came and that no others did.
    std::vector<std::pair<int, int>> chosen;  // (row, component)

    int numberOfComponents(PickerView*) override { return 2; }
    int numberOfRowsInComponent(PickerView*, int component) override {
        // Public and read on each call, so a test can change it and then reload the column.
        return component == 0 ? numbers : 26;
    }
    QString titleForRow(PickerView*, int row, int component) override {
        // Rows of column 1 run 0..25, so 'A' + row stays within A..Z.
        return component == 0 ? QString::number(row) : QString(QChar('A' + row));
    }
    void didSelectRow(PickerView*, int row, int component) override {
        chosen.emplace_back(row, component);
    }
    double widthForComponent(PickerView*, int component) override {
        // Column 1 answers 0, and the first test expects it to get the remaining 120 points of the
        // 320-point picker after column 0 takes 200.
        return component == 0 ? 200 : 0;
    }
};

struct PickerFixture {
    uikit::View window{QRectF(0, 0, 320, 480)};
    PickerView* picker = new PickerView(QRectF(0, 264, 320, PickerView::defaultHeight), &window);
    NumbersAndLetters model;

    PickerFixture() {
        picker->setDataSource(&model);
        picker->setDelegate(&model);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Centre of the selected row's rect, which is a point on the selection band; used as the drag
    // start and the wheel position.
    QPoint bandPoint(int component) const {
        return picker->rowRect(picker->selectedRowInComponent(component), component)
            .center()
            .toPoint();
    }
};

TEST(PickerViewTest, DragsTapsAndTheWheelSettleOnRows) {
    PickerFixture fixture;
    PickerView* picker = fixture.picker;
    // Selecting in code raises no didSelectRow, which the next line checks.
    picker->selectRow(5, 0);
    EXPECT_TRUE(fixture.model.chosen.empty());
    EXPECT_EQ(picker->componentRect(1), QRectF(200, 0, 120, PickerView::defaultHeight));

    // Dragging up by two rows and a bit settles two rows further.
    QPoint start = fixture.bandPoint(0);
    QTest::mousePress(picker, Qt::LeftButton, {}, start);
    QTest::mouseMove(picker, start - QPoint(0, 45));
    QTest::mouseMove(picker, start - QPoint(0, 85));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, start - QPoint(0, 85));
    EXPECT_EQ(picker->selectedRowInComponent(0), 7);

    // A tap on the row below the band in the letters column.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowRect(1, 1).center().toPoint());
    // Before the click, column 1 sits at row 0, so the row below the band is row 1.
    EXPECT_EQ(picker->selectedRowInComponent(1), 1);

    // The wheel turned towards the user moves on by one row.
    QPointF over = fixture.bandPoint(1);
    // A delta of (0, -120) is one standard wheel notch; its negative y is the turn towards the
    // user, and the test expects row 1 to become 2.
    QWheelEvent wheel(over, picker->mapToGlobal(over), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(picker, &wheel);
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);

    // Exactly three callbacks: the drag reports only the row it settles on, 7, and not the row it
    // passed on the way.
    EXPECT_EQ(fixture.model.chosen, (std::vector<std::pair<int, int>>{{7, 0}, {1, 1}, {2, 1}}));
    // The picker must be visible, inside the window and drawn in the captured picture.
    EXPECT_TRUE(mireval::test::screenshotShows(&fixture.window, "picker-view", {picker}));
}

TEST(PickerViewTest, DraggingPastTheEndsStopsAtTheFirstAndLastRows) {
    PickerFixture fixture;
    PickerView* picker = fixture.picker;
    QPoint start = fixture.bandPoint(0);
    QTest::mousePress(picker, Qt::LeftButton, {}, start);
    // A 200-point drag down from row 0 tries to go above the first row.
    QTest::mouseMove(picker, start + QPoint(0, 200));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, start + QPoint(0, 200));
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    // The drag ended on the row already selected, so no callback is expected.
    EXPECT_TRUE(fixture.model.chosen.empty());

    picker->selectRow(99, 0);
    fixture.model.numbers = 10;
    picker->reloadComponent(0);
    // After shrinking to 10 rows, selection 99 is pulled back to the last row, 9.
    EXPECT_EQ(picker->selectedRowInComponent(0), 9);
    fixture.model.numbers = 0;
    picker->reloadAllComponents();
    // With no rows at all, the selected row reads -1.
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
}

}  // namespace
