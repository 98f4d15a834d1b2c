#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileInfo>

#include <optional>

#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/App/ServerList.h"
#include "Classes/Store/DBManager.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Window.h"
#include "tests/support/FakeXmppServer.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::FakeXmppServer;
using mireval::test::LocalService;
using mireval::test::WindowDriver;
using ::testing::HasSubstr;
using ::testing::Not;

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
    bool waitForTabBar() { return app.waitForTabBar(); }

    // What the window and the service show, for a failure's message.
    std::string state() {
        QString text = QString("network status %1, alert \"%2\", loading panel %3\n")
                           .arg(hub().session().currNetworkStatus())
                           .arg(app.alert() != nullptr ? app.alert()->message() : QString())
                           .arg(hub().loadingPanel().hud() != nullptr ? "up" : "none");
        return text.toStdString() + service.log();
    }

    // Types the number and password into the login screen and taps "登录".
    void loginWithPassword(const QString& phone, const QString& password) {
        ASSERT_TRUE(app.logIn(phone, password)) << "no login screen";
    }

    static QString keychainPassword(const QString& phone) {
        std::optional<int> error;
        return KeychainUtils::getPasswordForUsername(phone, "Mireval", error);
    }

    static QString keychainAuthCode(const QString& phone) {
        std::optional<int> error;
        return KeychainUtils::getPasswordForUsername(phone, "MirevalAuthCode", error);
    }

    // The folder an account's files go to: its number's MD5 text in the documents folder.
    QString accountFolder(const QString& phone) const {
        return app.home() + "/" + HandPhoneNumber::stringMD5(phone);
    }

    // From the login screen to the code screen; returns the SMS code the service printed for
    // the number.
    std::string openCodeScreen(const std::string& phone) {
        QString failure;
        const std::string code = app.openCodeScreen(phone, &failure);
        if (code.empty()) {
            ADD_FAILURE() << failure.toStdString();
        }
        return code;
    }

    LocalService service;
    WindowDriver app{service};
};

// A wrong SMS code: the same four digits with the last one changed.
std::string wrongCode(std::string code) {
    code.back() = code.back() == '0' ? '1' : '0';
    return code;
}

TEST_F(WindowRoads, TheWindowOpensWithTheServiceInItsServerList) {
    app.launch();
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(WindowDriver::waitFor([&] { return app.window()->isVisible(); }));
    EXPECT_EQ(app.window()->size(), QSize(320, 480));
    const QString address = QString::fromStdString(service.address());
    EXPECT_EQ(ServerList(app.home()).load({}).hosts, QStringList({address, address, address}));
    EXPECT_TRUE(app.screenshot("window-launch"));
}

TEST_F(WindowRoads, AReturningUserLogsInWithThePasswordAfterAWrongOneWasShown) {
    ASSERT_TRUE(service.addAccount("13912345678", "secret-one"));
    app.launch();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    EXPECT_TRUE(app.screenshot("password-login-screen"));

    loginWithPassword("13912345678", "not-the-one");
    EXPECT_EQ(app.waitForAlert(), "通知 / 登录失败，密码或用户名出错。");
    EXPECT_TRUE(app.screenshot("password-login-wrong-password"));
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_EQ(hub().tabBarController(), nullptr);
    EXPECT_TRUE(keychainPassword("13912345678").isEmpty());

    loginWithPassword("13912345678", "secret-one");
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(firstTabTitle(), kOnlineTitle);
    EXPECT_EQ(keychainPassword("13912345678"), "secret-one");
    EXPECT_TRUE(app.screenshot("password-login-tab-bar"));

    hub().session().logout();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    EXPECT_EQ(hub().session().currNetworkStatus(), Session::Offline);
    EXPECT_TRUE(app.screenshot("password-login-after-logout"));
    loginWithPassword("13912345678", "secret-one");
    ASSERT_TRUE(waitForTabBar()) << state();
}

