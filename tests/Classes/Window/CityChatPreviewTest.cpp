// The people wall's banner of the city room: the first text shows at once, each later one slides
// the bubble out upwards and back in from below, and only a touch that ends on the banner opens
// the room.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include "Classes/Rooms/CityChatPreview.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

namespace {

struct BannerWindow {
    BannerWindow() {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        window.setBackgroundColor(Qt::white);
        window.makeKeyAndVisible();
        banner = new CityChatPreview(QRectF(0, 100, 320, 44), &window);
        banner->setTextBGImage(uikit::Image::named("chatting_text.png").stretchableImage(22, 22));
        banner->setSelectImage(uikit::Image::named("chatting_text_bg.png"));
        banner->setTouchAction([this] { ++opened; });
    }
    uikit::Window window;
    CityChatPreview* banner;
    int opened = 0;
};

// Animations that take their time for one test.
struct RealAnimations {
    RealAnimations() { uikit::Animation::setInstant(false); }
    ~RealAnimations() { uikit::Animation::setInstant(true); }
};

TEST(CityChatPreview, TheFirstTextShowsAtOnceAndEachLaterOneSlidesOutAndBackIn) {
    BannerWindow w;
    w.banner->setMsgStr(QStringLiteral("广州：今天天气不错"));
    EXPECT_EQ(w.banner->msgPreview()->text(), QStringLiteral("广州：今天天气不错"));
    EXPECT_EQ(w.banner->bubble()->frame().center().y(), 22);
    EXPECT_TRUE(w.banner->clipsToBounds());
    EXPECT_TRUE(mireval::test::screenshotShows(&w.window, "city-preview-first",
                                               {w.banner, w.banner->bubble()}));

    RealAnimations real;
    w.banner->setMsgStr(QStringLiteral("second"));
    // Until the bubble has gone out of the top, the old text stays; a newer text replaces the
    // one it will bring back.
    EXPECT_EQ(w.banner->msgPreview()->text(), QStringLiteral("广州：今天天气不错"));
    w.banner->setMsgStr(QStringLiteral("third"));
    double lowest = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            lowest = std::max(lowest, w.banner->bubble()->frame().center().y());
            return w.banner->msgPreview()->text() == QStringLiteral("third") &&
                   w.banner->bubble()->frame().center().y() == 22;
        },
        5000));
    EXPECT_GT(lowest, 22) << "the bubble comes back in from below";
    EXPECT_EQ(w.banner->msgStr(), QStringLiteral("third"));
}

// The room's picture, its caption and the bubble each keep a place of their own: the caption
// fits its line, under the picture and left of the bubble.
TEST(CityChatPreview, ThePictureCaptionAndBubbleDoNotOverlap) {
    BannerWindow w;
    w.banner->setMsgStr(QStringLiteral("广州：今天天气不错"));
    auto* icon = w.banner->findChild<uikit::ImageView*>(QStringLiteral("cityRoomIcon"));
    auto* caption = w.banner->findChild<uikit::Label*>(QStringLiteral("cityRoomCaption"));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(caption, nullptr);
    const QRectF bubble = w.banner->bubble()->frame();
    EXPECT_FALSE(icon->frame().intersects(caption->frame()));
    EXPECT_FALSE(caption->frame().intersects(bubble));
    EXPECT_FALSE(icon->frame().intersects(bubble));
    EXPECT_TRUE(w.banner->bounds().contains(caption->frame()));
    const QFontMetricsF metrics(caption->font());
    EXPECT_LE(metrics.horizontalAdvance(caption->text()), caption->frame().width());
    EXPECT_LE(metrics.height(), caption->frame().height());
    EXPECT_GE(mireval::test::textContrast(&w.window, caption, caption->textColor()), 4.5)
        << "the caption does not read on the bar";
    EXPECT_EQ(icon->frame().width(), icon->frame().height()) << "the picture is squashed";
    EXPECT_TRUE(mireval::test::screenshotShows(&w.window, "city-preview-caption",
                                               {icon, caption, w.banner->bubble()}));
}

TEST(CityChatPreview, OnlyATouchEndingOnTheBannerOpensTheRoom) {
    BannerWindow w;
    w.banner->setMsgStr(QStringLiteral("hi"));
    QTest::mousePress(w.banner, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_TRUE(w.banner->isSelect());
    QTest::mouseRelease(w.banner, Qt::LeftButton, {}, QPoint(150, 200));  // slid off
    EXPECT_FALSE(w.banner->isSelect());
    EXPECT_EQ(w.opened, 0);
    QTest::mouseClick(w.banner, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(w.opened, 1);
}

}  // namespace
