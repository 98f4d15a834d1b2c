#include <gtest/gtest.h>

#include "platform/uikit/Window.h"

#include <memory>

namespace {

using uikit::Window;

TEST(WindowTest, TheKeyWindowIsShownAndItsRootViewFollowsItsSize) {
    auto first = std::make_unique<Window>();
    Window second(QRectF(0, 0, 320, 480));
    first->makeKeyAndVisible();
    second.makeKeyAndVisible();
    EXPECT_EQ(Window::keyWindow(), &second);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.size(), QSize(320, 480));

    auto* root = new uikit::View();
    second.setRootView(root);
    EXPECT_EQ(root->frame(), QRectF(0, 0, 320, 480));
    second.setFrame(QRectF(0, 0, 480, 320));
    EXPECT_EQ(root->frame(), QRectF(0, 0, 480, 320));

    first->makeKeyAndVisible();
    first.reset();
    EXPECT_EQ(Window::keyWindow(), nullptr);
}

}  // namespace