TEST_F(WindowRoads, AForgottenPasswordIsSetAgainWithTheSmsCodeAndLogsIn) {
    ASSERT_TRUE(service.addAccount("13912345678", "forgotten-one"));
    app.launch();
    ASSERT_TRUE(app.waitForWidget("forgotPswButton"));
    ASSERT_TRUE(app.tap("forgotPswButton"));
    ASSERT_TRUE(app.waitForWidget("phoneNumber"));
    ASSERT_TRUE(app.type("phoneNumber", "13912345678"));
    EXPECT_TRUE(app.screenshot("forgotten-password-number"));
    ASSERT_TRUE(app.tap("buttonDone"));
    EXPECT_EQ(app.waitForAlert(), "通知 / 短信已经发送，请稍候！");
    EXPECT_TRUE(app.screenshot("forgotten-password-sms-sent"));
    ASSERT_TRUE(app.dismissAlert());
    const std::string code = app.waitForSmsCode("13912345678");
    ASSERT_EQ(code.size(), 4u) << service.log();

    ASSERT_TRUE(app.waitForWidget("authCodeField"));
    ASSERT_TRUE(app.type("pswLabel", "remembered-one"));
    ASSERT_TRUE(app.type("checkPswLabel", "remembered-one"));
    ASSERT_TRUE(app.type("authCodeField", QString::fromStdString(code)));
    EXPECT_TRUE(app.screenshot("forgotten-password-new-password"));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(keychainPassword("13912345678"), "remembered-one");
    EXPECT_TRUE(app.screenshot("forgotten-password-tab-bar"));

    hub().session().logout();
    loginWithPassword("13912345678", "remembered-one");
    ASSERT_TRUE(waitForTabBar()) << state();
}

TEST_F(WindowRoads, TheWindowReconnectsByItselfWhenTheServiceComesBackAndSaysSoMeanwhile) {
    ASSERT_TRUE(service.addAccount("13912345678", "steady-one"));
    app.launch();
    loginWithPassword("13912345678", "steady-one");
    ASSERT_TRUE(waitForTabBar()) << state();
    ASSERT_EQ(firstTabTitle(), kOnlineTitle);

    service.stop();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return firstTabTitle() == kOfflineTitle || firstTabTitle() == kConnectingTitle;
    })) << firstTabTitle().toStdString();
    EXPECT_TRUE(app.screenshot("reconnect-service-gone"));
    // The state shows in the list's title; its tab and the back button to it keep the short
    // name, which they show whole.
    auto* first =
        qobject_cast<uikit::NavigationController*>(hub().tabBarController()->viewControllers()[0]);
    EXPECT_EQ(first->tabBarItem()->title(), kOnlineTitle);
    uikit::BarButtonItem* back =
        first->viewControllers().first()->navigationItem()->backBarButtonItem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), kOnlineTitle);

    ASSERT_TRUE(service.restart()) << service.log();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return hub().session().currNetworkStatus() == Session::Online &&
               firstTabTitle() == kOnlineTitle;
    })) << firstTabTitle().toStdString();
    EXPECT_TRUE(app.screenshot("reconnect-service-back"));
}

// The window logs in over TLS, trusting the service's own certificate beside its server list.
// Whoever answers on the service's address while the service is gone, offering no TLS or another
// certificate, gets nothing of the login, and the window says why; the service back, the window
// logs in again.
TEST_F(WindowRoads, AServerInTheServicesPlaceGetsNothingOfTheLoginAndTheWindowSaysWhy) {
    const QString phone = QStringLiteral("13912345670");
    const QString password = QStringLiteral("secret-seven");
    ASSERT_TRUE(service.addAccount(phone.toStdString(), password.toStdString()));
    app.launch();
    loginWithPassword(phone, password);
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_THAT(service.log(), HasSubstr(phone.toStdString() + " authenticated"));

    struct Stand {
        const char* what;
        FakeXmppServer::Offer offer;
        const char* reason;
    };
    const Stand stands[] = {
        {"no TLS", {false, true, "SCRAM-SHA-1 PLAIN"}, "AlertMsg_NoTls"},
        {"another certificate", {true, false, "SCRAM-SHA-1 PLAIN"}, "AlertMsg_UntrustedServer"},
    };
    for (const Stand& stand : stands) {
        SCOPED_TRACE(stand.what);
        service.stop();
        {
            FakeXmppServer fake(service.address(), stand.offer);
            ASSERT_TRUE(fake.running());
            const QString reason = foundation::Bundle::mainBundle().localizedString(stand.reason);
            EXPECT_EQ(app.waitForAlert(), QStringLiteral("提示 / ") + reason) << state();
            EXPECT_TRUE(app.screenshot(
                QStringLiteral("untrusted-server-%1").arg(QString(stand.what).replace(' ', '-'))));
            const std::string clear = fake.receivedInClear();
            EXPECT_THAT(clear, HasSubstr("<stream:stream"));  // the window did come
            EXPECT_THAT(clear, Not(HasSubstr(password.toStdString())));
            EXPECT_THAT(clear, Not(HasSubstr(" p=")));
            EXPECT_THAT(clear, Not(HasSubstr("<auth")));
            EXPECT_EQ(fake.receivedOverTls(), "");
            ASSERT_TRUE(app.dismissAlert());
            // The window keeps trying (offline, connecting or taking the data): never online.
            EXPECT_NE(firstTabTitle(), kOnlineTitle);
        }
        ASSERT_TRUE(service.restart()) << service.log();
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            return hub().session().currNetworkStatus() == Session::Online;
        })) << state();
    }
}

