/*
 * Builds the phone login form and routes its buttons to the host, the client or other screens.
 * Logging in sends the phone and password through accountscreen and records the pending password
 * with the host. Account answers reach the overrides while the host lease, taken in
 * viewWillAppear, is held. Sign-up always goes through the toSignUp callback with the typed phone,
 * from the buttons and from alerts tagged kSignUpAlertTag. A reset answer pushes the password
 * screen in SetAfterRecovery mode.
 */
#include "Classes/Account/UserLoginViewController.h"

#include "Classes/Support/ClientIdentity.h"
#include "Classes/Account/AccountScreenSupport.h"
#include "Classes/Account/ForgotPSWViewController.h"
#include "Classes/Account/ResetPasswordViewController.h"
#include "Classes/Support/DeviceIdentity.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Account/AccountHost.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextField.h"

namespace {

// forgotPassword checks for this tag on its sender to choose recovery by SMS.
constexpr int kSmsRecoveryTag = 111;
// Both alerts that offer a new account lead to the sign-up by SMS code.
constexpr int kSignUpAlertTag = 2;
// A password this short is an SMS code: its outcome comes through the code answers.
constexpr qsizetype kShortestPassword = 5;

using foundation::localized;

}  // namespace

// toSignUp may be empty; registBySms checks it before calling.
UserLoginViewController::UserLoginViewController(AccountHost& host,
                                                 std::function<void(const QString& phone)> toSignUp,
                                                 QObject* parent)
    : uikit::ViewController(parent), host_(host), toSignUp_(std::move(toSignUp)) {
    // The title is set here, so it is there before the view loads.
    setTitle(QStringLiteral("Mireval登录"));
}

UserLoginViewController::~UserLoginViewController() = default;

void UserLoginViewController::viewDidLoad() {
    uikit::View* form = view();
    form->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    usernameField_ = new uikit::TextField(QRectF(16, 24, 288, 40), form);
    usernameField_->setObjectName(QStringLiteral("usernameField"));
    usernameField_->setPlaceholder(QStringLiteral("手机号码"));
    usernameField_->setBackgroundColor(Qt::white);
    // The password field is 208 wide and ends at x 224, leaving room for the show button at x 232.
    passwordField_ = new uikit::TextField(QRectF(16, 74, 208, 40), form);
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    passwordField_->setPlaceholder(QStringLiteral("密码"));
    passwordField_->setBackgroundColor(Qt::white);
    passwordField_->setSecureTextEntry(true);
    showPswButton_ =
        addButton(QRectF(232, 79, 72, 30), QStringLiteral("showPswButton"), QStringLiteral("显示"));
    showPswButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                              [this](uikit::Control*) { showPassword(); });
    forgotPswButton_ = addButton(QRectF(16, 132, 140, 36), QStringLiteral("forgotPswButton"),
                                 QStringLiteral("忘记密码"));
    // This tag is what makes the forgot button open recovery by SMS.
    forgotPswButton_->setTag(kSmsRecoveryTag);
    forgotPswButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                [this](uikit::Control* sender) { forgotPassword(sender); });
    getPswButton_ = addButton(QRectF(164, 132, 140, 36), QStringLiteral("getPswButton"),
                              QStringLiteral("获取验证码"));
    getPswButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                             [this](uikit::Control*) { registedPeopleForgotPassword(); });
    registBySmsButton_ = addButton(QRectF(16, 186, 288, 40), QStringLiteral("registBySmsButton"),
                                   QStringLiteral("短信验证注册"));
    registBySmsButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                  [this](uikit::Control*) { registBySms(); });
    buildBarButtons();
}

uikit::Button* UserLoginViewController::addButton(const QRectF& frame, const QString& name,
                                                  const QString& title) {
    auto* button = new uikit::Button(frame, view(), uikit::ButtonType::RoundedRect);
    button->setObjectName(name);
    button->setTitle(title);
    return button;
}

