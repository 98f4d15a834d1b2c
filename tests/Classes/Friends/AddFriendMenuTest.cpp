// The add-friend drop-down menu on a screen in the window: its bar button opens and closes it,
// its items report their tags, and its open state follows the slides of this menu alone.
#include <gtest/gtest.h>

#include <QTest>

#include "Classes/Friends/AddFriendDropDownMenu.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

namespace {

class AddFriendMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        screen = new uikit::View(QRectF(0, 0, 320, 416));
        screen->setBackgroundColor(QColor(60, 60, 60));
        window.setRootView(screen);
        window.makeKeyAndVisible();
        menu = new AddFriendDropDownMenu(screen);
        menu->menuItemsSelected = [this](int item) { chosen << item; };
        barItem.reset(AddFriendDropDownMenu::makeBarButton(menu));
        barButton = qobject_cast<uikit::Button*>(barItem->customView());
    }
    void TearDown() override { uikit::Animation::setInstant(true); }

    static void tap(uikit::Button* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    uikit::Window window;
    uikit::View* screen = nullptr;
    QPointer<AddFriendDropDownMenu> menu;
    std::unique_ptr<uikit::BarButtonItem> barItem;
    uikit::Button* barButton = nullptr;
    QList<int> chosen;
};

TEST_F(AddFriendMenuTest, TheBarButtonOpensAndClosesTheMenuAndItsItemsReportTheirTags) {
    ASSERT_NE(barButton, nullptr);
    EXPECT_EQ(barButton->frame().size(), QSizeF(50, 30));
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::ClosedFrame);
    EXPECT_FALSE(menu->dropDownMenuOpen());

    tap(barButton);
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::OpenFrame);
    EXPECT_TRUE(menu->dropDownMenuOpen());
    const QStringList titles{"添加好友", "  查找在线好友", "  短信邀请好友"};
    for (int item = 0; item < 3; ++item) {
        EXPECT_EQ(menu->itemButton(item)->currentTitle(), titles[item]);
        EXPECT_EQ(menu->itemButton(item)->frame(), QRectF(5, 15 + 45 * item, 210, 40));
    }
    EXPECT_TRUE(mireval::test::screenshotShows(
        &window, "add-friend-menu-open",
        {menu, menu->itemButton(0), menu->itemButton(1), menu->itemButton(2)}));
    for (int item : {2, 0, 1})
        tap(menu->itemButton(item));
    EXPECT_EQ(chosen, (QList<int>{2, 0, 1}));

    tap(barButton);
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::ClosedFrame);
    EXPECT_FALSE(menu->dropDownMenuOpen());
    // Dragging the list or touching the screen closes only an open menu.
    menu->closeIfOpen();
    EXPECT_FALSE(menu->dropDownMenuOpen());
    menu->showDropDownMenu();
    menu->closeIfOpen();
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::ClosedFrame);
    // Switching lists runs the closing slide whatever the state; leaving closes at once.
    menu->close();
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::ClosedFrame);
    EXPECT_FALSE(menu->dropDownMenuOpen());
    menu->showDropDownMenu();
    menu->closeAtOnce();
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::ClosedFrame);
    EXPECT_FALSE(menu->dropDownMenuOpen());
}

TEST_F(AddFriendMenuTest, TheOpenStateChangesWhenASlideEndsAndASecondTapWhileOpeningOpensAgain) {
    uikit::Animation::setInstant(false);
    tap(barButton);
    EXPECT_FALSE(menu->dropDownMenuOpen());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->frame().top() > -AddFriendDropDownMenu::Height; }));
    // Still opening: the second tap does not close it, the slide goes on down from where it is.
    tap(barButton);
    const double from = menu->frame().top();
    EXPECT_GT(from, -AddFriendDropDownMenu::Height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->dropDownMenuOpen(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->frame() == AddFriendDropDownMenu::OpenFrame; }));
    QTest::qWait(50);
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::OpenFrame);

    tap(barButton);
    EXPECT_TRUE(menu->dropDownMenuOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->dropDownMenuOpen(); }));
    EXPECT_EQ(menu->frame(), AddFriendDropDownMenu::ClosedFrame);
}

TEST_F(AddFriendMenuTest, EachMenuKeepsItsOwnOpenState) {
    menu->showDropDownMenu();
    ASSERT_TRUE(menu->dropDownMenuOpen());
    // The menu of a friends tab made after a new login starts closed, and its first tap opens it.
    auto* other = new uikit::View(QRectF(0, 0, 320, 416));
    auto* second = new AddFriendDropDownMenu(other);
    EXPECT_FALSE(second->dropDownMenuOpen());
    second->showDropDownMenu();
    EXPECT_EQ(second->frame(), AddFriendDropDownMenu::OpenFrame);
    delete other;
}

}  // namespace
