// The screen tests' screenshot check refuses what a test that only saves a picture would miss.
#include <gtest/gtest.h>

#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

#include <string>

namespace {

// The 200×100 window holds one good label and three that must be refused: a red view reaching to x
// 230 and y 120, outside the window; a view with no background, which draws nothing; and a hidden
// label.
TEST(ScreenshotCheckTest, RefusesABlankPictureAndElementsHiddenOutsideOrUndrawn) {
    uikit::View window(QRectF(0, 0, 200, 100));
    window.setBackgroundColor(Qt::white);
    auto* label = new uikit::Label(QRectF(10, 10, 120, 30), &window);
    label->setText(QStringLiteral("shown"));
    auto* outside = new uikit::View(QRectF(150, 80, 80, 40), &window);
    outside->setBackgroundColor(Qt::red);
    auto* empty = new uikit::View(QRectF(10, 60, 60, 30), &window);
    auto* hidden = new uikit::Label(QRectF(80, 60, 60, 30), &window);
    hidden->setText(QStringLiteral("hidden"));
    hidden->setHidden(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The label alone passes, so each refusal in the loop comes from the element added to it.
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "screenshot-check", {label}));
    const struct {
        const char* why;
        const QWidget* element;
    } refused[] = {{"is not inside", outside},
                   {"draws nothing", empty},
                   {"is not shown", hidden},
                   {"is missing", nullptr}};
    for (const auto& c : refused) {
        const testing::AssertionResult shown =
            mireval::test::screenshotShows(&window, "screenshot-check", {label, c.element});
        EXPECT_FALSE(shown) << c.why;
        // The failure message must contain the expected reason, so a refusal given for another
        // reason still fails the test.
        EXPECT_NE(std::string(shown.message()).find(c.why), std::string::npos) << shown.message();
    }
    label->setHidden(true);
    outside->setHidden(true);
    // With the label and the red view hidden, only white remains, and even a call naming no
    // elements must refuse the picture.
    EXPECT_FALSE(mireval::test::screenshotShows(&window, "screenshot-check")) << "blank";
}

}  // namespace
