/*
 * Tests Button: titles, colours and backgrounds for a state without a value of its own show the
 * normal state's; a touch-up-inside action fires for a real click and not for a drag released far
 * away; image and title sit side by side in a content rect shifted by the content, image and title
 * insets; a title font change re-lays out before the next paint; and pressing darkens a background
 * unless a highlighted background is set. panel() draws the stretchable background used in the
 * pressed-button test.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "tests/support/ui/Screenshot.h"

#include "tests/support/ui/TestImages.h"

#include <QPainter>
#include <QTest>
#include <QWindow>

namespace {

using mireval::test::filledImage;
using uikit::Button;
using uikit::Image;

// A 25 x 25 panel: dark 12-point rim, light middle, as a stretchable button background.
Image panel(const QColor& rim, const QColor& middle) {
    QImage pixels(25, 25, QImage::Format_ARGB32);
    // The image starts transparent so the corners outside the rounded rect stay see-through.
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(rim);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 25, 25), 8, 8);
    painter.setBrush(middle);
    // The inner rect is inset by 2 on every side, so the rim is 2 points wide on the 25-point
    // image before stretching.
    painter.drawRoundedRect(QRectF(2, 2, 21, 21), 6, 6);
    painter.end();
    return Image(pixels).stretchableImage(12, 12);
}

TEST(ButtonTest, StatesWithoutAValueOfTheirOwnShowTheNormalOne) {
    uikit::View root(QRectF(0, 0, 320, 480));
    root.show();
    auto* button = new Button(QRectF(20, 20, 200, 44), &root);
    button->setTitle("Send");
    button->setTitle("Sending", uikit::ControlStateHighlighted);
    button->setTitleColor(Qt::gray, uikit::ControlStateDisabled);

    EXPECT_EQ(button->titleLabel()->text(), "Send");
    // Pressing inside switches to the highlighted state, which has its own title; the release
    // below brings the normal title back.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->titleLabel()->text(), "Sending");
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->titleLabel()->text(), "Send");

    button->setSelected(true);
    // Selected has no title of its own, so the normal "Send" shows.
    EXPECT_EQ(button->currentTitle(), "Send");
    button->setSelected(false);
    button->setEnabled(false);
    // Disabled has its own title colour, gray, and that is what shows.
    EXPECT_EQ(button->currentTitleColor(), QColor(Qt::gray));
    // The combined highlighted and selected state has no entry of its own, yet it yields the
    // highlighted title, not the normal one.
    EXPECT_EQ(button->titleForState(uikit::ControlStateHighlighted | uikit::ControlStateSelected),
              "Sending");
}

TEST(ButtonTest, AClickCallsTheTouchUpInsideAction) {
    uikit::View root(QRectF(0, 0, 320, 480));
    root.show();
    auto* button = new Button(QRectF(20, 20, 100, 44), &root, uikit::ButtonType::RoundedRect);
    int clicks = 0;
    button->addAction(uikit::ControlEventTouchUpInside, [&](uikit::Control* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // Clicking the window at window coordinates goes through hit-testing as a user's click would;
    // (70, 40) lies inside the button at (20, 20, 100, 44).
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, QPoint(70, 40));  // as a user
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(root.windowHandle(), Qt::LeftButton, {}, QPoint(70, 40));
    // (300, 400) is far outside the button, so the release is not a touch up inside and the count
    // stays 1.
    QTest::mouseMove(root.windowHandle(), QPoint(300, 400));  // dragged far away
    QTest::mouseRelease(root.windowHandle(), Qt::LeftButton, {}, QPoint(300, 400));
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonTest, ImageAndTitleSitSideBySideInTheContentRectMovedByTheirInsets) {
    Button button(QRectF(0, 0, 200, 60));
    button.titleLabel()->setFont(uikit::Font::systemFont(15));
    button.setImage(filledImage(QSize(20, 20), Qt::red));
    button.setTitle("OK");
    QSizeF title = uikit::StringDrawing::sizeWithFont("OK", button.titleLabel()->font());

    QRectF content = button.contentRectForBounds(button.bounds());
    QRectF image = button.imageRectForContentRect(content);
    QRectF text = button.titleRectForContentRect(content);
    // Image and title are centred together in the 200-point width, so the image starts at (200 -
    // 20 - title width) / 2; vertically (60 - 20) / 2 = 20.
    EXPECT_DOUBLE_EQ(image.x(), (200 - 20 - title.width()) / 2);
    EXPECT_DOUBLE_EQ(image.y(), 20);
    // The title starts exactly where the image ends, with no gap.
    EXPECT_DOUBLE_EQ(text.x(), image.right());

    button.setContentEdgeInsets(QMarginsF(10, 0, 0, 0));
    button.setContentHorizontalAlignment(uikit::ContentHorizontalAlignment::Left);
    button.setImageEdgeInsets(QMarginsF(-5, 0, 5, 0));
    button.setTitleEdgeInsets(QMarginsF(8, 0, 0, 0));
    content = button.contentRectForBounds(button.bounds());
    // Worked: left alignment with a content inset of 10 starts content at x = 10; the image insets
    // (-5 left, 5 right) shift the image to x = 5 at its 20 by 20 size. The title follows the
    // uninset image, 10 + 20 = 30, plus its own inset of 8, giving 38.
    EXPECT_EQ(button.imageRectForContentRect(content), QRectF(5, 20, 20, 20));
    EXPECT_DOUBLE_EQ(button.titleRectForContentRect(content).x(), 38);
    // The image view's frame already matches the computed rect, even though the button was never
    // shown.
    EXPECT_EQ(button.imageView()->frame(), QRectF(5, 20, 20, 20));
}

TEST(ButtonTest, ANewTitleFontResizesTheTitleBeforeTheNextPaint) {
    uikit::View root(QRectF(0, 0, 320, 100));
    auto* button = new Button(QRectF(20, 20, 280, 44), &root);
    button->setTitle("Search");
    button->titleLabel()->setFont(uikit::Font::systemFont(30));
    root.show();
    // grab paints the root once; the title label must already have the size of the 30-point font
    // by then.
    root.grab();
    QSizeF title = uikit::StringDrawing::sizeWithFont("Search", uikit::Font::systemFont(30));
    EXPECT_EQ(button->titleLabel()->frame().size(), title);
}

TEST(ButtonTest, PressedButtonsDarkenTheirBackgroundUnlessTheyHaveAPressedOne) {
    uikit::View root(QRectF(0, 0, 320, 200));
    root.setBackgroundColor(QColor(219, 226, 237));
    root.show();
    auto* plain = new Button(QRectF(20, 20, 280, 44), &root);
    plain->setBackgroundImage(panel(QColor(30, 90, 30), QColor(80, 180, 80)));
    plain->setTitle("Confirm");
    auto* pressed = new Button(QRectF(20, 80, 280, 44), &root);
    pressed->setBackgroundImage(panel(QColor(30, 90, 30), QColor(80, 180, 80)));
    pressed->setBackgroundImage(panel(QColor(90, 30, 30), QColor(200, 80, 80)),
                                uikit::ControlStateHighlighted);
    pressed->setTitle("Exit");
    auto* rounded = new Button(QRectF(20, 140, 130, 40), &root, uikit::ButtonType::RoundedRect);
    rounded->setTitle("Search");
    auto* withImage = new Button(QRectF(170, 140, 130, 40), &root, uikit::ButtonType::RoundedRect);
    withImage->setImage(filledImage(QSize(16, 16), QColor(220, 120, 0)));
    withImage->setTitle("Resend");
    withImage->setTitleEdgeInsets(QMarginsF(6, 0, 0, 0));
    // An inset moves the title where there is room; it does not cut it.
    EXPECT_EQ(
        withImage->titleLabel()->frame().width(),
        uikit::StringDrawing::sizeWithFont("Resend", withImage->titleLabel()->font()).width());

    // (160, 42) lies in the middle of the plain button at (20, 20, 280, 44), sampled before and
    // after highlighting.
    QColor before = root.grab().toImage().pixelColor(160, 42);
    plain->setHighlighted(true);
    pressed->setHighlighted(true);
    QImage shot = root.grab().toImage();
    QColor after = shot.pixelColor(160, 42);
    EXPECT_LT(after.lightness(), before.lightness());
    // (160, 102) lies inside the second button (y from 80 to 124); its highlighted panel's middle
    // has red 200, above 150, whereas the normal green middle has red 80.
    EXPECT_GT(shot.pixelColor(160, 102).red(), 150);  // its own pressed background, as drawn
    // The screenshot is only saved for viewing; the test checks just that the result is non-empty.
    EXPECT_FALSE(mireval::test::saveScreenshot(&root, "buttons-pressed").isEmpty());
}

}  // namespace
