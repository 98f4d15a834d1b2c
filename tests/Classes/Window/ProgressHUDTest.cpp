/*
 * Tests a progress panel laid over a host view: which indicator each mode puts up, how the
 * captions and the panel are sized, what the panel draws, and when its delegate hears that it was
 * hidden. Each test builds its own 320 x 480 host, mostly through HudScreen. RealAnimations and
 * StillClock change global animation and clock behaviour for one scope and set them back in their
 * destructors. Layout is checked row by row from kLayoutCases: textFor builds each caption and
 * checkCaptionLabel checks each label below the content above it. Timing tests run the event loop
 * with QTest::qWaitFor, bounded by kWaitMilliseconds, and count delegate calls.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/MBRoundProgressView.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/ProgressHUDDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

namespace {

using uikit::View;

// Upper bound for every event-loop wait; a wait that runs out returns false, so the ASSERT_TRUE
// around it ends the case instead of hanging.
constexpr int kWaitMilliseconds = 5000;

// Counts hudWasHidden calls so a hide reported twice shows up as a count of 2; onHidden lets a
// test act inside the callback, as the one that deletes its panel does.
struct CountingDelegate : ProgressHUDDelegate {
    void hudWasHidden() override {
        ++hidings;
        if (onHidden) {
            onHidden();
        }
    }
    int hidings = 0;
    std::function<void()> onHidden;
};

// A 320 x 480 screen with a panel over it, not shown yet.
struct HudScreen {
    // The panel is both parented to the host and added as its subview, and the delegate is a
    // member, so it lives as long as the screen does.
    HudScreen() {
        host.setBackgroundColor(Qt::white);
        host.show();
        hud = new ProgressHUD(&host);
        host.addSubview(hud);
        hud->setDelegate(&delegate);
    }
    // Visible means not hidden and fully faded in; the 0.99 bound rules out a panel that is still
    // fading in or out.
    bool panelVisible() const { return !hud->isHidden() && hud->alpha() > 0.99; }

    View host{QRectF(0, 0, 320, 480)};
    // QPointer turns null if the panel is deleted, so tests can detect a panel that has removed
    // itself.
    QPointer<ProgressHUD> hud;
    CountingDelegate delegate;
};

// Animations that take their time for one test.
struct RealAnimations {
    RealAnimations() { uikit::Animation::setInstant(false); }
    // Animation::setInstant is global and is set back to true here, so tests that hold no
    // RealAnimations get instant animations.
    ~RealAnimations() { uikit::Animation::setInstant(true); }
};

// The foundation clock standing still until the test moves it.
struct StillClock {
    StillClock() {
        // The source returns the member `now`, so the clock reads whatever advance last set; an
        // empty source is handed back on destruction.
        foundation::Clock::setSource([this] { return now; });
    }
    ~StillClock() { foundation::Clock::setSource({}); }
    // Rounds to whole milliseconds: advance(0.5) adds 500 ms and advance(2.5) adds 2500 ms.
    void advance(double seconds) { now = now.addMSecs(std::llround(seconds * 1000)); }
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
};

// Words that reach at least `width` points on one line in `font`.
QString captionOfWidth(double width, const QFont& font) {
    QString text;
    while (uikit::StringDrawing::sizeWithFont(text, font).width() < width) {
        // Appends the letters a to e and then a space, giving "abcde abcde ...", so long captions
        // have word breaks to wrap at; it stops at the first length that reaches `width`.
        text += text.size() % 6 == 5 ? QChar(' ') : QChar(char16_t(u'a' + text.size() % 6));
    }
    return text;
}

double lineHeight(const QString& text, const QFont& font) {
    return uikit::StringDrawing::sizeWithFont(text, font).height();
}

// Looks the label up by object name; findChild returns nullptr when no child has that name.
uikit::Label* captionLabel(ProgressHUD* hud, const char* name) {
    return hud->findChild<uikit::Label*>(name);
}

TEST(ProgressHUDTest, EachModeShowsItsIndicator) {
    HudScreen screen;
    ProgressHUD* hud = screen.hud;
    auto* spinner = qobject_cast<uikit::ActivityIndicatorView*>(hud->indicator());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->style(), uikit::ActivityIndicatorViewStyle::WhiteLarge);
    // A new panel starts in Indeterminate mode with a large white spinner that is already
    // animating.
    EXPECT_TRUE(spinner->isAnimating());

    // Progress is set before the switch, so the round view must pick up the current progress
    // (0.25) when it is made.
    hud->setProgress(0.25f);
    hud->setMode(ProgressHUD::Determinate);
    QPointer<View> round = hud->indicator();
    ASSERT_NE(qobject_cast<MBRoundProgressView*>(round), nullptr);
    EXPECT_EQ(round->frame().size(), QSizeF(37, 37));
    EXPECT_FLOAT_EQ(qobject_cast<MBRoundProgressView*>(round)->progress(), 0.25f);
    hud->setProgress(0.75f);
    EXPECT_FLOAT_EQ(qobject_cast<MBRoundProgressView*>(round)->progress(), 0.75f);
    hud->setMode(ProgressHUD::Determinate);  // the same mode again keeps the indicator
    EXPECT_EQ(hud->indicator(), round);

    hud->setMode(ProgressHUD::CustomView);  // no custom view yet: the spinner
    // Leaving Determinate deletes the round view, which turns its QPointer null.
    EXPECT_TRUE(round.isNull());
    EXPECT_NE(qobject_cast<uikit::ActivityIndicatorView*>(hud->indicator()), nullptr);
    QPointer<View> check = new View(QRectF(0, 0, 30, 24));
    hud->setCustomView(check);
    EXPECT_EQ(hud->indicator(), check);
    EXPECT_FALSE(check->isHidden());
    EXPECT_EQ(check->frame().size(), QSizeF(30, 24));
    // 30 points of custom view plus 20 on each side gives 70.
    EXPECT_FLOAT_EQ(hud->panelWidth(), 70);

    hud->setMode(ProgressHUD::Indeterminate);  // the custom view waits, unshown, for mode 2
    // Unlike the round view, the custom view outlives the mode change; it is only hidden.
    ASSERT_FALSE(check.isNull());
    EXPECT_TRUE(check->isHidden());
    hud->setMode(ProgressHUD::CustomView);
    EXPECT_EQ(hud->indicator(), check);
}

// What a caption holds and the label it should get.
struct CaptionCase {
    double minWidth;    // the text is made at least this wide; 0 for none, -1 for "OK", -2 for
                        // 10 points wider than the caption
    double labelWidth;  // expected; 0 for the text's own width
    bool wraps;         // expected on two lines, the label 40 points higher
};

// One layout row; xOffset and yOffset move the panel's centre away from the screen's centre.
struct LayoutCase {
    const char* name;
    CaptionCase caption;
    CaptionCase detail;
    float xOffset, yOffset;
    double panelWidth;  // expected; 0 for the caption's own width + 40, -1 for the detail's
};

// Worked widths: no captions gives 37 + 40 = 77. Captions are capped at 220 and wrap, giving 220 +
// 40 = 260, even when asked for 300. A 100-point detail under "OK" gives 100 + 40. A detail 10
// points wider than a 180-point caption still fits the caption's panel of 180 + 40.
const LayoutCase kLayoutCases[] = {
    {"no captions", {0, 0, false}, {0, 0, false}, 0, 0, 77},
    {"short caption", {-1, 0, false}, {0, 0, false}, 0, 0, 77},
    {"caption of 150 points", {150, 0, false}, {0, 0, false}, 0, 0, 0},
    {"caption over 220 points", {240, 220, true}, {0, 0, false}, 0, 0, 260},
    {"caption over the view's width - 40", {300, 220, true}, {0, 0, false}, 0, 0, 260},
    {"short caption, detail over 220", {-1, 0, false}, {240, 220, true}, 0, 0, 260},
    {"offsets, detail wider than the panel", {-1, 0, false}, {100, 0, false}, 10, -20, -1},
    // A detail wider than the caption but narrower than its panel leaves the panel as it is.
    {"detail inside the caption's panel", {180, 0, false}, {-2, 0, false}, 0, 0, 0},
};

// captionWidth matters only for -2; the caller passes 0 when building the caption itself.
QString textFor(const CaptionCase& caption, const QFont& font, double captionWidth) {
    if (caption.minWidth == -1) {
        return "OK";
    }
    return captionOfWidth(caption.minWidth == -2 ? captionWidth + 10 : caption.minWidth, font);
}

double ownWidth(const QString& text, const QFont& font) {
    return uikit::StringDrawing::sizeWithFont(text, font).width();
}

// Checks the label of a caption laid out `top` points down; returns its frame.
QRectF checkCaptionLabel(uikit::Label* label, const QString& text, const QFont& font,
                         const CaptionCase& expected, double top, double xOffset) {
    // A label is hidden exactly when its text is empty; the empty frame returned then leaves the
    // caller's content unchanged.
    EXPECT_EQ(label->isHidden(), text.isEmpty());
    if (text.isEmpty()) {
        return {};
    }
    double width = expected.labelWidth > 0 ? expected.labelWidth : ownWidth(text, font);
    // One line's height, plus 40 when the text is expected to wrap onto a second line.
    double height = lineHeight(text, font) + (expected.wraps ? 40 : 0);
    QRectF frame = label->frame();
    EXPECT_NEAR(frame.width(), width, 0.01);
    EXPECT_NEAR(frame.height(), height, 0.01);
    EXPECT_DOUBLE_EQ(frame.top(), top);
    // Labels are centred on the 320-point screen and floored: a 220-point label with no offset
    // starts at floor(50) = 50.
    EXPECT_DOUBLE_EQ(frame.left(), std::floor((320 - width) / 2 + xOffset));
    EXPECT_EQ(label->text(), text);
    // Lays the text out again in the label's own frame, so the frame must hold exactly the
    // expected number of lines.
    auto lines = uikit::StringDrawing::layout(text, label->font(), frame.size(),
                                              uikit::LineBreakMode::WordWrap);
    EXPECT_EQ(lines.size(), expected.wraps ? 2 : 1);
    return frame;
}

TEST(ProgressHUDTest, LayoutSizesTheCaptionsAndThePanel) {
    for (const LayoutCase& row : kLayoutCases) {
        SCOPED_TRACE(row.name);
        HudScreen screen;
        ProgressHUD* hud = screen.hud;
        QFont font = hud->labelFont();
        QFont detailFont = hud->detailsLabelFont();
        // The caption is built first because a -2 detail is sized from the caption's width.
        QString caption = textFor(row.caption, font, 0);
        QString detail = textFor(row.detail, detailFont, ownWidth(caption, font));
        hud->setXOffset(row.xOffset);
        hud->setYOffset(row.yOffset);
        hud->setLabelText(caption);
        hud->setDetailsLabelText(detail);

        // Resolves the row's panelWidth: a positive value as given, 0 for the caption's width +
        // 40, -1 for the detail's width + 40.
        double panelWidth = row.panelWidth > 0    ? row.panelWidth
                            : row.panelWidth == 0 ? ownWidth(caption, font) + 40
                                                  : ownWidth(detail, detailFont) + 40;
        EXPECT_NEAR(hud->panelWidth(), panelWidth, 0.01);
        QRectF indicator = hud->indicator()->frame();
        EXPECT_EQ(indicator.size(), QSizeF(37, 37));
        // (320 - 37) / 2 = 141.5, floored to 141 before the x offset is added.
        EXPECT_DOUBLE_EQ(indicator.left(), std::floor((320 - 37) / 2.0 + row.xOffset));
        // Content starts as the indicator's frame, and each shown label must start 4 points below
        // its bottom; a hidden caption leaves content as it is, so the detail then sits 4 points
        // below the indicator.
        QRectF content = indicator;
        for (auto [label, text, labelFont, expected] :
             {std::tuple(captionLabel(hud, "label"), caption, font, row.caption),
              std::tuple(captionLabel(hud, "detailsLabel"), detail, detailFont, row.detail)}) {
            QRectF frame = checkCaptionLabel(label, text, labelFont, expected, content.bottom() + 4,
                                             row.xOffset);
            if (!frame.isEmpty()) {
                content.setBottom(frame.bottom());
            }
        }
        // The panel, centred with the offsets, holds its content with 20 points around it and
        // 4 points between the indicator and each caption.
        double height = hud->panelHeight();
        // 20 points above and 20 below the content.
        EXPECT_NEAR(height, content.height() + 40, 0.01);
        double panelTop = std::floor((480 - height) / 2 + row.yOffset);
        // The tolerance of 1 covers the flooring of both the panel top and the indicator's
        // position.
        EXPECT_NEAR(indicator.top() - panelTop, 20, 1);
    }
}

// The top left corner of a centred panel on the 320 x 480 screen.
QPoint panelTopLeft(const ProgressHUD& hud) {
    // Matches the layout's flooring, but only for panels with no offsets.
    return QPoint(int(std::floor((320 - hud.panelWidth()) / 2)),
                  int(std::floor((480 - hud.panelHeight()) / 2)));
}

// A white tick on a clear background, as the screens show for a result.
uikit::Image checkmark() {
    // Same 37 x 37 size as the other indicators, so the panel keeps its usual size in mode 2.
    QImage pixels(37, 37, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(7, 19), QPointF(15, 27), QPointF(30, 10)}));
    return uikit::Image(pixels);
}

TEST(ProgressHUDTest, TheThreeModesDrawOnARoundedDarkPanel) {
    struct Shot {
        const char* name;
        int mode;
        QString caption;
        QString detail;
    };
    const Shot shots[] = {
        {"hud-mode-0-spinner", ProgressHUD::Indeterminate, "正在登录...", ""},
        {"hud-mode-1-progress", ProgressHUD::Determinate, "Sending picture",
         "60% of 120 KB sent, please wait until the upload is over"},
        {"hud-mode-2-checkmark", ProgressHUD::CustomView, "已发送", ""},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        HudScreen screen;
        ProgressHUD* hud = screen.hud;
        // Every shot gets the custom view; only the CustomView shot should show it.
        hud->setCustomView(new uikit::ImageView(checkmark()));
        hud->setProgress(0.6f);
        hud->setMode(shot.mode);
        hud->setLabelText(shot.caption);
        hud->setDetailsLabelText(shot.detail);
        // Showing without animation makes the panel fully visible at once, so the grab sees its
        // final look.
        hud->show(false);
        ASSERT_TRUE(screen.panelVisible());
        QImage image = screen.host.grab().toImage();
        EXPECT_FALSE(mireval::test::saveScreenshot(&screen.host, shot.name).isEmpty());

        // Black at 0.8 over white inside the panel, but not in its rounded corner.
        QPoint corner = panelTopLeft(*hud);
        // Black at alpha 0.8 over white leaves 255 x 0.2 = 51 in each channel.
        EXPECT_NEAR(image.pixelColor(corner + QPoint(6, 12)).red(), 51, 6);
        // Point (1, 1) lies inside the rounded corner's curve, so the white behind shows through.
        EXPECT_GT(image.pixelColor(corner + QPoint(1, 1)).red(), 200);
        // Three points left of the panel is the host's white background.
        EXPECT_EQ(image.pixelColor(corner + QPoint(-3, 12)), QColor(Qt::white));
        if (shot.mode == ProgressHUD::Determinate) {
            // The pie fills clockwise from the top: at 60 % the right half is white, the
            // upper left quarter still dark.
            QPointF centre = hud->indicator()->frame().center();
            EXPECT_GT(image.pixelColor((centre + QPointF(8, 0)).toPoint()).red(), 230);
            EXPECT_LT(image.pixelColor((centre + QPointF(-8, -8)).toPoint()).red(), 120);
        }
    }
}

TEST(ProgressHUDTest, OpacityIsTheAlphaOfThePanelsFill) {
    HudScreen screen;
    screen.hud->setOpacity(0.4f);
    screen.hud->show(false);
    QImage image = screen.host.grab().toImage();
    // Alpha 0.4 over white leaves 255 x 0.6 = 153.
    EXPECT_NEAR(image.pixelColor(panelTopLeft(*screen.hud) + QPoint(6, 12)).red(), 153, 6);
}

TEST(ProgressHUDTest, EveryHideTellsTheDelegateOnce) {
    struct Case {
        const char* name;
        bool animated;
        bool realAnimations;
    };
    const Case cases[] = {
        {"at once", false, true},
        {"animated, instant animations", true, false},
        {"animated, fading for 0.3 s", true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Holds RealAnimations only for rows that need real fades; it is destroyed at the end of
        // the row, which makes animations instant again.
        std::optional<RealAnimations> real;
        if (row.realAnimations) {
            real.emplace();
        }
        HudScreen screen;
        // Two rounds check that a panel can be shown again after a hide and that the count rises
        // by one each time.
        for (int round = 1; round <= 2; ++round) {
            screen.hud->show(row.animated);
            // Zooming in from 1.5 times its size, the panel ends at its own.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return screen.panelVisible() &&
                           screen.hud->indicator()->frame().size() == QSizeF(37, 37);
                },
                kWaitMilliseconds));
            QElapsedTimer clock;
            clock.start();
            screen.hud->hide(row.animated);
            bool fades = row.animated && row.realAnimations;
            if (fades) {
                screen.hud->hide(row.animated);  // joins the hide under way
            }
            // Without a real fade the delegate is told before hide returns; with one, the count
            // still lags one behind until the fade ends.
            EXPECT_EQ(screen.delegate.hidings, fades ? round - 1 : round);
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen.delegate.hidings == round; },
                                        kWaitMilliseconds));
            if (fades) {
                // 290 ms leaves 10 ms of slack under the 0.3 s fade.
                EXPECT_GE(clock.elapsed(), 290);
            }
            EXPECT_TRUE(screen.hud->isHidden());
            EXPECT_EQ(screen.hud->alpha(), 0);
        }
        // Lets any late event run once more, so a second report from either round would show up
        // here.
        QTest::qWait(0);
        EXPECT_EQ(screen.delegate.hidings, 2);
    }
}

TEST(ProgressHUDTest, DisappearsOnceAfterTheGivenTime) {
    RealAnimations real;
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        HudScreen screen;
        screen.hud->show(false);
        QElapsedTimer clock;
        clock.start();
        screen.hud->disappearedAfterTime(0.2, animated);
        screen.hud->disappearedAfterTime(0.3, animated);  // replaces the first
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return screen.delegate.hidings == 1; }, kWaitMilliseconds));
        // The panel waits 0.3 s from the second call; a fade adds 0.3 s more, giving 590 with
        // slack against 290 without it.
        EXPECT_GE(clock.elapsed(), animated ? 590 : 290);
        EXPECT_TRUE(screen.hud->isHidden());
        // A later timer that fires after the panel's would have seen a second hide.
        bool later = false;
        foundation::Timer marker(0.3, false, [&] { later = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, kWaitMilliseconds));
        EXPECT_EQ(screen.delegate.hidings, 1);
    }
}

TEST(ProgressHUDTest, AHideWaitsForTheMinimumShowTime) {
    struct Case {
        double shownSeconds;
        int waitMilliseconds;
    };
    for (Case row : {Case{0.5, 1500}, Case{2.5, 0}}) {
        SCOPED_TRACE(row.shownSeconds);
        StillClock still;
        HudScreen screen;
        // With a minimum of 2 s, a panel shown for 0.5 s must stay up another 1.5 s, while one
        // shown for 2.5 s hides at once.
        screen.hud->setMinShowTime(2);
        screen.hud->show(false);
        // Only the foundation clock jumps ahead; the rest of the wait still runs in real time,
        // which the elapsed check measures.
        still.advance(row.shownSeconds);
        QElapsedTimer clock;
        clock.start();
        screen.hud->hide(false);
        EXPECT_EQ(screen.delegate.hidings, row.waitMilliseconds > 0 ? 0 : 1);
        EXPECT_EQ(screen.panelVisible(), row.waitMilliseconds > 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return screen.delegate.hidings == 1; }, kWaitMilliseconds));
        // 10 ms of slack on the remaining wait; with a wait of 0 this only checks that elapsed
        // time is not negative.
        EXPECT_GE(clock.elapsed(), row.waitMilliseconds - 10);
        EXPECT_TRUE(screen.hud->isHidden());
    }
}

TEST(ProgressHUDTest, AShowWithinTheGraceTimeWaitsForItsTask) {
    struct Case {
        const char* name;
        bool taskInProgress;
        bool hideBeforeGrace;
        bool shown;
    };
    const Case cases[] = {
        {"task still running", true, false, true},
        {"task over", false, false, false},
        {"hidden during the grace time", true, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HudScreen screen;
        // Within the 0.2 s grace time show leaves the panel hidden; it appears after the grace
        // only if the task is still in progress.
        screen.hud->setGraceTime(0.2);
        screen.hud->setTaskInProgress(row.taskInProgress);
        screen.hud->show(false);
        EXPECT_TRUE(screen.hud->isHidden());
        if (row.hideBeforeGrace) {
            screen.hud->hide(false);
            // A hide during the grace time is reported at once, and the pending show must not
            // bring the panel back.
            EXPECT_EQ(screen.delegate.hidings, 1);
        }
        bool graceOver = false;
        // Fires at 0.3 s, after the 0.2 s grace time has run out.
        foundation::Timer marker(0.3, false, [&] { graceOver = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return graceOver; }, kWaitMilliseconds));
        EXPECT_EQ(screen.panelVisible(), row.shown);
        EXPECT_EQ(screen.delegate.hidings, row.hideBeforeGrace ? 1 : 0);
    }
}

TEST(ProgressHUDTest, APanelThatRemovesItselfOnHideLeavesItsView) {
    View host(QRectF(0, 0, 320, 480));
    host.show();
    // Returns false when the view holds no panel.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(&host, false));
    QPointer<ProgressHUD> first = ProgressHUD::showHUDAddedTo(&host, false);
    QPointer<ProgressHUD> last = ProgressHUD::showHUDAddedTo(&host, false);
    ASSERT_TRUE(first && last);
    EXPECT_FALSE(last->isHidden());
    // A panel added to a view covers that view's bounds.
    EXPECT_EQ(last->frame(), host.bounds());

    CountingDelegate delegate;
    last->setDelegate(&delegate);
    // hideHUDForView acts on the last panel added; with instant animations even an animated hide
    // reports at once.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(&host, true));
    EXPECT_EQ(delegate.hidings, 1);
    // The panel leaves its host's subviews at once, while the object itself goes away later in the
    // event loop.
    EXPECT_FALSE(host.subviews().contains(last.data()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.isNull(); }, kWaitMilliseconds));
    EXPECT_FALSE(first->isHidden());

    // A screen that drops its panel when told it was hidden.
    CountingDelegate dropping;
    // Deletes the panel from inside hudWasHidden, with removal on hide also set; the hide must
    // still be reported once and leave the host empty.
    dropping.onHidden = [&] { delete first.data(); };
    first->setDelegate(&dropping);
    first->setRemoveFromSuperViewOnHide(true);
    first->disappearedAfterTime(0.05, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, kWaitMilliseconds));
    EXPECT_EQ(dropping.hidings, 1);
    EXPECT_TRUE(host.subviews().isEmpty());
    // With both panels gone, there is nothing left to hide.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(&host, false));
}

TEST(ProgressHUDTest, APanelWithoutAViewIsEmptyAndHarmless) {
    ProgressHUD hud(nullptr);
    // With no view to cover, the panel's frame is empty, and showing it still reports a hide once,
    // while the static helpers return null or false.
    EXPECT_TRUE(hud.frame().isEmpty());
    CountingDelegate delegate;
    hud.setDelegate(&delegate);
    hud.setLabelText("Waiting");
    hud.show(true);
    EXPECT_FALSE(hud.isVisible());  // no window of its own
    hud.hide(true);
    EXPECT_EQ(delegate.hidings, 1);
    EXPECT_EQ(ProgressHUD::showHUDAddedTo(nullptr, true), nullptr);
    EXPECT_FALSE(ProgressHUD::hideHUDForView(nullptr, true));
}

TEST(ProgressHUDTest, SettersCalledOffTheMainThreadTakeEffectOnIt) {
    HudScreen screen;
    ProgressHUD* hud = screen.hud;
    // The setters run off the main thread and are applied on it afterwards.
    std::thread worker([hud] {
        hud->setMode(ProgressHUD::Determinate);
        hud->setProgress(0.5f);
        hud->setLabelText("Uploading");
        hud->setDetailsLabelText("1 of 2");
    });
    worker.join();
    // Nothing changed on the worker: the main thread applies the changes in order.
    EXPECT_EQ(hud->mode(), ProgressHUD::Indeterminate);
    EXPECT_TRUE(hud->labelText().isEmpty());
    // Waits for the last setter's effect; since changes are applied in order, the earlier three
    // are applied too.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return hud->detailsLabelText() == "1 of 2"; }, kWaitMilliseconds));
    EXPECT_EQ(hud->labelText(), "Uploading");
    auto* round = qobject_cast<MBRoundProgressView*>(hud->indicator());
    ASSERT_NE(round, nullptr);
    // Progress was set after the mode, so the new round view must carry 0.5 and not a default
    // value.
    EXPECT_FLOAT_EQ(round->progress(), 0.5f);
    EXPECT_EQ(captionLabel(hud, "label")->text(), "Uploading");
}

}  // namespace
