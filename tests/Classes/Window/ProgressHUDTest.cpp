#include <gtest/gtest.h>

#include "Classes/AppCore/MBRoundProgressView.h"
#include "Classes/AppCore/ProgressHUD.h"
#include "Classes/AppCore/ProgressHUDDelegate.h"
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

namespace {

using uikit::View;

constexpr int kWaitMilliseconds = 5000;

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
    HudScreen() {
        host.setBackgroundColor(Qt::white);
        host.show();
        hud = new ProgressHUD(&host);
        host.addSubview(hud);
        hud->setDelegate(&delegate);
    }
    bool panelVisible() const { return !hud->isHidden() && hud->alpha() > 0.99; }

    View host{QRectF(0, 0, 320, 480)};
    QPointer<ProgressHUD> hud;
    CountingDelegate delegate;
};

// Animations that take their time for one test.
struct RealAnimations {
    RealAnimations() { uikit::Animation::setInstant(false); }
    ~RealAnimations() { uikit::Animation::setInstant(true); }
};

// The foundation clock standing still until the test moves it.
struct StillClock {
    StillClock() {
        foundation::Clock::setSource([this] { return now; });
    }
    ~StillClock() { foundation::Clock::setSource({}); }
    void advance(double seconds) { now = now.addMSecs(std::llround(seconds * 1000)); }
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
};

// Words that reach at least `width` points on one line in `font`.
QString captionOfWidth(double width, const QFont& font) {
    QString text;
    while (uikit::StringDrawing::sizeWithFont(text, font).width() < width) {
        text += text.size() % 6 == 5 ? QChar(' ') : QChar(char16_t(u'a' + text.size() % 6));
    }
    return text;
}

double lineHeight(const QString& text, const QFont& font) {
    return uikit::StringDrawing::sizeWithFont(text, font).height();
}

uikit::Label* captionLabel(ProgressHUD* hud, const char* name) {
    return hud->findChild<uikit::Label*>(name);
}

TEST(ProgressHUDTest, EachModeShowsItsIndicator) {
    HudScreen screen;
    ProgressHUD* hud = screen.hud;
    auto* spinner = qobject_cast<uikit::ActivityIndicatorView*>(hud->indicator());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->style(), uikit::ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_TRUE(spinner->isAnimating());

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
    EXPECT_TRUE(round.isNull());
    EXPECT_NE(qobject_cast<uikit::ActivityIndicatorView*>(hud->indicator()), nullptr);
    QPointer<View> check = new View(QRectF(0, 0, 30, 24));
    hud->setCustomView(check);
    EXPECT_EQ(hud->indicator(), check);
    EXPECT_FALSE(check->isHidden());
    EXPECT_EQ(check->frame().size(), QSizeF(30, 24));
    EXPECT_FLOAT_EQ(hud->panelWidth(), 70);

    hud->setMode(ProgressHUD::Indeterminate);  // the custom view waits, unshown, for mode 2
    ASSERT_FALSE(check.isNull());
    EXPECT_TRUE(check->isHidden());
    hud->setMode(ProgressHUD::CustomView);
    EXPECT_EQ(hud->indicator(), check);
}

struct LayoutCase {
    const char* name;
    double captionWidth;  // the caption is made at least this wide; 0 for none, -1 for "OK"
    double detailWidth;   // the same for the detail caption
    float xOffset, yOffset;
    double panelWidth;         // expected; 0 for the caption's own width + 40
    double captionLabelWidth;  // expected; 0 for the caption's own width
    bool captionWraps;
    double detailLabelWidth;  // expected; 0 for the detail's own width
    bool detailWraps;
};

const LayoutCase kLayoutCases[] = {
    {"no captions", 0, 0, 0, 0, 77, 0, false, 0, false},
    {"short caption", -1, 0, 0, 0, 77, 0, false, 0, false},
    {"caption of 150 points", 150, 0, 0, 0, 0, 0, false, 0, false},
    {"caption over 220 points", 240, 0, 0, 0, 260, 220, true, 0, false},
    {"caption over the view's width - 40", 300, 0, 0, 0, 260, 220, true, 0, false},
    {"short caption, detail over 220", -1, 240, 0, 0, 260, 0, false, 220, true},
    {"detail inside the caption's panel", 180, 0, 0, 0, 0, 0, false, 0, false},
    {"offsets, detail wider than the panel", -1, 100, 10, -20, -1, 0, false, 0, false},
};

