/*
 * Tests view-controller rules: the view is built lazily through loadView on the first view() call,
 * the title feeds the navigation and tab items unless they have their own, appearance callbacks
 * are not repeated for nested transitions, and a controller's view dies with it.
 * RecordingController appends "name:event" entries to a shared QStringList, which the tests
 * compare with expected sequences.
 */
#include <gtest/gtest.h>

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "tests/platform/uikit/RecordingController.h"

#include <QPointer>

namespace {

using mireval::test::RecordingController;
using uikit::View;

// A screen that makes its own view.
class ListController : public RecordingController {
  public:
    using RecordingController::RecordingController;
    // Set by loadView so the test can check that view() returns the view this override built.
    View* made = nullptr;

  protected:
    // Runs on the first view() call; setView installs the new 320×416 view tagged 42.
    void loadView() override {
        made = new View(QRectF(0, 0, 320, 416));
        made->setTag(42);
        setView(made);
    }
};

TEST(ViewControllerTest, TheViewLoadsOnFirstUseThroughLoadView) {
    QStringList log;
    ListController controller("List", &log);
    // Before view() is called nothing is loaded and nothing is logged.
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_TRUE(log.isEmpty());

    View* view = controller.view();
    EXPECT_EQ(view, controller.made);
    // A second view() call returns the same view and logs no second load.
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(log, QStringList({"List:load"}));
}

TEST(ViewControllerTest, TheTitleFeedsTheNavigationAndTabItemsUnlessTheyHaveTheirOwn) {
    QStringList log;
    RecordingController controller("Chats", &log);
    EXPECT_EQ(controller.navigationItem()->title(), "Chats");
    EXPECT_EQ(controller.tabBarItem()->title(), "Chats");

    // Once the tab item has its own title, later title changes reach only the navigation item.
    controller.tabBarItem()->setTitle("Talk");
    controller.setTitle("Chats (3)");
    EXPECT_EQ(controller.navigationItem()->title(), "Chats (3)");
    EXPECT_EQ(controller.tabBarItem()->title(), "Talk");

    // A navigation controller's tab follows its root screen's title.
    auto* root = new RecordingController("Friends", &log);
    // The navigation controller's tab item takes its title from the root screen and follows later
    // changes to it.
    uikit::NavigationController navigation(root);
    EXPECT_EQ(navigation.tabBarItem()->title(), "Friends");
    root->setTitle("Friends (2)");
    EXPECT_EQ(navigation.tabBarItem()->title(), "Friends (2)");
}

TEST(ViewControllerTest, AppearanceCallbacksComeOncePerChange) {
    QStringList log;
    uikit::Window window;
    window.makeKeyAndVisible();
    auto* controller = new RecordingController("Root", &log);
    controller->setParent(&window);
    controller->showInHost(&window);
    // Shown in the 320×480 window, the view is sized to fill it.
    EXPECT_EQ(controller->view()->frame(), QRectF(0, 0, 320, 480));

    // The log expects a single willAppear/didAppear and a single willDisappear/didDisappear, so
    // the repeated begin and end calls for the same change must not log again.
    controller->beginAppearanceTransition(true, false);  // already on screen
    controller->endAppearanceTransition();
    controller->beginAppearanceTransition(false, true);
    controller->beginAppearanceTransition(false, true);
    controller->endAppearanceTransition();
    controller->endAppearanceTransition();

    EXPECT_EQ(log, QStringList({"Root:load", "Root:willAppear", "Root:didAppear",
                                "Root:willDisappear", "Root:didDisappear"}));
    EXPECT_FALSE(controller->isAppearing());
}

TEST(ViewControllerTest, TheViewGoesWithItsController) {
    QStringList log;
    View host(QRectF(0, 0, 320, 480));
    auto* controller = new RecordingController("Root", &log);
    controller->showInHost(&host);
    // QPointer becomes null when the view is deleted, so the test can check it without a dangling
    // pointer.
    QPointer<View> view = controller->view();

    // Deleting the controller is expected to delete its view and take it out of the host's
    // subviews.
    delete controller;

    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(host.subviews().isEmpty());
}

}  // namespace
