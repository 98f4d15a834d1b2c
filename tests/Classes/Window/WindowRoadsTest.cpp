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

TEST_F(WindowRoads, AForgottenPasswordIsSetAgainWithTheSmsCodeAndLogsIn) {
    ASSERT_TRUE(service.addAccount("13912345678", "forgotten-one"));
    app.launch();
    ASSERT_TRUE(app.waitForWidget("forgotPswButton"));
    ASSERT_TRUE(app.tap("forgotPswButton"));
    ASSERT_TRUE(app.waitForWidget("phoneNumber"));
    ASSERT_TRUE(app.type("phoneNumber", "13912345678"));
    app.screenshot("forgotten-password-number");
    ASSERT_TRUE(app.tap("buttonDone"));
    EXPECT_EQ(app.waitForAlert(), "通知 / 短信已经发送，请稍候！");
    app.screenshot("forgotten-password-sms-sent");
    ASSERT_TRUE(app.dismissAlert());
    const std::string code = app.waitForSmsCode("13912345678");
    ASSERT_EQ(code.size(), 4u) << service.log();

    ASSERT_TRUE(app.waitForWidget("authCodeField"));
    ASSERT_TRUE(app.type("pswLabel", "remembered-one"));
    ASSERT_TRUE(app.type("checkPswLabel", "remembered-one"));
    ASSERT_TRUE(app.type("authCodeField", QString::fromStdString(code)));
    app.screenshot("forgotten-password-new-password");
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitForTabBar()) << app.waitForAlert().toStdString();
    EXPECT_EQ(keychainPassword("13912345678"), "remembered-one");
    app.screenshot("forgotten-password-tab-bar");

    hub().logout();
    loginWithPassword("13912345678", "remembered-one");
    ASSERT_TRUE(waitForTabBar());
}

TEST_F(WindowRoads, TheWindowReconnectsByItselfWhenTheServiceComesBackAndSaysSoMeanwhile) {
    ASSERT_TRUE(service.addAccount("13912345678", "steady-one"));
    app.launch();
    loginWithPassword("13912345678", "steady-one");
    ASSERT_TRUE(waitForTabBar());
    ASSERT_EQ(firstTabTitle(), kOnlineTitle);

    service.stop();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return firstTabTitle() == kOfflineTitle || firstTabTitle() == kConnectingTitle;
    })) << firstTabTitle().toStdString();
    app.screenshot("reconnect-service-gone");

    ASSERT_TRUE(service.restart()) << service.log();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return hub().currNetworkStatus() == MirevalAppDelegate::Online &&
               firstTabTitle() == kOnlineTitle;
    })) << firstTabTitle().toStdString();
    app.screenshot("reconnect-service-back");
}

}  // namespace
