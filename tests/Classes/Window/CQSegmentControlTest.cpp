/*
 * Checks CQSegmentControl in three ways: how a touch maps to a segment, how the title and image
 * lists stay aligned as segments are inserted, changed and removed, and a screenshot of both
 * styles. The touch cases put a 200-point-wide control in a fresh window for each row and click at
 * control-local points with QTest.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/CQSegmentControl.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

#include <QTest>

namespace {

using mireval::test::filledImage;

// Makes count copies of one image of the given size, filled with color.
QList<uikit::Image> imagesOf(int count, QSize size, const QColor& color) {
    return QList<uikit::Image>(count, filledImage(size, color));
}

// The width is split evenly. Three segments are 200 / 3 = 66.67 wide, so x = 66 is segment 0, 67
// and 133 are segment 1, and 134 (past 133.33) is segment 2. x = 200, the control's right edge,
// goes to the last segment.
TEST(CQSegmentControlTest, ATouchSelectsTheSegmentUnderItAndTheRightEdgeTheLastOne) {
    struct Case {
        int segments;
        int x;
        int selected;
    };
    const Case cases[] = {
        {2, 0, 0},  {2, 99, 0},  {2, 100, 1}, {2, 199, 1}, {2, 200, 1}, {3, 0, 0},   {3, 66, 0},
        {3, 67, 1}, {3, 100, 1}, {3, 133, 1}, {3, 134, 2}, {3, 199, 2}, {3, 200, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.segments << " segments, x = " << row.x);
        uikit::Window window(QRectF(0, 0, 320, 100));
        // The titles are cut to the case's segment count.
        const QStringList titles = QStringList{"好友", "通讯录", "群组"}.mid(0, row.segments);
        auto* control = new CQSegmentControl(titles, CQSegmentControl::ImageStyle,
                                             QRectF(10, 10, 200, 30), &window);
        window.makeKeyAndVisible();
        int changes = 0;
        // Counts every value-changed event across both clicks. Two clicks must give two events
        // even though the second leaves the selection unchanged.
        control->addAction(uikit::ControlEventValueChanged, [&](uikit::Control*) { ++changes; });
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(row.x, 15));
        EXPECT_EQ(control->selectedSegmentIndex(), row.selected);
        // Touching the selected segment again tells the owner again.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(row.x, 15));
        EXPECT_EQ(control->selectedSegmentIndex(), row.selected);
        EXPECT_EQ(changes, 2);
    }
}

// Insertion accepts positions 0 up to the current count, where the last one appends. Both image
// lists grow with it, and new slots hold null images. Setting an image or removing a segment past
// the end is ignored. Removing a segment takes its images along, so the red highlight at 3 moves
// to 2.
TEST(CQSegmentControlTest, TitlesAndImagesStayInStepWithTheSegments) {
    CQSegmentControl control({"a", "b"}, CQSegmentControl::ImageStyle, QRectF(0, 0, 200, 30));
    const uikit::Image grey = filledImage(QSize(100, 30), Qt::gray);
    const uikit::Image blue = filledImage(QSize(100, 30), Qt::blue);
    const uikit::Image red = filledImage(QSize(100, 30), Qt::red);
    control.setNormalImageItems({grey, grey});
    control.setHighlightImageItems({blue, blue});

    control.insertSegment("first", 0);
    control.insertSegment("last", 3);
    control.insertSegment("beyond", 5);   // ignored
    control.insertSegment("before", -1);  // ignored
    EXPECT_EQ(control.items(), (QStringList{"first", "a", "b", "last"}));
    EXPECT_EQ(control.numberOfSegments(), 4);
    ASSERT_EQ(control.normalImageItems().size(), 4);
    EXPECT_TRUE(control.normalImageItems()[0].isNull());
    EXPECT_FALSE(control.normalImageItems()[1].isNull());
    EXPECT_TRUE(control.highlightImageItems()[3].isNull());

    control.setNormalImage(red, 0);
    control.setHighlightedImage(red, 3);
    control.setNormalImage(red, 4);  // ignored
    EXPECT_EQ(control.normalImageItems()[0].qImage(), red.qImage());
    EXPECT_EQ(control.highlightImageItems()[3].qImage(), red.qImage());
    EXPECT_EQ(control.normalImageItems().size(), 4);

    control.setTitleForSegment("A", 1);
    control.removeSegment(0);
    control.removeSegment(3);  // ignored
    EXPECT_EQ(control.items(), (QStringList{"A", "b", "last"}));
    EXPECT_EQ(control.titleForSegment(0), "A");
    EXPECT_EQ(control.normalImageItems().size(), 3);
    EXPECT_EQ(control.highlightImageItems()[2].qImage(), red.qImage());
}

TEST(CQSegmentControlTest, Screenshots) {
    // Puts two controls in one window: the image style, with filled images, light and white text
    // colours and segment 1 selected, and style 0 with segment 0 selected. The check only requires
    // a non-empty result from saving the screenshot.
    uikit::Window window(QRectF(0, 0, 320, 110));
    window.setBackgroundColor(QColor(230, 230, 230));
    auto* images = new CQSegmentControl({"好友", "通讯录", "群组"}, CQSegmentControl::ImageStyle,
                                        QRectF(10, 10, 300, 36), &window);
    images->setNormalImageItems(imagesOf(3, QSize(100, 36), QColor(90, 90, 90)));
    images->setHighlightImageItems(imagesOf(3, QSize(100, 36), QColor(40, 120, 220)));
    images->setUnselectedItemColor(QColor(220, 220, 220));
    images->setSelectedItemColor(Qt::white);
    images->setSelectedSegmentIndex(1);
    auto* bar = new CQSegmentControl({"全部", "男", "女"}, 0, QRectF(10, 62, 300, 36), &window);
    bar->setSelectedSegmentIndex(0);
    window.makeKeyAndVisible();
    EXPECT_FALSE(mireval::test::saveScreenshot(&window, "segment_control").isEmpty());
}

}  // namespace
