/*
 * Tests AlertView: a press reaches the delegate as clicked, will-dismiss and did-dismiss in that
 * order; show puts the alert into the key window and keeps views beneath from taking clicks; two
 * buttons sit side by side while more are stacked with cancel last; and with animation on, the
 * alert fades in before taking presses and is removed only after fading out. AlertWindow gives
 * each test a shown white 320 by 480 view and a recording delegate. The fading test switches
 * Animation::setInstant off and back on, since that setting outlasts a single test.
 */
#include <gtest/gtest.h>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

namespace {

using uikit::AlertView;
using uikit::View;

struct RecordingDelegate : uikit::AlertViewDelegate {
    void alertViewClickedButtonAtIndex(AlertView* alert, int index) override {
        // The tag is read from the alert passed in, so the test can tell the callback received the
        // alert it tagged 11.
        events.append(QString("clicked %1 tag %2").arg(index).arg(alert->tag()));
    }
    void alertViewWillDismissWithButtonIndex(AlertView*, int index) override {
        events.append(QString("will dismiss %1").arg(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView*, int index) override {
        events.append(QString("did dismiss %1").arg(index));
    }
    QStringList events;
};

// The view is shown in the constructor, so an alert shown later has a window to attach to; the
// first test checks that the alert's superview is this view.
struct AlertWindow {
    AlertWindow() {
        window.setBackgroundColor(Qt::white);
        window.show();
    }
    View window{QRectF(0, 0, 320, 480)};
    RecordingDelegate delegate;
};

TEST(AlertViewTest, ThePressedButtonsIndexReachesTheDelegateAndTheAlertCloses) {
    AlertWindow screen;
    QPointer<AlertView> alert =
        new AlertView("Notice", "A new version is ready.", &screen.delegate, "Cancel", {"Update"});
    alert->setTag(11);
    alert->show();
    // show takes no view; the alert finds its window itself, here the only one shown.
    ASSERT_EQ(alert->superview(), &screen.window);
    // Cancel takes index 0 and the others follow from 1, unlike ActionSheet, where cancel comes
    // last.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);

    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);

    EXPECT_EQ(screen.delegate.events,
              QStringList({"clicked 1 tag 11", "will dismiss 1", "did dismiss 1"}));
    // isShowing is already false right after the click, while the alert's deletion may come later,
    // hence the wait that follows.
    EXPECT_FALSE(alert->isShowing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 5000));
}

TEST(AlertViewTest, AnAlertShowsInTheKeyWindow) {
    uikit::Window other;
    other.makeKeyAndVisible();
    uikit::Window key;
    key.makeKeyAndVisible();
    // Raising the other window after key became key puts it on top; the alert still goes to key,
    // so the choice follows the key window and not the stacking order.
    other.raise();
    // A null delegate is accepted: the alert works with nobody listening.
    auto* alert = new AlertView("Notice", {}, nullptr, "Done");
    alert->show();
    EXPECT_EQ(alert->superview(), &key);
    // Dismissing without animation removes the alert so it does not linger over the window
    // afterwards.
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST(AlertViewTest, TheDimmedWindowTakesNoTouchesWhileTheAlertShows) {
    AlertWindow screen;
    int pressed = 0;
    auto* under = new uikit::PanelButton("Under", uikit::PanelButton::Look::Sheet, &screen.window);
    under->setFrame(QRectF(10, 10, 100, 40));
    under->setAction([&] { ++pressed; });
    auto* alert = new AlertView("Notice", "Busy", nullptr, "Done");
    alert->show();

    // (50, 30) lies inside the button's frame (10, 10, 100, 40), yet its action must not run while
    // the alert shows.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(pressed, 0);

    QTest::keyClick(alert, Qt::Key_Escape);  // Escape is the cancel button
    EXPECT_FALSE(alert->isShowing());
}

TEST(AlertViewTest, ButtonsSitSideBySideForTwoAndStackedOtherwise) {
    AlertWindow screen;
    auto* pair = new AlertView("通知", "登录失败，密码或用户名出错。", nullptr, "Cancel", {"Done"});
    pair->show();
    QRectF cancel = pair->buttonAtIndex(0)->frame();
    QRectF done = pair->buttonAtIndex(1)->frame();
    // An equal top and cancel ending left of where Done starts mean one row with cancel on the
    // left.
    EXPECT_EQ(cancel.top(), done.top());
    EXPECT_LT(cancel.right(), done.left());
    EXPECT_TRUE(
        mireval::test::screenshotShows(&screen.window, "alert-two-buttons",
                                       {pair, pair->buttonAtIndex(0), pair->buttonAtIndex(1)}));
    pair->dismissWithClickedButtonIndex(0, false);

    auto* column =
        new AlertView("Choose", "Three ways to go on, and a long message that wraps over lines.",
                      nullptr, "Cancel", {"First", "Second"});
    column->show();
    // With three buttons they stack: the two others top to bottom, then cancel below them.
    double cancelTop = column->buttonAtIndex(0)->frame().top();
    double firstTop = column->buttonAtIndex(1)->frame().top();
    double secondTop = column->buttonAtIndex(2)->frame().top();
    EXPECT_LT(firstTop, secondTop);
    EXPECT_LT(secondTop, cancelTop);  // cancel closes the column
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "alert-stacked-buttons",
                                               {column, column->buttonAtIndex(2)}));
}

TEST(AlertViewTest, AFadingAlertTakesPressesOnceShownAndFadesAway) {
    AlertWindow screen;
    // Animation is turned on so the alert fades in; presses are tried only once its alpha has
    // reached 1.0.
    uikit::Animation::setInstant(false);
    QPointer<AlertView> alert = new AlertView("Notice", "Fading", &screen.delegate, "Done");
    alert->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert->alpha() == 1.0; }, 5000));

    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    // Right after the click only clicked and will-dismiss have happened; the tag is 0 because none
    // was set. Did-dismiss waits until the fade-out ends and the alert is gone.
    EXPECT_EQ(screen.delegate.events, QStringList({"clicked 0 tag 0", "will dismiss 0"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 5000));
    EXPECT_EQ(screen.delegate.events.last(), "did dismiss 0");
    // Turning instant animation back on restores the setting the other tests rely on; failed
    // EXPECTs above do not return early, so this still runs.
    uikit::Animation::setInstant(true);
}

}  // namespace
