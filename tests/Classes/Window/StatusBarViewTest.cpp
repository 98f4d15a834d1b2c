/*
 * Tests of StatusBarView, the notice laid over the top 20 points of a window. NoticeWindow builds
 * that window with a notice carrying a message. The tests show the notice with or without a delay
 * and check when it hides again and that its alpha is reset. They also check that a fresh notice
 * is not taken away by an earlier fade, and that clicks pass through to the controls below.
 * Animations run instantly except where RealAnimations turns on real timing for one test.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/StatusBarView.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Upper bound for every wait, so a notice that never hides fails the test instead of hanging it.
constexpr int kWaitMilliseconds = 5000;

// Animations that take their time for one test.
struct RealAnimations {
    // The destructor restores instant animations so later tests do not wait on fades.
    RealAnimations() { uikit::Animation::setInstant(false); }
    ~RealAnimations() { uikit::Animation::setInstant(true); }
};

// A window with the notice over its top, as the program has it.
struct NoticeWindow {
    NoticeWindow() {
        // Points the main bundle at the build's resources folder for whatever the notice loads
        // from it.
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        window.setBackgroundColor(Qt::white);
        window.makeKeyAndVisible();
        notice = new StatusBarView(QRectF(0, 0, 320, 20), &window);
        notice->messageLable()->setText(QStringLiteral("收到新消息"));
    }
    // Requires near-full alpha too, so a notice still partly faded counts as not shown.
    bool shown() const { return !notice->isHidden() && notice->alpha() > 0.99; }

    uikit::Window window;
    StatusBarView* notice;
};

TEST(StatusBarViewTest, ANoticeIsHiddenAtRestAndShownUntilItsDelayIsOver) {
    struct Case {
        const char* name;
        bool animated;
        bool dismissAnimated;
    };
    const Case cases[] = {
        {"at once", false, false},
        {"fading both ways (instant animations)", true, true},
        {"fading in only", true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        NoticeWindow screen;
        EXPECT_TRUE(screen.notice->isHidden());
        screen.notice->messageAlertWithAnimation(row.animated, row.dismissAnimated, 2);
        EXPECT_TRUE(screen.shown());
        EXPECT_EQ(screen.notice->scheduledDismissal(), std::optional<double>(2));

        // A second notice while the first is up stays its own full delay, and only one hiding
        // is left waiting.
        screen.notice->messageAlertWithAnimation(row.animated, row.dismissAnimated, 0.05);
        // The second call replaces the pending dismissal of 2 seconds with 0.05, so the notice
        // hides after the shorter delay alone.
        EXPECT_EQ(screen.notice->scheduledDismissal(), std::optional<double>(0.05));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.notice->isHidden(); }, kWaitMilliseconds));
        // Alpha is back at 1 after hiding, so the next show starts fully opaque.
        EXPECT_EQ(screen.notice->alpha(), 1);  // ready for the next notice
        EXPECT_EQ(screen.notice->scheduledDismissal(), std::nullopt);

        // Shown without a delay, it stays until dismissed.
        screen.notice->showMessageAlertWithAnimation(row.animated);
        EXPECT_EQ(screen.notice->scheduledDismissal(), std::nullopt);
        screen.notice->dismissMessageAlertWithAnimation(row.dismissAnimated);
        EXPECT_TRUE(screen.notice->isHidden());
    }
}

TEST(StatusBarViewTest, AFadingNoticeStaysUpUntilItsFadeIsOverAndANewNoticeOutlivesTheFade) {
    RealAnimations real;
    NoticeWindow screen;
    screen.notice->showMessageAlertWithAnimation(false);
    QElapsedTimer clock;
    clock.start();
    screen.notice->dismissMessageAlertWithAnimation(true);
    EXPECT_FALSE(screen.notice->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.notice->isHidden(); }, kWaitMilliseconds));
    // The fade lasts 0.8 s; 20 ms of slack allows for timer granularity.
    EXPECT_GE(clock.elapsed(), 0.8 * 1000 - 20);
    EXPECT_EQ(screen.notice->alpha(), 1);

    // A notice shown while the last one fades out stays wholly shown: neither that fade nor
    // its end takes it away.
    screen.notice->showMessageAlertWithAnimation(false);
    screen.notice->dismissMessageAlertWithAnimation(true);
    screen.notice->showMessageAlertWithAnimation(false);
    double faintest = 1;
    QElapsedTimer fade;
    fade.start();
    // Alpha is sampled every 20 ms through the whole fade plus 300 ms; any dip below 1 would show
    // in faintest.
    while (fade.elapsed() < StatusBarView::FadeSeconds * 1000 + 300) {
        QTest::qWait(20);
        faintest = std::min(faintest, screen.notice->alpha());
    }
    EXPECT_DOUBLE_EQ(faintest, 1);
    EXPECT_TRUE(screen.shown());
}

TEST(StatusBarViewTest, TouchesGoThroughTheNoticeToTheButtonsBelow) {
    NoticeWindow screen;
    auto* back = new uikit::Button(QRectF(5, 5, 60, 30), &screen.window);
    back->setTitle(QStringLiteral("返回"), uikit::ControlStateNormal);
    int taps = 0;
    back->addAction(uikit::ControlEventTouchUpInside, [&](uikit::Control*) { ++taps; });
    screen.notice->messageAlertWithAnimation(false, false, 60);
    // (30,10) lies inside both the notice (0..320 by 0..20) and the button (5..65 by 5..35), so
    // one counted tap shows the click passed through.
    QTest::mouseClick(screen.window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(taps, 1);
}

TEST(StatusBarViewTest, Screenshot) {
    NoticeWindow screen;
    screen.notice->messageAlertWithAnimation(false, false, 60);
    EXPECT_TRUE(
        mireval::test::screenshotShows(&screen.window, "status_bar_notice", {screen.notice}));
}

}  // namespace
