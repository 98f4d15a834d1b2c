// The password login, recovery and password screens on their own: the input checks, the
// three-a-day SMS rule, the auth-code answers, the password screen's models and the toggles.
#include <gtest/gtest.h>

#include <QTest>

#include "Classes/Account/ForgotPSWViewController.h"
#include "Classes/Account/PasswordLimite.h"
#include "Classes/Account/ResetPasswordViewController.h"
#include "Classes/Account/ResetPasswordViewControllerDelegate.h"
#include "Classes/Account/ServicesAgreementController.h"
#include "Classes/Account/UserLoginViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TextField.h"
#include "tests/Classes/Account/PasswordScreensFixture.h"

namespace {

using uikit::Button;
using uikit::TextField;

// A host where nothing listens (the test programs' default service): the screens' requests fail
// at once and never reach a service running on this machine.
QString closedHost() {
    return qEnvironmentVariable("MIREVAL_SERVER");
}

constexpr const char* kNumber = "13800000002";

// The cases sit on both sides of each bound: 5 and 21 fail, 6 and 20 pass, and 0 checks empty
// input. The string repeats one CJK character, so the length counted is in QChars and not in
// bytes.
TEST(PasswordLimite, LengthsFromSixToTwentyAreValid) {
    const struct {
        int length;
        bool valid;
    } cases[] = {{0, false}, {5, false}, {6, true}, {20, true}, {21, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPasswrodLenghValid(QString(c.length, QChar(u'密'))), c.valid) << c.length;
}

// Records each resetPassword call as "password user result" in `calls`. The tests here only count
// the entries: one means the screen passed its checks and handed the password on.
struct RecordingResetDelegate : ResetPasswordViewControllerDelegate {
    void resetPassword(const QString& password, const QString& user, int result) override {
        calls.append(QString("%1 %2 %3").arg(password, user).arg(result));
    }
    QStringList calls;
};

class PasswordScreen : public PasswordScreensFixture {
  protected:
    // Sets the old password "4711" before the screen is shown. With it set, no authCodeField is
    // expected, while the SetAfterRecovery screen built below without it does get one. The
    // recording delegate is attached here too, so every screen from this helper reports to the
    // same `delegate`.
    ResetPasswordViewController* showModel(int model, const QString& phone = {}) {
        auto* screen = new ResetPasswordViewController(hub.session(), model);
        screen->setPhoneNumber(phone);
        screen->setOldPassword(QStringLiteral("4711"));
        screen->setDelegate(&delegate);
        return show(screen);
    }
    // Fields are found by object name, so renaming a field in the screen breaks these tests
    // without a compile error.
    void fill(const QString& phone, const QString& password, const QString& confirmation) {
        widget<TextField>("phoneNumberField")->setText(phone);
        widget<TextField>("pswLabel")->setText(password);
        widget<TextField>("checkPswLabel")->setText(confirmation);
    }
    RecordingResetDelegate delegate;
};

// One screen is reused for every case. Each pass clears the delegate's record, refills all three
// fields and triggers the right bar button. An expected alert of "none" means no alert is up.
TEST_F(PasswordScreen, InputChecksShowTheirAlertAndSendNothing) {
    const std::string length = "提示 / 请正确输入密码，长度为6～20. / 确定";
    const struct {
        const char* name;
        QString phone, password, confirmation;
        std::string alert;
    } cases[] = {
        {"bad_number", "1380000000", "secret1", "secret1", "提示 / 请正确输入手机号码. / 确定"},
        {"password_5", kNumber, "12345", "12345", length},
        {"password_21", kNumber, QString(21, 'x'), QString(21, 'x'), length},
        {"mismatch", kNumber, "secret1", "secret2", "提示 / 两次密码输入必须一致 / 确定"},
        {"password_6", kNumber, "123456", "123456", "none"},
        {"password_20", kNumber, QString(20, 'x'), QString(20, 'x'), "none"},
    };
    // The final check expects model() to be 300 for the Change model, so this test also pins that
    // enum value.
    ResetPasswordViewController* screen = showModel(ResetPasswordViewController::Change);
    for (const auto& c : cases) {
        delegate.calls.clear();
        fill(c.phone, c.password, c.confirmation);
        navigation->topViewController()->navigationItem()->rightBarButtonItem()->trigger();
        EXPECT_EQ(alertText(), c.alert) << c.name;
        if (c.alert != "none")
            screenshot(QString("password_screen_alert_%1").arg(c.name));
        // A valid input reaches the delegate exactly once per press. Any alert means the delegate
        // got nothing, so the checks run before the password is handed on.
        EXPECT_EQ(delegate.calls.size(), c.alert == "none" ? 1 : 0) << c.name;
        // Called on every pass, also when no alert was shown, so the next case starts with no
        // alert up.
        closeAlert();
    }
    EXPECT_EQ(screen->model(), 300);
}

// Model 200 locks the number field and hides both agreement buttons, while 100 and 300 leave them.
// The title is "注册新用户" (register a new user) for 100 and "重置密码" (reset password) for the other
// two.
TEST_F(PasswordScreen, ModelsSetTitleNumberFieldAndAgreement) {
    const struct {
        int model;
        const char* title;
        bool numberEditable, agreementShown;
    } cases[] = {{100, "注册新用户", true, true},
                 {200, "重置密码", false, false},
                 {300, "重置密码", true, true}};
    for (const auto& c : cases) {
        ResetPasswordViewController* screen = showModel(c.model, kNumber);
        EXPECT_EQ(screen->title(), QString::fromUtf8(c.title)) << c.model;
        EXPECT_EQ(widget<TextField>("phoneNumberField")->text(), kNumber) << c.model;
        EXPECT_EQ(widget<TextField>("phoneNumberField")->isEnabled(), c.numberEditable) << c.model;
        // "Shown" is taken as not hidden. Both the tick box and the detail button are expected to
        // follow the model together.
        EXPECT_EQ(!widget<Button>("agreementChooseButton")->isHidden(), c.agreementShown);
        EXPECT_EQ(!widget<Button>("agreementDetailButton")->isHidden(), c.agreementShown);
        // Every screen here got the old password from showModel, which is why no code field is
        // expected.
        EXPECT_EQ(widget<TextField>("authCodeField"), nullptr) << "the code is known";
        screenshot(QString("password_screen_model_%1").arg(c.model));
    }
}

// Built directly rather than through showModel, so no old password is set. That alone is what
// gives this SetAfterRecovery screen an authCodeField.
TEST_F(PasswordScreen, ARecoveryWithoutCodeAsksForIt) {
    auto* screen = new ResetPasswordViewController(hub.session(),
                                                   ResetPasswordViewController::SetAfterRecovery);
    screen->setPhoneNumber(kNumber);
    show(screen);
    ASSERT_NE(widget<TextField>("authCodeField"), nullptr);
    screenshot("password_screen_model_200_with_code");
}

// Runs twice, each time with a fresh Register screen, so the toggle is checked on a second
// instance and not just the first. After every click, Done's enabled state must equal the box's
// selection.
TEST_F(PasswordScreen, TheAgreementBoxSwitchesTheDoneButtonOnEveryScreen) {
    for (int screenNumber = 0; screenNumber < 2; ++screenNumber) {
        showModel(ResetPasswordViewController::Register);
        Button* box = widget<Button>("agreementChooseButton");
        uikit::BarButtonItem* done = top()->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(box->isSelected());
        ASSERT_TRUE(done->isEnabled());
        for (const bool ticked : {true, false, true}) {
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(box->isSelected(), ticked) << screenNumber;
            EXPECT_EQ(done->isEnabled(), ticked) << screenNumber;
        }
    }
}

TEST_F(PasswordScreen, TheAgreementOpensOverTheRegistrationScreen) {
    showModel(ResetPasswordViewController::Register);
    QTest::mouseClick(widget<Button>("agreementDetailButton"), Qt::LeftButton);
    // The agreement is expected as the modal controller of the screen on top, not as a pushed
    // screen.
    EXPECT_NE(qobject_cast<ServicesAgreementController*>(top()->modalViewController()), nullptr);
}

// One button switches secure entry on both fields at once. Its title names the next action: "隐藏"
// (hide) while the text shows, "显示" (show) while it is hidden. Focus must stay in the confirmation
// field after each click.
TEST_F(PasswordScreen, BothPasswordsShowAndHideTogetherOnEveryScreen) {
    for (int screenNumber = 0; screenNumber < 2; ++screenNumber) {
        showModel(ResetPasswordViewController::Register);
        widget<TextField>("pswLabel")->setText("secret1");
        for (const bool shown : {true, false, true}) {
            QTest::mouseClick(widget<Button>("securePasswordButton"), Qt::LeftButton);
            EXPECT_EQ(widget<TextField>("pswLabel")->isSecureTextEntry(), !shown) << screenNumber;
            EXPECT_EQ(widget<TextField>("checkPswLabel")->isSecureTextEntry(), !shown);
            EXPECT_EQ(widget<Button>("securePasswordButton")->currentTitle(),
                      shown ? "隐藏" : "显示");
            EXPECT_TRUE(widget<TextField>("checkPswLabel")->isFirstResponder());
        }
    }
}

// The sign-up callback only records the phone number it is given, so leaving for sign-up pushes
// nothing and the test can read where it would have gone.
class LoginScreen : public PasswordScreensFixture {
  protected:
    UserLoginViewController* showLogin() {
        auto* screen = new UserLoginViewController(
            hub.session(), [this](const QString& phone) { signUps << phone; });
        // Points the screen at closedHost so its requests fail at once instead of waiting on a
        // live service.
        screen->setServerIP(closedHost());
        return show(screen);
    }

    // The numbers with which the screen led to the sign-up screens.
    QStringList signUps;
};

// Checks the layout, then the exits in turn: the forgot button pushes the recovery screen, which
// is popped again. After that, the left bar button and the SMS sign-up button each hand the typed
// number to the callback.
TEST_F(LoginScreen, LayoutTitleAndWaysOut) {
    UserLoginViewController* screen = showLogin();
    EXPECT_EQ(screen->title(), "Mireval登录");
    for (const char* name : {"usernameField", "passwordField"})
        EXPECT_NE(widget<TextField>(name), nullptr) << name;
    for (const char* name : {"forgotPswButton", "getPswButton", "registBySmsButton"})
        EXPECT_NE(widget<Button>(name), nullptr) << name;
    // The screen this button opens reports RecoverBySms, the variant the recovery tests photograph
    // under the name 111.
    EXPECT_EQ(widget<Button>("forgotPswButton")->tag(), 111);
    EXPECT_TRUE(widget<TextField>("usernameField")->isFirstResponder());
    EXPECT_TRUE(widget<TextField>("passwordField")->isSecureTextEntry());
    ASSERT_NE(screen->navigationItem()->rightBarButtonItem(), nullptr);
    ASSERT_NE(screen->navigationItem()->leftBarButtonItem(), nullptr);
    screenshot("login_screen");

    QTest::mouseClick(widget<Button>("forgotPswButton"), Qt::LeftButton);
    auto* recovery = qobject_cast<ForgotPSWViewController*>(top());
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->viewFlag(), ForgotPSWViewController::RecoverBySms);
    EXPECT_EQ(recovery->title(), "找回密码");
    screenshot("forgot_password_screen");
    // The pop is not animated, so the login is on top again at once for the next step.
    navigation->popViewControllerAnimated(false);

    // "注册" and "短信验证注册" both lead to the sign-up by SMS code (the service makes no account
    // without one), with the number typed.
    widget<TextField>("usernameField")->setText(kNumber);
    screen->navigationItem()->leftBarButtonItem()->trigger();
    QTest::mouseClick(widget<Button>("registBySmsButton"), Qt::LeftButton);
    // One entry per exit, both carrying the typed number. top() still being the login shows that
    // neither exit pushed a screen itself.
    EXPECT_EQ(signUps, QStringList({kNumber, kNumber}));
    EXPECT_EQ(top(), screen);
}

TEST_F(LoginScreen, ABadNumberIsRefusedBeforeAnythingIsSent) {
    UserLoginViewController* screen = showLogin();
    // The bad numbers are: empty, ten digits, twelve digits, a leading 2, and a letter in the last
    // place. Both the login button and the get-password button must reject each one with the same
    // alert.
    for (const char* number : {"", "1380000000", "138000000021", "23800000002", "1380000000x"}) {
        widget<TextField>("usernameField")->setText(number);
        widget<TextField>("passwordField")->setText("secret1");
        screen->navigationItem()->rightBarButtonItem()->trigger();
        EXPECT_EQ(alertText(), "提示 / 请正确输入手机号码. / 确定") << number;
        closeAlert();
        QTest::mouseClick(widget<Button>("getPswButton"), Qt::LeftButton);
        EXPECT_EQ(alertText(), "提示 / 请正确输入手机号码. / 确定") << number;
        closeAlert();
    }
    // Triggers once more with the last bad number still typed, leaving its alert up for the
    // screenshot.
    screen->navigationItem()->rightBarButtonItem()->trigger();
    screenshot("login_screen_alert_bad_number");
}

TEST_F(LoginScreen, ALoginTheCoreRefusesIsShown) {
    UserLoginViewController* screen = showLogin();
    widget<TextField>("usernameField")->setText(kNumber);
    // The number passes the input check, so the alert expected is the login failure ("登录失败")
    // rather than the number alert.
    screen->navigationItem()->rightBarButtonItem()->trigger();  // no password
    EXPECT_EQ(alertText(), "提示 / 登录失败 / 确定");
    screenshot("login_screen_alert_login_failed");
}

// Calls the bridge's OnAuthCode directly, as if the service had answered; the arguments are a
// code, a reset flag and an invalid flag. Reset asks the user to note the password is set, invalid
// offers to register with two buttons, a non-empty code shows nothing, and nothing at all shows a
// notice to try recovery.
TEST_F(LoginScreen, AuthCodeAnswers) {
    const struct {
        const char* name;
        const char* code;
        bool reset, invalid;
        const char* alert;
    } cases[] = {
        {"reset", "", true, false, "提示 / 密码已经设置过了 / 确定"},
        {"invalid", "", false, true, "提示 / 您手机未注册Mireval，马上注册 / 取消, 确定"},
        {"code", "4711", false, false, "none"},
        {"nothing", "", false, false,
         "通知 / 你输入的手机号在当前手机没有登录过,请尝试找回密码.！ / 确定"},
    };
    UserLoginViewController* screen = showLogin();
    for (const auto& c : cases) {
        hub.session().bridges().connection().OnAuthCode(c.code, c.reset ? 1 : 0, c.invalid ? 1 : 0);
        EXPECT_EQ(alertText(), c.alert) << c.name;
        // The "code" case leaves no alert, so no screenshot is taken for it; closeAlert still
        // runs.
        if (shownAlert() != nullptr)
            screenshot(QString("login_screen_alert_auth_code_%1").arg(c.name));
        closeAlert();
    }
    // An error answer shows its own notice; the test passes only the value 3.
    hub.session().bridges().connection().OnAuthCodeError(3);
    EXPECT_EQ(alertText(), "通知 / 接收验证码出错! / 确定");
    screenshot("login_screen_alert_auth_code_error");
    closeAlert();

    // "马上注册" leads to the sign-up by SMS code with the number typed.
    widget<TextField>("usernameField")->setText(kNumber);
    hub.session().bridges().connection().OnAuthCode("", 0, 1);
    // Index 1 is "确定", the second of the "取消, 确定" buttons. It must hand the typed number to the
    // sign-up callback and push nothing.
    QTest::mouseClick(shownAlert()->buttonAtIndex(1), Qt::LeftButton);
    EXPECT_EQ(signUps, QStringList{kNumber});
    EXPECT_EQ(top(), screen);
}

// OnResetPassword(1) and OnResetPassword(0) show different alerts. Either way, once the alert is
// closed, the password screen is on top in SetAfterRecovery with the typed number, so the push
// happens on closing.
TEST_F(LoginScreen, AResetAnswerOpensThePasswordScreenWithTheCode) {
    const struct {
        bool reset;
        const char* alert;
    } cases[] = {{true, "提示 / 找回密码成功，请修改密码 / 确定"},
                 {false, "提示 / 你还没设置密码，请设置密码 / 确定"}};
    for (const auto& c : cases) {
        showLogin();
        widget<TextField>("usernameField")->setText(kNumber);
        widget<TextField>("passwordField")->setText("4711");
        hub.session().bridges().connection().OnResetPassword(c.reset ? 1 : 0);
        EXPECT_EQ(alertText(), c.alert);
        screenshot(QString("login_screen_alert_reset_%1").arg(c.reset));
        closeAlert();
        auto* screen = qobject_cast<ResetPasswordViewController*>(top());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->model(), ResetPasswordViewController::SetAfterRecovery);
        EXPECT_EQ(widget<TextField>("phoneNumberField")->text(), kNumber);
        EXPECT_EQ(widget<TextField>("authCodeField"), nullptr) << "the typed code is used";
    }
    // Back at the root, OnPasswordSet is answered by the screen now on top with the same alert
    // text as the reset auth-code answer.
    navigation->popToRootViewControllerAnimated(false);
    hub.session().bridges().connection().OnPasswordSet();
    EXPECT_EQ(alertText(), "提示 / 密码已经设置过了 / 确定");
    screenshot("login_screen_alert_password_set");
}