TEST(ProgressHUDTest, LayoutSizesTheCaptionsAndThePanel) {
    for (const LayoutCase& row : kLayoutCases) {
        SCOPED_TRACE(row.name);
        HudScreen screen;
        ProgressHUD* hud = screen.hud;
        QFont font = hud->labelFont();
        QFont detailFont = hud->detailsLabelFont();
        QString caption = row.captionWidth < 0 ? "OK" : captionOfWidth(row.captionWidth, font);
        QString detail = row.detailWidth < 0 ? "OK" : captionOfWidth(row.detailWidth, detailFont);
        double ownWidth = uikit::StringDrawing::sizeWithFont(caption, font).width();
        double detailOwnWidth = uikit::StringDrawing::sizeWithFont(detail, detailFont).width();
        if (std::string(row.name) == "detail inside the caption's panel") {
            // A detail wider than the caption but narrower than its panel leaves the panel.
            detail = captionOfWidth(ownWidth + 10, detailFont);
            detailOwnWidth = uikit::StringDrawing::sizeWithFont(detail, detailFont).width();
            ASSERT_LT(detailOwnWidth, ownWidth + 40);
        }
        hud->setXOffset(row.xOffset);
        hud->setYOffset(row.yOffset);
        hud->setLabelText(caption);
        hud->setDetailsLabelText(detail);

        double panelWidth = row.panelWidth > 0    ? row.panelWidth
                            : row.panelWidth == 0 ? ownWidth + 40
                                                  : detailOwnWidth + 40;
        EXPECT_NEAR(hud->panelWidth(), panelWidth, 0.01);
        QRectF indicator = hud->indicator()->frame();
        EXPECT_EQ(indicator.size(), QSizeF(37, 37));
        double height = 77;
        double bottom = indicator.bottom();
        uikit::Label* label = captionLabel(hud, "label");
        EXPECT_EQ(label->isHidden(), caption.isEmpty());
        if (!caption.isEmpty()) {
            double width = row.captionLabelWidth > 0 ? row.captionLabelWidth : ownWidth;
            double labelHeight = lineHeight(caption, font) + (row.captionWraps ? 40 : 0);
            QRectF frame = label->frame();
            EXPECT_NEAR(frame.width(), width, 0.01);
            EXPECT_NEAR(frame.height(), labelHeight, 0.01);
            EXPECT_DOUBLE_EQ(frame.top(), bottom + 4);
            EXPECT_DOUBLE_EQ(frame.left(), std::floor((320 - width) / 2 + row.xOffset));
            EXPECT_EQ(label->text(), caption);
            EXPECT_EQ(uikit::StringDrawing::layout(caption, label->font(), frame.size(),
                                                   uikit::LineBreakMode::WordWrap)
                          .size(),
                      row.captionWraps ? 2 : 1);
            height += labelHeight + 4;
            bottom = frame.bottom();
        }
        uikit::Label* detailLabel = captionLabel(hud, "detailsLabel");
        EXPECT_EQ(detailLabel->isHidden(), detail.isEmpty());
        if (!detail.isEmpty()) {
            double width = row.detailLabelWidth > 0 ? row.detailLabelWidth : detailOwnWidth;
            double labelHeight = lineHeight(detail, detailFont) + (row.detailWraps ? 40 : 0);
            QRectF frame = detailLabel->frame();
            EXPECT_NEAR(frame.width(), width, 0.01);
            EXPECT_NEAR(frame.height(), labelHeight, 0.01);
            EXPECT_DOUBLE_EQ(frame.top(), bottom + 4);
            height += labelHeight + 4;
            bottom = frame.bottom();
        }
        EXPECT_NEAR(hud->panelHeight(), height, 0.01);
        // The panel, centred with the offsets, keeps 20 points above and below its content.
        double panelTop = std::floor((480 - height) / 2 + row.yOffset);
        EXPECT_NEAR(indicator.top() - panelTop, 20, 1);
        EXPECT_NEAR(panelTop + height - bottom, 20, 1);
        EXPECT_DOUBLE_EQ(indicator.left(), std::floor((320 - 37) / 2.0 + row.xOffset));
    }
}

