// The password screens against the local service on loopback: a password login, a
// registration of a number that has an account, and a forgotten password recovered by SMS.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "Classes/Account/ForgotPSWViewController.h"
#include "Classes/Account/ResetPasswordViewController.h"
#include "Classes/Account/UserLoginViewController.h"
#include "Classes/Bridges/NotificationNames.h"
#include "core/IXmppClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TextField.h"
#include "tests/Classes/Account/PasswordScreensFixture.h"
#include "tests/support/LocalService.h"
#include "tests/support/PumpClients.h"

namespace {

using uikit::Button;
using uikit::TextField;

// kMember gets an account in SetUp. kNewcomer has none unless a test adds one.
constexpr const char* kMember = "13800000002";
constexpr const char* kPassword = "member-secret";
constexpr const char* kNewcomer = "15900000003";

class PasswordScreensService : public PasswordScreensFixture {
  protected:
    // Before each test the fixture checks the local service, adds the member, attaches the hub's
    // bridges to the client and hands the client the service's certificate path. It also records
    // the NotificationType of each ConnectServerNotification.
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kMember, kPassword));
        hub.session().bridges().attachTo(*ixmppClient);
        ixmppClient->SetTimeout(IXmppClient::kTrustedCertificateSetting,
                                service.certificatePath().c_str());
        observer = foundation::NotificationCenter::defaultCenter().addObserver(
            ConnectServerNotification, nullptr, [this](const foundation::Notification& notice) {
                connectEvents.append(notice.userInfo.value("NotificationType").toInt());
            });
        // Removes the SMS counter, so the later check for 1 counts only this test's SMS.
        foundation::UserDefaults::standardUserDefaults().removeObjectForKey("SendedMessages");
    }
    void TearDown() override {
        // Logs out and removes the observer, so the lambda that captures this fixture is not left
        // registered.
        ixmppClient->Logout();
        foundation::NotificationCenter::defaultCenter().removeObserver(observer);
    }

    QString server() const { return QString::fromStdString(service.address()); }

    // Runs the client's tick until `done` or the bound passed.
    bool pumpUntil(const std::function<bool()>& done) {
        // Ticks ixmppClient until `done` holds, with 20 as the bound.
        return PumpClientsUntil({ixmppClient}, {ixmppClient}, done, 20);
    }
    // A connect notification of type 0 is what counts as logged in.
    bool loggedIn() const { return connectEvents.contains(0); }
    bool alertShows(const std::string& text) const { return alertText() == text; }

    // Failure text with the alert on screen and the service's log.
    std::string describe() const {
        return "alert: " + alertText() + "\nservice log:\n" + service.log();
    }

    mireval::test::LocalService service;
    QList<int> connectEvents;
    foundation::NotificationCenter::Token observer = 0;
};

TEST_F(PasswordScreensService, TheRightPasswordLogsInAndStaysOutOfTheDefaults) {
    // The bar's right button sends the login. There must be no alert before the client has even
    // been pumped, and afterwards neither the number nor the password may appear in the defaults.
    auto* screen = new UserLoginViewController(hub.session());
    screen->setServerIP(server());
    show(screen);
    widget<TextField>("usernameField")->setText(kMember);
    widget<TextField>("passwordField")->setText(kPassword);
    screen->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_EQ(alertText(), "none");
    ASSERT_TRUE(pumpUntil([&] { return loggedIn(); })) << describe();

    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.objectForKey(kMember).isValid());
    // Writes the defaults to disk first, so the file read below holds everything stored. The file
    // is searched only if it opens.
    ASSERT_TRUE(defaults.synchronize());
    QFile stored(defaults.path());
    if (stored.open(QIODevice::ReadOnly))
        EXPECT_FALSE(stored.readAll().contains(kPassword));
}

TEST_F(PasswordScreensService, RegisteringANumberThatHasAnAccountIsRefused) {
    auto* screen =
        new ResetPasswordViewController(hub.session(), ResetPasswordViewController::Register);
    screen->setServerIP(server());
    show(screen);
    widget<TextField>("phoneNumberField")->setText(kMember);
    widget<TextField>("pswLabel")->setText("another-secret");
    widget<TextField>("checkPswLabel")->setText("another-secret");
    screen->navigationItem()->rightBarButtonItem()->trigger();
    // The service refuses the known number, and the screen shows the "already registered" alert.
    ASSERT_TRUE(pumpUntil([&] { return alertShows("通知 / 该号码已经注册过 / 确定"); }))
        << describe();
    screenshot("password_screen_alert_already_registered");
    EXPECT_FALSE(loggedIn());
}

TEST_F(PasswordScreensService, AnAcceptedRegistrationLogsInWithTheNewPassword) {
    auto* screen =
        new ResetPasswordViewController(hub.session(), ResetPasswordViewController::Register);
    screen->setServerIP(server());
    show(screen);
    widget<TextField>("phoneNumberField")->setText(kNewcomer);
    widget<TextField>("pswLabel")->setText("newcomer-secret");
    // The account the server would have made on accepting the registration.
    ASSERT_TRUE(service.addAccount(kNewcomer, "newcomer-secret"));
    hub.session().bridges().connection().OnRegisterSucceeded();
    EXPECT_EQ(alertText(), "通知 / 注册新用户成功 / 确定");
    screenshot("password_screen_alert_registered");
    ASSERT_TRUE(pumpUntil([&] { return loggedIn(); })) << describe();
    EXPECT_FALSE(
        foundation::UserDefaults::standardUserDefaults().objectForKey(kNewcomer).isValid());
}