// Unlike the password screen's toggle, here the field keeps its enabled state and is not given
// focus after each click.
TEST_F(LoginScreen, ThePasswordShowsAndHidesOnEveryScreen) {
    for (int screenNumber = 0; screenNumber < 2; ++screenNumber) {
        showLogin();
        for (const bool shown : {true, false, true}) {
            QTest::mouseClick(widget<Button>("showPswButton"), Qt::LeftButton);
            EXPECT_EQ(widget<TextField>("passwordField")->isSecureTextEntry(), !shown)
                << screenNumber;
            EXPECT_EQ(widget<Button>("showPswButton")->currentTitle(), shown ? "隐藏" : "显示");
            EXPECT_TRUE(widget<TextField>("passwordField")->isEnabled());
            EXPECT_FALSE(widget<TextField>("passwordField")->isFirstResponder());
        }
    }
}

// The bridge's delegate follows the screen on top. It goes from login to recovery when that is
// pushed, to the password screen after the reset answer, and back to login after the pop.
TEST_F(LoginScreen, EachScreenHoldsTheBridgeOnlyWhileItShows) {
    UserLoginViewController* login = showLogin();
    ConnectHandler& bridge = hub.session().bridges().connection();
    EXPECT_EQ(bridge.delegate(), login);
    QTest::mouseClick(widget<Button>("forgotPswButton"), Qt::LeftButton);
    auto* recovery = qobject_cast<ForgotPSWViewController*>(top());
    EXPECT_EQ(bridge.delegate(), recovery);
    // The service sent the recovery's code: the password screen takes the answers.
    bridge.OnResetPassword(1);
    closeAlert();
    auto* reset = qobject_cast<ResetPasswordViewController*>(top());
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(bridge.delegate(), reset);
    navigation->popToRootViewControllerAnimated(false);
    EXPECT_EQ(bridge.delegate(), login);
    // Starting and ending a disappearing transition, without animation, stands for the navigation
    // leaving the screen. After it, no screen holds the bridge.
    navigation->beginAppearanceTransition(false, false);
    navigation->endAppearanceTransition();
    EXPECT_EQ(bridge.delegate(), nullptr);
    // With no delegate the answer is dropped, so no alert appears.
    bridge.OnAuthCode("", 0, 0);
    EXPECT_EQ(alertText(), "none");
}