TEST_F(WindowRoads, ANewUserSignsUpWithTheSmsCodeFromTheServiceLogAndLandsOnTheTabBar) {
    app.launch();
    const std::string code = openCodeScreen("13912345678");
    ASSERT_EQ(code.size(), 4u) << service.log();
    ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(code)));
    EXPECT_TRUE(app.screenshot("sign-up-code"));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(firstTabTitle(), kOnlineTitle);
    EXPECT_EQ(hub().session().selfPhoneNumber(), "13912345678");
    EXPECT_EQ(hub().session().folders().path(), accountFolder("13912345678"));
    EXPECT_EQ(keychainAuthCode("13912345678"), QString::fromStdString(code));
    EXPECT_TRUE(app.screenshot("sign-up-tab-bar"));
    // The service handed out a password with the code login: it is kept for the next logins.
    EXPECT_TRUE(WindowDriver::waitFor([&] { return keychainPassword("13912345678").size() >= 16; }))
        << keychainPassword("13912345678").toStdString();

    // The account gets a password at the service; after a logout it logs in with it.
    ASSERT_TRUE(service.addAccount("13912345678", "chosen-one"));
    hub().session().logout();
    loginWithPassword("13912345678", "chosen-one");
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(keychainPassword("13912345678"), "chosen-one");
}

// Every way to a new account leads to the sign-up by SMS code (the service makes no account
// without one), with the number typed: "注册" of the password recovery screen, and "注册" at the
// top left of the login screen, from where the new number signs up.
TEST_F(WindowRoads, TheLoginScreensRegisterButtonsLeadToTheSmsSignUpWithTheNumberTyped) {
    const QString phone = QStringLiteral("13912345679");
    app.launch();
    ASSERT_TRUE(app.waitForWidget("forgotPswButton"));
    ASSERT_TRUE(app.tap("forgotPswButton"));
    ASSERT_TRUE(app.waitForWidget("phoneNumber"));
    ASSERT_TRUE(app.type("phoneNumber", phone));
    ASSERT_TRUE(app.tapRightBarButton());  // "注册"
    ASSERT_TRUE(app.waitForWidget("userPhoneNumber")) << state();
    EXPECT_EQ(app.visible<uikit::TextField>("userPhoneNumber")->text(), phone);
    ASSERT_TRUE(app.tapText(QStringLiteral("登录")));  // back to the login screen

    ASSERT_TRUE(app.waitForWidget("usernameField"));
    ASSERT_TRUE(app.type("usernameField", phone));
    ASSERT_TRUE(app.tapText(QStringLiteral("注册")));
    ASSERT_TRUE(app.waitForWidget("userPhoneNumber")) << state();
    EXPECT_EQ(app.visible<uikit::TextField>("userPhoneNumber")->text(), phone);
    EXPECT_TRUE(app.screenshot("register-leads-to-sms-sign-up"));
    ASSERT_TRUE(app.tapRightBarButton());  // "下一步"
    ASSERT_TRUE(app.waitForWidget("authCodeText")) << state();
    const std::string code = app.waitForSmsCode(phone.toStdString());
    ASSERT_EQ(code.size(), 4u) << service.log();
    ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(code)));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(hub().session().selfPhoneNumber(), phone);
}

TEST_F(WindowRoads, AWrongCodeForANumberWithAnAccountIsShownAndTheRightOneLogsIn) {
    ASSERT_TRUE(service.addAccount("13912345678", "kept-one"));
    app.launch();
    const std::string code = openCodeScreen("13912345678");
    ASSERT_EQ(code.size(), 4u) << service.log();
    ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(wrongCode(code))));
    ASSERT_TRUE(app.tapRightBarButton());
    // A code is no password: the alert names the code.
    EXPECT_EQ(app.waitForAlert(), "提示 / 激活码不正确，请确认后重新输入");
    EXPECT_TRUE(app.screenshot("sign-in-by-code-wrong-code"));
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_EQ(hub().tabBarController(), nullptr);
    EXPECT_EQ(hub().loadingPanel().hud(), nullptr);

    ASSERT_TRUE(app.clear("authCodeText"));
    ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(code)));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(keychainAuthCode("13912345678"), QString::fromStdString(code));
}

