/*
 * Drives the shared menu controller over a message bubble. The menu must be placed above or below
 * the target inside the window and must run the chosen item's action. It must also hide on a press
 * elsewhere, posting one hide notification each time. MenuFixture sets up the window, two items
 * and a notification observer. Its destructor resets the shared controller so nothing carries over
 * into the next test.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/MenuController.h"
#include "platform/uikit/MenuView.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QTest>

namespace {

using uikit::MenuController;
using uikit::View;

// A window with a message bubble at (50, 200, 120, 40) and a menu of two items over it.
struct MenuFixture {
    View window{QRectF(0, 0, 320, 480)};
    // Declared after window, so window is built first and can own the bubble.
    View* bubble = new View(QRectF(50, 200, 120, 40), &window);
    QStringList chosen;
    int hidings = 0;
    // Only its address matters: it tags the observer so the destructor can remove exactly that
    // one.
    int owner = 0;

    MenuFixture() {
        window.setBackgroundColor(QColor(220, 230, 240));
        bubble->setBackgroundColor(QColor(120, 200, 120));
        window.show();
        // Waiting for exposure makes later clicks and grabs act on a shown window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto& menu = MenuController::shared();
        menu.setMenuItems({{QStringLiteral("Copy"), [this] { chosen << "copy"; }},
                           {QStringLiteral("Forward"), [this] { chosen << "forward"; }}});
        foundation::NotificationCenter::defaultCenter().addObserver(
            MenuController::DidHideMenuNotification, &menu,
            [this](const foundation::Notification&) { ++hidings; }, &owner);
    }

    ~MenuFixture() {
        // The controller is shared across tests, so it is hidden and the observer, whose callback
        // captures this fixture, is removed before the fixture goes away.
        MenuController::shared().setMenuVisible(false);
        foundation::NotificationCenter::defaultCenter().removeObserversOf(&owner);
    }

    uikit::MenuView* showOver(const QRectF& target) {
        // The target is given in the bubble's coordinates.
        MenuController::shared().setTargetRect(target, bubble);
        MenuController::shared().setMenuVisible(true);
        return MenuController::shared().menuView();
    }
};

TEST(MenuControllerTest, ChoosingAnItemHidesTheMenuThenRunsIt) {
    MenuFixture fixture;
    // A 1-wide strip at bubble x 60 lies at window x 110, y 200 to 240. There is room above it, so
    // the menu must end at or above y 200 with its arrow pointing down.
    uikit::MenuView* menu = fixture.showOver(QRectF(60, 0, 1, 40));
    ASSERT_NE(menu, nullptr);
    QRectF frame = menu->frame();
    EXPECT_TRUE(menu->arrowPointsDown());
    EXPECT_LE(frame.bottom(), 200);
    EXPECT_GE(frame.left(), 0);
    EXPECT_LE(frame.right(), 320);
    EXPECT_TRUE(mireval::test::screenshotShows(&fixture.window, "menu-over-bubble", {menu}));

    // Item 1 is the second item, "Forward".
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(1).center().toPoint());

    EXPECT_EQ(fixture.chosen, QStringList{"forward"});
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    // Exactly one hide notification is posted for the whole choice.
    EXPECT_EQ(fixture.hidings, 1);
}

TEST(MenuControllerTest, APressElsewhereHidesTheMenuWithoutAnAction) {
    MenuFixture fixture;
    fixture.bubble->setFrame(QRectF(250, 10, 60, 40));
    // The moved bubble spans window y 10 to 50, leaving only 10 points above the target, so the
    // menu must start at or below y 50.
    uikit::MenuView* menu = fixture.showOver(QRectF(0, 0, 60, 40));
    ASSERT_NE(menu, nullptr);
    // No room above: the bubble goes below the target, inside the window's right edge.
    EXPECT_FALSE(menu->arrowPointsDown());
    EXPECT_GE(menu->frame().top(), 50);
    EXPECT_LE(menu->frame().right(), 320);

    // (20, 400) lies outside both the bubble and the menu.
    QTest::mouseClick(&fixture.window, Qt::LeftButton, {}, QPoint(20, 400));

    EXPECT_TRUE(fixture.chosen.isEmpty());
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_EQ(fixture.hidings, 1);
}

}  // namespace