class RecoveryScreen : public PasswordScreensFixture {
  protected:
    // The clock source reads `now` on every call, so a test moves the screens' time by assigning
    // `now`. Both keys behind the daily SMS limit are cleared, so each test starts with no count.
    void SetUp() override {
        foundation::Clock::setSource([this] { return now; });
        defaults().removeObjectForKey("SendedMessages");
        defaults().removeObjectForKey("LatestRequestTime");
    }
    static foundation::UserDefaults& defaults() {
        return foundation::UserDefaults::standardUserDefaults();
    }
    ForgotPSWViewController* showRecovery(int flag) {
        auto* screen = new ForgotPSWViewController(hub.session(), flag);
        screen->setServerIp(closedHost());
        show(screen);
        widget<TextField>("phoneNumber")->setText(kNumber);
        return screen;
    }
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
};

// Traced: fewer than 3 sent is allowed and the count is kept (2 stays 2). Three sent is refused up
// to 86,399 s after the latest request. From 86,400 s on it is allowed and the count goes back to
// 0 (5 at 90,000 s becomes 0). With both keys missing it is allowed and writes a count of 0 and
// the time `now`.
TEST_F(RecoveryScreen, ThreeRecoveriesADay) {
    const struct {
        int sent;
        qint64 secondsSinceLatest;
        bool allowed;
    } cases[] = {
        {2, 0, true}, {3, 0, false}, {3, 86399, false}, {3, 86400, true}, {5, 90000, true}};
    for (const auto& c : cases) {
        defaults().setObject("SendedMessages", c.sent);
        defaults().setObject("LatestRequestTime", now.addSecs(-c.secondsSinceLatest));
        EXPECT_EQ(ForgotPSWViewController::calculateSendMessageTimes(), c.allowed)
            << c.sent << " " << c.secondsSinceLatest;
        EXPECT_EQ(defaults().integerForKey("SendedMessages"),
                  c.allowed && c.sent >= 3 ? 0 : c.sent);
    }
    defaults().removeObjectForKey("SendedMessages");
    defaults().removeObjectForKey("LatestRequestTime");
    EXPECT_TRUE(ForgotPSWViewController::calculateSendMessageTimes());
    EXPECT_EQ(defaults().objectForKey("SendedMessages").toInt(), 0);
    EXPECT_EQ(defaults().objectForKey("LatestRequestTime").toDateTime(), now);
}