void UserLoginViewController::buildBarButtons() {
    // The button gets no superview here; the bar item built from it holds it.
    auto* loginButton = new uikit::Button(QRectF(0, 0, 60, 30));
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setTitle(localized("Login"));
    loginButton->setTitleColor(Qt::white);
    loginButton->titleLabel()->setFont(uikit::Font::boldSystemFont(14));
    loginButton->setBackgroundImage(
        uikit::Image::named(QStringLiteral("activate_btn_n")).stretchableImage(12, 0));
    loginButton->setBackgroundImage(
        uikit::Image::named(QStringLiteral("activate_btn_p")).stretchableImage(12, 0),
        uikit::ControlStateHighlighted);
    loginButton->addTarget(this, uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { login(); });
    auto* loginItem = new uikit::BarButtonItem(loginButton);
    loginItem->setAction([this] { login(); });
    navigationItem()->setRightBarButtonItem(loginItem);
    // The left item leads to the same SMS sign-up as registBySmsButton_.
    navigationItem()->setLeftBarButtonItem(new uikit::BarButtonItem(
        localized("Regist"), uikit::BarButtonItem::Style::Bordered, [this] { registNewUser(); }));
}

void UserLoginViewController::viewWillAppear(bool) {
    // Focus goes to the phone field each time the screen appears.
    lease_ = host_.leaseAccountAnswers(*this);
    usernameField_->becomeFirstResponder();
}

void UserLoginViewController::viewWillDisappear(bool) {
    lease_.release();
}

bool UserLoginViewController::checkNumber() {
    // When the number fails the check, an alert is shown and the caller stops.
    if (HandPhoneNumber::checkPhoneNumber(usernameField_->text()))
        return true;
    accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("请正确输入手机号码."),
                             foundation::localized("Done"));
    return false;
}

void UserLoginViewController::login() {
    if (!checkNumber())
        return;
    const QString phone = usernameField_->text();
    const QString password = passwordField_->text();
    // A nonzero result means the request was not sent, so nothing is recorded with the host.
    if (accountscreen::sendPasswordLogin(host_, phone, serverIP_, password) != 0) {
        accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("登录失败"),
                                 foundation::localized("Done"));
        return;
    }
    // The pending password is recorded for every sent login, short ones included.
    host_.setPendingPassword(phone, password);
    // Example: a 4-character entry counts as an SMS code and the host is not told here; a
    // 6-character one goes on as a known-account login.
    if (password.size() >= kShortestPassword)
        host_.userLoginWithPhoneNumber(phone, AccountHost::LoginOfKnownAccount);
}

void UserLoginViewController::registNewUser() {
    registBySms();
}

void UserLoginViewController::forgotPassword(uikit::Control* sender) {
    // Only a sender tagged kSmsRecoveryTag gets RecoverBySms; a null sender or any other tag gets
    // CheckNumberOnly.
    const int flag = sender != nullptr && sender->tag() == kSmsRecoveryTag
                         ? ForgotPSWViewController::RecoverBySms
                         : ForgotPSWViewController::CheckNumberOnly;
    auto* screen = new ForgotPSWViewController(host_, flag, toSignUp_);
    screen->setServerIp(serverIP_);
    // Without a navigation controller the new screen is deleted at once.
    if (uikit::NavigationController* navigation = navigationController())
        navigation->pushViewController(screen, true);
    else
        delete screen;
}

void UserLoginViewController::registedPeopleForgotPassword() {
    if (!checkNumber())
        return;
    // Locals keep the UTF-8 bytes alive while the client reads them through constData.
    const QByteArray phone = usernameField_->text().toUtf8();
    const QByteArray device = DeviceIdentity::identifier(host_.theDeviceToken()).toUtf8();
    const QByteArray server = serverIP_.toUtf8();
    const QByteArray version = host_.versions().toUtf8();
    host_.client().RequestAuthCode(phone.constData(), device.constData(), server.constData(), 0,
                                   version.constData(), kPlatformKind);
}

