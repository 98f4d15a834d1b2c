#include <gtest/gtest.h>

#include <optional>

#include "Classes/AppCore/HandPhoneNumber.h"
#include "Classes/AppCore/KeychainUtils.h"
#include "Classes/AppCore/MirevalAppDelegate.h"
#include "Classes/AppCore/ServerList.h"
#include "Classes/AppCore/UserFolderPath.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "tests/Classes/Window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::WindowDriver;

const QString kOnlineTitle = QStringLiteral("Mireval");
const QString kOfflineTitle = QStringLiteral("Mireval(未连接)");
const QString kConnectingTitle = QStringLiteral("正在连接...");

// The window of the program against a local service of its own.
class WindowRoads : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(service.running()) << service.log(); }

    MirevalAppDelegate& hub() { return app.hub(); }

    // The title of the first tab's screen, where the connection state shows.
    QString firstTabTitle() {
        uikit::TabBarController* tabs = hub().tabBarController();
        auto* navigation =
            tabs != nullptr
                ? qobject_cast<uikit::NavigationController*>(tabs->viewControllers().value(0))
                : nullptr;
        return navigation != nullptr && !navigation->viewControllers().isEmpty()
                   ? navigation->viewControllers().first()->title()
                   : QString();
    }

    // The tab bar shows, logged in.
    bool waitForTabBar() {
        return WindowDriver::waitFor([&] {
            uikit::TabBarController* tabs = hub().tabBarController();
            return tabs != nullptr && tabs->isViewLoaded() && tabs->view()->isVisible() &&
                   hub().currNetworkStatus() == MirevalAppDelegate::Online &&
                   app.alert() == nullptr;
        });
    }

    // Types the number and password into the login screen and taps "登录".
    void loginWithPassword(const QString& phone, const QString& password) {
        ASSERT_TRUE(app.waitForWidget("usernameField")) << "no login screen";
        app.clear("usernameField");
        app.clear("passwordField");
        ASSERT_TRUE(app.type("usernameField", phone));
        ASSERT_TRUE(app.type("passwordField", password));
        ASSERT_TRUE(app.tapRightBarButton());
    }

    static QString keychainPassword(const QString& phone) {
        std::optional<int> error;
        return KeychainUtils::getPasswordForUsername(phone, "Mireval", error);
    }

    LocalService service;
    WindowDriver app{service};
};

TEST_F(WindowRoads, TheWindowOpensWithTheServiceInItsServerList) {
    app.launch();
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(WindowDriver::waitFor([&] { return app.window()->isVisible(); }));
    EXPECT_EQ(app.window()->size(), QSize(320, 480));
    const QString address = QString::fromStdString(service.address());
    EXPECT_EQ(ServerList(app.home()).load({}).hosts, QStringList({address, address, address}));
    app.screenshot("window-launch");
}

TEST_F(WindowRoads, AReturningUserLogsInWithThePasswordAfterAWrongOneWasShown) {
    ASSERT_TRUE(service.addAccount("13912345678", "secret-one"));
    app.launch();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    app.screenshot("password-login-screen");

    loginWithPassword("13912345678", "not-the-one");
    EXPECT_EQ(app.waitForAlert(), "通知 / 登录失败，密码或用户名出错。");
    app.screenshot("password-login-wrong-password");
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_EQ(hub().tabBarController(), nullptr);
    EXPECT_TRUE(keychainPassword("13912345678").isEmpty());

    loginWithPassword("13912345678", "secret-one");
    ASSERT_TRUE(waitForTabBar()) << app.waitForAlert().toStdString();
    EXPECT_EQ(firstTabTitle(), kOnlineTitle);
    EXPECT_EQ(keychainPassword("13912345678"), "secret-one");
    app.screenshot("password-login-tab-bar");

    hub().logout();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    EXPECT_EQ(hub().currNetworkStatus(), MirevalAppDelegate::Offline);
    app.screenshot("password-login-after-logout");
    loginWithPassword("13912345678", "secret-one");
    ASSERT_TRUE(waitForTabBar());
}

}  // namespace