// Two refusals: a newcomer registering without a code, and the member setting a password after
// recovery with no valid code. Neither may lead to a login.
TEST_F(PasswordScreensService, RefusedRegistrationsAndResetsAreShown) {
    const struct {
        const char* name;
        int model;
        const char* phone;
        const char* alert;
    } cases[] = {
        {"new_number_without_code", ResetPasswordViewController::Register, kNewcomer,
         "通知 / 注册用户失败 / 确定"},
        {"wrong_code", ResetPasswordViewController::SetAfterRecovery, kMember,
         "通知 / 设置密码失败，请检查验证码 / 确定"},
    };
    for (const auto& c : cases) {
        auto* screen = new ResetPasswordViewController(hub.session(), c.model);
        screen->setServerIP(server());
        screen->setPhoneNumber(kMember);
        screen->setOldPassword("0000");
        // Each show() puts the new screen at the bottom of a fresh navigation stack.
        show(screen);
        widget<TextField>("phoneNumberField")->setText(c.phone);
        widget<TextField>("pswLabel")->setText("another-secret");
        widget<TextField>("checkPswLabel")->setText("another-secret");
        screen->navigationItem()->rightBarButtonItem()->trigger();
        ASSERT_TRUE(pumpUntil([&] { return alertShows(c.alert); })) << c.name << describe();
        screenshot(QString("password_screen_alert_refused_%1").arg(c.name));
        // The alert is closed, so the next case's wait matches its own alert and not the one left
        // on screen.
        closeAlert();
    }
    EXPECT_FALSE(loggedIn());
}

TEST_F(PasswordScreensService, AForgottenPasswordIsSetAgainWithTheSmsCode) {
    auto* recovery =
        new ForgotPSWViewController(hub.session(), ForgotPSWViewController::RecoverBySms);
    recovery->setServerIp(server());
    show(recovery);
    widget<TextField>("phoneNumber")->setText(kMember);
    // Pressing buttonDone asks the service for an SMS. After the "sent" alert the counter
    // SendedMessages is 1.
    QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return alertShows("通知 / 短信已经发送，请稍候！ / 确定"); }))
        << describe();
    screenshot("forgot_password_alert_sms_sent");
    closeAlert();
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey("SendedMessages"), 1);

    // After the SMS is sent, the top of the stack is a ResetPasswordViewController in
    // SetAfterRecovery mode, with the number carried over.
    auto* passwordScreen = qobject_cast<ResetPasswordViewController*>(top());
    ASSERT_NE(passwordScreen, nullptr);
    EXPECT_EQ(passwordScreen->model(), ResetPasswordViewController::SetAfterRecovery);
    EXPECT_EQ(widget<TextField>("phoneNumberField")->text(), kMember);
    // The code is read from the service's log and must have four characters. Typing it with a new
    // password leads to a login with no alert, and the number is not kept in the defaults.
    const std::string code = service.smsCodeFromLog(kMember);
    ASSERT_EQ(code.size(), 4U) << describe();
    widget<TextField>("pswLabel")->setText("remembered");
    widget<TextField>("checkPswLabel")->setText("remembered");
    widget<TextField>("authCodeField")->setText(QString::fromStdString(code));
    passwordScreen->navigationItem()->rightBarButtonItem()->trigger();
    ASSERT_TRUE(pumpUntil([&] { return loggedIn(); })) << describe();
    EXPECT_EQ(alertText(), "none");
    EXPECT_FALSE(foundation::UserDefaults::standardUserDefaults().objectForKey(kMember).isValid());
}

TEST_F(PasswordScreensService, AForgottenPasswordOfANumberWithoutAccount) {
    // The sign-up callback records each number it is handed.
    QStringList signUps;
    auto* recovery =
        new ForgotPSWViewController(hub.session(), ForgotPSWViewController::RecoverBySms,
                                    [&](const QString& phone) { signUps << phone; });
    recovery->setServerIp(server());
    show(recovery);
    widget<TextField>("phoneNumber")->setText(kNewcomer);
    QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
    const std::string refused = "提示 / 该号码不是Mireval账号，请注册新账号 / 取消, 注册";
    ASSERT_TRUE(pumpUntil([&] { return alertShows(refused); })) << describe();
    screenshot("forgot_password_alert_invalid_user");

    // "注册" leads to the sign-up by SMS code with the number typed, as does the bar's button.
    QTest::mouseClick(shownAlert()->buttonAtIndex(1), Qt::LeftButton);
    recovery->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_EQ(signUps, QStringList({kNewcomer, kNewcomer}));
    EXPECT_EQ(top(), recovery);
}

}  // namespace
