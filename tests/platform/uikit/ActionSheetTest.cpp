/*
 * Tests ActionSheet: buttons are indexed destructive first, then the others, then cancel; they are
 * laid out in that order at the bottom of the view the sheet is shown in; and a press reaches the
 * delegate as a click followed by a dismissal. RecordingDelegate writes each callback as a string
 * holding the index and the sheet's tag, so order and arguments are checked in one comparison. A
 * sheet without a cancel button reports index -1 and ignores Escape.
 */
#include <gtest/gtest.h>

#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

namespace {

using uikit::ActionSheet;
using uikit::View;

struct RecordingDelegate : uikit::ActionSheetDelegate {
    void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int index) override {
        // The tag is read from the sheet passed in, so the test can tell the callback received the
        // sheet it set up with tag 2.
        events.append(QString("clicked %1 tag %2").arg(index).arg(sheet->tag()));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet*, int index) override {
        events.append(QString("did dismiss %1").arg(index));
    }
    QStringList events;
};

TEST(ActionSheetTest, IndexesRunDestructiveOthersCancelAndReachTheDelegate) {
    View window(QRectF(0, 0, 320, 480));
    window.setBackgroundColor(Qt::white);
    window.show();
    RecordingDelegate delegate;
    // The QPointer turns null once the sheet is deleted, which lets the test wait for the sheet to
    // go away after dismissal.
    QPointer<ActionSheet> sheet = new ActionSheet("Remove this conversation?", &delegate, "Cancel",
                                                  "Done", {"Keep the photos"});
    sheet->setTag(2);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(&window);

    // The buttons sit in index order at the bottom of the view.
    QRectF destructive =
        sheet->buttonAtIndex(0)->convertRectToView(sheet->buttonAtIndex(0)->bounds(), &window);
    QRectF cancel =
        sheet->buttonAtIndex(2)->convertRectToView(sheet->buttonAtIndex(2)->bounds(), &window);
    EXPECT_LT(destructive.top(), cancel.top());
    // With a 480-point window, a bottom edge above 440 and at most 480 places the cancel button in
    // the last 40 points, at the bottom of the view.
    EXPECT_GT(cancel.bottom(), 440);
    EXPECT_LE(cancel.bottom(), 480);
    EXPECT_TRUE(mireval::test::screenshotShows(
        &window, "action-sheet", {sheet, sheet->buttonAtIndex(0), sheet->buttonAtIndex(2)}));

    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);

    // This delegate records only click and did-dismiss, so these two strings are the whole
    // sequence for one press.
    EXPECT_EQ(delegate.events, QStringList({"clicked 0 tag 2", "did dismiss 0"}));
    // The sheet may be deleted after the click returns, so the test polls for up to 5000 ms
    // instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
}

TEST(ActionSheetTest, ASheetWithoutTitleOrCancelStillShowsItsButtons) {
    View window(QRectF(0, 0, 320, 480));
    window.show();
    RecordingDelegate delegate;
    // With no title, no cancel and no other titles, only the destructive "Clear all" is counted,
    // so there is one button and it has index 0.
    auto* sheet = new ActionSheet({}, &delegate, {}, "Clear all");
    EXPECT_EQ(sheet->cancelButtonIndex(), -1);
    EXPECT_EQ(sheet->numberOfButtons(), 1);
    sheet->showInView(&window);
    QTest::keyClick(sheet, Qt::Key_Escape);  // no cancel button: Escape does nothing
    EXPECT_TRUE(sheet->isShowing());
    sheet->dismissWithClickedButtonIndex(0, false);
    // Dismissing in code skips the click callback; only the did-dismiss event is recorded.
    EXPECT_EQ(delegate.events, QStringList({"did dismiss 0"}));
}

}  // namespace