// A white tick on a clear background, as the screens show for a result.
uikit::Image checkmark() {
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
        hud->setCustomView(new uikit::ImageView(checkmark()));
        hud->setProgress(0.6f);
        hud->setMode(shot.mode);
        hud->setLabelText(shot.caption);
        hud->setDetailsLabelText(shot.detail);
        hud->show(false);
        ASSERT_TRUE(screen.panelVisible());
        QImage image = screen.host.grab().toImage();
        EXPECT_FALSE(mireval::test::saveScreenshot(&screen.host, shot.name).isEmpty());

        // Black at 0.8 over white inside the panel, but not in its rounded corner.
        double panelTop = std::floor((480 - hud->panelHeight()) / 2);
        double panelLeft = std::floor((320 - hud->panelWidth()) / 2);
        EXPECT_NEAR(image.pixelColor(int(panelLeft) + 6, int(panelTop) + 12).red(), 51, 6);
        EXPECT_GT(image.pixelColor(int(panelLeft) + 1, int(panelTop) + 1).red(), 200);
        EXPECT_EQ(image.pixelColor(int(panelLeft) - 3, int(panelTop) + 12), QColor(Qt::white));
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
    double panelTop = std::floor((480 - screen.hud->panelHeight()) / 2);
    double panelLeft = std::floor((320 - screen.hud->panelWidth()) / 2);
    EXPECT_NEAR(image.pixelColor(int(panelLeft) + 6, int(panelTop) + 12).red(), 153, 6);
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
        std::optional<RealAnimations> real;
        if (row.realAnimations) {
            real.emplace();
        }
        HudScreen screen;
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
            EXPECT_EQ(screen.delegate.hidings, fades ? round - 1 : round);
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen.delegate.hidings == round; },
                                        kWaitMilliseconds));
            if (fades) {
                EXPECT_GE(clock.elapsed(), 290);
            }
            EXPECT_TRUE(screen.hud->isHidden());
            EXPECT_EQ(screen.hud->alpha(), 0);
        }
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
        screen.hud->setMinShowTime(2);
        screen.hud->show(false);
        still.advance(row.shownSeconds);
        QElapsedTimer clock;
        clock.start();
        screen.hud->hide(false);
        EXPECT_EQ(screen.delegate.hidings, row.waitMilliseconds > 0 ? 0 : 1);
        EXPECT_EQ(screen.panelVisible(), row.waitMilliseconds > 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return screen.delegate.hidings == 1; }, kWaitMilliseconds));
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
        screen.hud->setGraceTime(0.2);
        screen.hud->setTaskInProgress(row.taskInProgress);
        screen.hud->show(false);
        EXPECT_TRUE(screen.hud->isHidden());
        if (row.hideBeforeGrace) {
            screen.hud->hide(false);
            EXPECT_EQ(screen.delegate.hidings, 1);
        }
        bool graceOver = false;
        foundation::Timer marker(0.3, false, [&] { graceOver = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return graceOver; }, kWaitMilliseconds));
        EXPECT_EQ(screen.panelVisible(), row.shown);
        EXPECT_EQ(screen.delegate.hidings, row.hideBeforeGrace ? 1 : 0);
    }
}

TEST(ProgressHUDTest, APanelThatRemovesItselfOnHideLeavesItsView) {
    View host(QRectF(0, 0, 320, 480));
    host.show();
    EXPECT_FALSE(ProgressHUD::hideHUDForView(&host, false));
    QPointer<ProgressHUD> first = ProgressHUD::showHUDAddedTo(&host, false);
    QPointer<ProgressHUD> last = ProgressHUD::showHUDAddedTo(&host, false);
    ASSERT_TRUE(first && last);
    EXPECT_FALSE(last->isHidden());
    EXPECT_EQ(last->frame(), host.bounds());

    CountingDelegate delegate;
    last->setDelegate(&delegate);
    EXPECT_TRUE(ProgressHUD::hideHUDForView(&host, true));
    EXPECT_EQ(delegate.hidings, 1);
    EXPECT_FALSE(host.subviews().contains(last.data()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.isNull(); }, kWaitMilliseconds));
    EXPECT_FALSE(first->isHidden());

    // A screen that drops its panel when told it was hidden.
    CountingDelegate dropping;
    dropping.onHidden = [&] { delete first.data(); };
    first->setDelegate(&dropping);
    first->setRemoveFromSuperViewOnHide(true);
    first->disappearedAfterTime(0.05, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, kWaitMilliseconds));
    EXPECT_EQ(dropping.hidings, 1);
    EXPECT_TRUE(host.subviews().isEmpty());
    EXPECT_FALSE(ProgressHUD::hideHUDForView(&host, false));
}

TEST(ProgressHUDTest, APanelWithoutAViewIsEmptyAndHarmless) {
    ProgressHUD hud(nullptr);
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
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return hud->detailsLabelText() == "1 of 2"; }, kWaitMilliseconds));
    EXPECT_EQ(hud->labelText(), "Uploading");
    auto* round = qobject_cast<MBRoundProgressView*>(hud->indicator());
    ASSERT_NE(round, nullptr);
    EXPECT_FLOAT_EQ(round->progress(), 0.5f);
    EXPECT_EQ(captionLabel(hud, "label")->text(), "Uploading");
}

}  // namespace