TEST_F(RecoveryScreen, TheFourthSmsOfADayIsRefusedAndTheNextDayAllowed) {
    ForgotPSWViewController* screen = showRecovery(ForgotPSWViewController::RecoverBySms);
    screenshot("forgot_password_screen_111");
    // Each send is 600 s after the one before. password("") stands for the service's answer, which
    // shows the "短信已经发送，请稍候！" (SMS sent, please wait) notice.
    for (int sms = 0; sms < 3; ++sms) {
        now = now.addSecs(600);
        QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
        // The click on its own shows no alert; the notice only comes with the answer.
        EXPECT_EQ(alertText(), "none") << sms;
        screen->password("");
        EXPECT_EQ(alertText(), "通知 / 短信已经发送，请稍候！ / 确定");
        closeAlert();
    }
    EXPECT_EQ(defaults().integerForKey("SendedMessages"), 3);
    QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
    // The fourth press within the day is refused with the three-a-day notice.
    EXPECT_EQ(alertText(), "通知 / 一天只能使用三次通过短信找回密码.! / 确定");
    screenshot("forgot_password_alert_three_a_day");
    closeAlert();

    // A day later the same press is accepted again without an alert.
    now = now.addSecs(86400);
    QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
    EXPECT_EQ(alertText(), "none");
}

// With the count already at 3, the press still shows nothing, so this variant does not consult the
// limit. It does still reject a bad number such as "12", and an answer through password() shows no
// alert here, unlike the SMS variant.
TEST_F(RecoveryScreen, TheOtherVariantOnlyChecksTheNumber) {
    ForgotPSWViewController* screen = showRecovery(ForgotPSWViewController::CheckNumberOnly);
    screenshot("forgot_password_screen_112");
    defaults().setObject("SendedMessages", 3);
    QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
    EXPECT_EQ(alertText(), "none") << "nothing is sent, so nothing is counted";
    widget<TextField>("phoneNumber")->setText("12");
    QTest::mouseClick(widget<Button>("buttonDone"), Qt::LeftButton);
    EXPECT_EQ(alertText(), "提示 / 请正确输入手机号码. / 确定");
    closeAlert();
    screen->password("the password");
    EXPECT_EQ(alertText(), "none");
}
}  // namespace