// The service refuses a wrong code for a new number in its stream header and closes the
// stream: the window says so and takes its waiting panel away.
TEST_F(WindowRoads, AWrongSignUpCodeIsShownToTheUser) {
    app.launch();
    const std::string code = openCodeScreen("13912345678");
    ASSERT_EQ(code.size(), 4u) << service.log();
    ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(wrongCode(code))));
    ASSERT_TRUE(app.tapRightBarButton());
    EXPECT_EQ(app.waitForAlert(), "提示 / 激活码不正确，请确认后重新输入")
        << "status " << hub().session().currNetworkStatus();
    EXPECT_TRUE(app.screenshot("sign-up-wrong-code-shown"));
    EXPECT_EQ(hub().loadingPanel().hud(), nullptr);
    EXPECT_EQ(hub().tabBarController(), nullptr);
}

// The service voids a number's code after five wrong ones: the window says so, goes back to the
// number, and its "下一步" asks for a new code at once, which then signs the number up.
TEST_F(WindowRoads, FiveWrongCodesVoidTheCodeAndTheNextOneAskedForWorks) {
    app.launch();
    const std::string phone = "13912345678";
    const std::string code = openCodeScreen(phone);
    ASSERT_EQ(code.size(), 4u) << service.log();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(app.clear("authCodeText")) << attempt;
        ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(wrongCode(code))));
        ASSERT_TRUE(app.tapRightBarButton()) << attempt;
        EXPECT_EQ(app.waitForAlert(), attempt < 5 ? "提示 / 激活码不正确，请确认后重新输入"
                                                  : "提示 / 激活码已失效，请重新获取激活码")
            << attempt << state();
        if (attempt == 5) {
            EXPECT_TRUE(app.screenshot("sign-up-code-void"));
        }
        ASSERT_TRUE(app.dismissAlert());
    }
    ASSERT_TRUE(app.waitForWidget("userPhoneNumber"));
    EXPECT_EQ(app.visibleWidget("authCodeText"), nullptr);
    EXPECT_EQ(app.visibleWidget("countdownLable"), nullptr) << "no pause before a new code";
    EXPECT_TRUE(app.screenshot("sign-up-after-void"));

    const size_t logMark = app.serviceLogMark();
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(app.waitForWidget("authCodeText"));
    const std::string next = app.waitForSmsCode(phone, logMark);
    ASSERT_EQ(next.size(), 4u) << service.log();
    ASSERT_TRUE(app.type("authCodeText", QString::fromStdString(next)));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(keychainAuthCode(QString::fromStdString(phone)), QString::fromStdString(next));
}

// "获取验证码" on the login screen: a number that logged in here is told its code went out by
// SMS and logs in with it typed as the password; of another number the screen says it never
// logged in here.
TEST_F(WindowRoads, TheLoginScreensCodeLogsInANumberThatLoggedInHereBefore) {
    ASSERT_TRUE(service.addAccount("13987654321", "elsewhere-one"));
    app.launch();
    QString failure;
    ASSERT_TRUE(app.signUp("13912345678", &failure)) << failure.toStdString() << state();
    hub().session().logout();
    ASSERT_TRUE(app.waitForWidget("usernameField"));

    struct Case {
        const char* phone;
        const char* said;
    };
    for (const Case& c :
         {Case{"13987654321", "通知 / 你输入的手机号在当前手机没有登录过,请尝试找回密码.！"},
          Case{"13912345678", "通知 / 验证码已通过短信发送，请在密码栏输入验证码登录"}}) {
        const size_t logMark = app.serviceLogMark();
        ASSERT_TRUE(app.clear("usernameField"));
        ASSERT_TRUE(app.type("usernameField", c.phone));
        ASSERT_TRUE(app.tap("getPswButton"));
        EXPECT_EQ(app.waitForAlert(), c.said) << c.phone;
        EXPECT_TRUE(app.screenshot(QStringLiteral("login-screen-code-%1").arg(c.phone)));
        ASSERT_TRUE(app.dismissAlert());
        EXPECT_NE(app.waitForSmsCode(c.phone, logMark), "") << c.phone << "\n" << service.log();
    }
    const QString code = QString::fromStdString(service.smsCodeFromLog("13912345678"));
    ASSERT_TRUE(app.logIn("13912345678", code));
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(hub().session().selfPhoneNumber(), "13912345678");
    // The code logs in once; the password handed out with it is kept and logs in from then on.
    EXPECT_TRUE(WindowDriver::waitFor([&] { return keychainPassword("13912345678").size() >= 16; }))
        << keychainPassword("13912345678").toStdString();
    ASSERT_TRUE(service.restart()) << service.log();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return hub().session().currNetworkStatus() == Session::Online &&
               firstTabTitle() == kOnlineTitle;
    })) << state();
    EXPECT_EQ(app.alert(), nullptr) << app.alert()->message().toStdString();
}