void UserLoginViewController::showPassword() {
    // The show button's title and the field's secrecy toggle together, and the field then gives up
    // focus.
    accountscreen::toggleShownPassword({passwordField_}, showPswButton_);
    passwordField_->resignFirstResponder();
}

void UserLoginViewController::registBySms() {
    if (toSignUp_)
        toSignUp_(usernameField_ ? usernameField_->text() : QString());
}

void UserLoginViewController::authCode(const QString& code, bool passwordResetted,
                                       bool invalidUser) {
    // The checks run in order: already reset, unknown user, empty code for a phone never logged in
    // here, then any other empty code. A non-empty code with both flags false shows nothing.
    if (passwordResetted) {
        accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("密码已经设置过了"),
                                 foundation::localized("Done"));
    } else if (invalidUser) {
        // Confirming this alert, or the one in invalidUser, leads to registBySms through
        // alertViewClickedButtonAtIndex.
        accountscreen::showAlert(
            QStringLiteral("提示"), QStringLiteral("您手机未注册Mireval，马上注册"),
            QStringLiteral("取消"), {QStringLiteral("确定")}, this, kSignUpAlertTag);
    } else if (code.isEmpty() && !host_.loggedInHere(usernameField_->text())) {
        accountscreen::showAlert(
            QStringLiteral("通知"),
            QStringLiteral("你输入的手机号在当前手机没有登录过,请尝试找回密码.！"),
            foundation::localized("Done"));
    } else if (code.isEmpty()) {
        // The code went out by SMS: it logs in typed as the password.
        accountscreen::showAlert(QStringLiteral("通知"),
                                 QStringLiteral("验证码已通过短信发送，请在密码栏输入验证码登录"),
                                 foundation::localized("Done"));
    }
}

// The server knows no account for the number: the way in is signing up with an SMS code.
void UserLoginViewController::invalidUser() {
    accountscreen::showAlert(
        QStringLiteral("提示"), QStringLiteral("该号码不是Mireval账号，请注册新账号"),
        QStringLiteral("取消"), {QStringLiteral("注册")}, this, kSignUpAlertTag);
}

void UserLoginViewController::resetPassword(bool reset) {
    accountscreen::showAlert(QStringLiteral("提示"),
                             reset ? QStringLiteral("找回密码成功，请修改密码")
                                   : QStringLiteral("你还没设置密码，请设置密码"),
                             foundation::localized("Done"));
    // Both flag values lead to the password screen. The password field's text becomes the old
    // password, and when that text is empty the new screen adds a code field.
    pushPasswordScreen(ResetPasswordViewController::SetAfterRecovery, usernameField_->text(),
                       passwordField_->text());
}

void UserLoginViewController::passwordSetted() {
    accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("密码已经设置过了"),
                             foundation::localized("Done"));
    // Without a navigation controller only the alert is shown.
    if (uikit::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void UserLoginViewController::authCodeError(int) {
    accountscreen::showAlert(QStringLiteral("通知"), QStringLiteral("接收验证码出错!"),
                             foundation::localized("Done"));
}

void UserLoginViewController::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    // Index 0 is the cancel title; any other button of an alert with this tag starts sign-up.
    if (alert->tag() == kSignUpAlertTag && index != 0)
        registBySms();
}

void UserLoginViewController::pushPasswordScreen(int model, const QString& phone,
                                                 const QString& oldPassword) {
    uikit::NavigationController* navigation = navigationController();
    // Without a navigation controller nothing is created and nothing is shown.
    if (navigation == nullptr)
        return;
    auto* screen = new ResetPasswordViewController(host_, model);
    screen->setPhoneNumber(phone);
    screen->setOldPassword(oldPassword);
    screen->setServerIP(serverIP_);
    navigation->pushViewController(screen, true);
}