// An account with a password of its user's choice is handed none at a login by code: once the
// code is used up, the window's next login by itself is refused as a void code, which the
// window says once and forgets, so that it does not try the code again.
TEST_F(WindowRoads, AUsedUpCodeOfAnAccountWithItsOwnPasswordIsToldOnceAndForgotten) {
    ASSERT_TRUE(service.addAccount("13912345678", "own-one"));
    app.launch();
    loginWithPassword("13912345678", "own-one");
    ASSERT_TRUE(waitForTabBar()) << state();
    hub().session().logout();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    const size_t logMark = app.serviceLogMark();
    ASSERT_TRUE(app.clear("usernameField"));
    ASSERT_TRUE(app.type("usernameField", "13912345678"));
    ASSERT_TRUE(app.tap("getPswButton"));
    EXPECT_EQ(app.waitForAlert(), "通知 / 验证码已通过短信发送，请在密码栏输入验证码登录");
    ASSERT_TRUE(app.dismissAlert());
    const QString code = QString::fromStdString(app.waitForSmsCode("13912345678", logMark));
    ASSERT_EQ(code.size(), 4) << service.log();
    ASSERT_TRUE(app.logIn("13912345678", code));
    ASSERT_TRUE(waitForTabBar()) << state();

    ASSERT_TRUE(service.restart()) << service.log();
    EXPECT_EQ(app.waitForAlert(), "提示 / 激活码已失效，请重新获取激活码") << state();
    EXPECT_TRUE(app.screenshot("used-up-code-told"));
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_EQ(keychainPassword("13912345678"), "");
    EXPECT_EQ(keychainAuthCode("13912345678"), "");
    EXPECT_NE(hub().session().currNetworkStatus(), Session::Online);

    hub().session().logout();
    loginWithPassword("13912345678", "own-one");
    ASSERT_TRUE(waitForTabBar()) << state();
}

// A number without an account: the refusal takes the waiting panel away, and the user is
// offered the sign-up road.
TEST_F(WindowRoads, AnUnknownNumberIsOfferedTheSignUp) {
    app.launch();
    loginWithPassword("13912345670", "whatever1");
    EXPECT_EQ(app.waitForAlert(), "提示 / 该号码不是Mireval账号，请注册新账号") << state();
    EXPECT_TRUE(app.screenshot("login-unknown-number"));
    EXPECT_EQ(hub().loadingPanel().hud(), nullptr);
    EXPECT_EQ(hub().session().currNetworkStatus(), Session::Offline);
    ASSERT_TRUE(app.dismissAlert(1));
    EXPECT_TRUE(app.waitForWidget("userPhoneNumber"));
}

TEST_F(WindowRoads, ASecondAccountAfterALogoutKeepsToItsOwnFolderAndKeychainItem) {
    ASSERT_TRUE(service.addAccount("13912345678", "first-one"));
    ASSERT_TRUE(service.addAccount("13987654321", "second-one"));
    app.launch();
    loginWithPassword("13912345678", "first-one");
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(hub().session().folders().path(), accountFolder("13912345678"));

    hub().session().logout();
    loginWithPassword("13987654321", "second-one");
    ASSERT_TRUE(waitForTabBar()) << state();
    EXPECT_EQ(hub().session().selfPhoneNumber(), "13987654321");
    EXPECT_EQ(hub().session().folders().path(), accountFolder("13987654321"));
    for (const char* sub : {"VoiceFolder", "SourceFolder", "UserInfoFolder"}) {
        EXPECT_TRUE(QFileInfo(accountFolder("13987654321") + "/" + sub).isDir()) << sub;
    }
    // The first account's password went with its logout.
    EXPECT_TRUE(keychainPassword("13912345678").isEmpty());
    EXPECT_EQ(keychainPassword("13987654321"), "second-one");
}

}  // namespace
