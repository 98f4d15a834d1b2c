/*
 * Recovers a forgotten password by SMS for the number typed, or, in the CheckNumberOnly variant,
 * only checks that number. The lease on the account answers is taken as the screen is about to
 * appear and released as it is about to leave, so invalidUser, resetPassword and password are
 * reached only while it shows. Each SMS that goes out is counted in the user defaults with its
 * time. calculateSendMessageTimes allows a new request while that count is under three, restarting
 * the count once a day has passed since the latest SMS. A number without an account is offered
 * sign-up through toSignUp, and an answer that allows a reset pushes the password screen.
 */
#include "Classes/Account/ForgotPSWViewController.h"

#include "Classes/Support/ClientIdentity.h"
#include "Classes/Account/AccountScreenSupport.h"
#include "Classes/Account/ResetPasswordViewController.h"
#include "Classes/Support/DeviceIdentity.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Account/AccountHost.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextField.h"

namespace {

const QString kSentMessages = QStringLiteral("SendedMessages");
const QString kLatestRequestTime = QStringLiteral("LatestRequestTime");
constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kMessagesPerDay = 3;
// Tag of the alert that offers sign-up, checked when that alert is answered.
constexpr int kRegisterAlertTag = 1;

}  // namespace

ForgotPSWViewController::ForgotPSWViewController(AccountHost& host, int viewFlag,
                                                 std::function<void(const QString& phone)> toSignUp,
                                                 QObject* parent)
    : uikit::ViewController(parent),
      host_(host),
      toSignUp_(std::move(toSignUp)),
      viewFlag_(viewFlag) {
    setTitle(QStringLiteral("找回密码"));
}

ForgotPSWViewController::~ForgotPSWViewController() = default;

void ForgotPSWViewController::viewDidLoad() {
    uikit::View* form = view();
    form->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    labelTxt_ = new uikit::Label(QRectF(16, 16, 288, 30), form);
    labelTxt_->setText(QStringLiteral("请输入注册Mireval时使用的手机号:"));
    labelTxt_->setBackgroundColor(Qt::transparent);
    phoneNumber_ = new uikit::TextField(QRectF(16, 52, 288, 40), form);
    phoneNumber_->setObjectName(QStringLiteral("phoneNumber"));
    phoneNumber_->setPlaceholder(QStringLiteral("手机号码"));
    phoneNumber_->setBackgroundColor(Qt::white);
    labelNotic_ = new uikit::Label(QRectF(16, 100, 288, 60), form);
    labelNotic_->setText(
        QStringLiteral("我们将通过短信帮您找回密码，每个手机号码一天最多可以使用三次。"));
    labelNotic_->setNumberOfLines(0);
    labelNotic_->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    labelNotic_->setFont(uikit::Font::systemFont(13));
    labelNotic_->setTextColor(Qt::darkGray);
    labelNotic_->setBackgroundColor(Qt::transparent);
    buttonDone_ = new uikit::Button(QRectF(16, 172, 288, 40), form, uikit::ButtonType::RoundedRect);
    buttonDone_->setObjectName(QStringLiteral("buttonDone"));
    buttonDone_->setTitle(QStringLiteral("确定"));
    buttonDone_->addTarget(this, uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { Done(); });
    // The check-only variant hides the three-a-day notice and asks just for the number.
    if (viewFlag_ == CheckNumberOnly) {
        labelNotic_->setHidden(true);
        labelTxt_->setText(QStringLiteral("请输入手机号:"));
    }
    const QString regist =
        foundation::Bundle::mainBundle().localizedString(QStringLiteral("Regist"));
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(
        regist, uikit::BarButtonItem::Style::Bordered, [this] { userRegist(); }));
}

void ForgotPSWViewController::viewWillAppear(bool) {
    lease_ = host_.leaseAccountAnswers(*this);
}

void ForgotPSWViewController::viewWillDisappear(bool) {
    lease_.release();
}

void ForgotPSWViewController::Done() {
    const QString phone = phoneNumber_->text();
    if (!HandPhoneNumber::checkPhoneNumber(phone)) {
        accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("请正确输入手机号码."),
                                 foundation::localized("Done"));
        return;
    }
    const QString device = DeviceIdentity::identifier(host_.theDeviceToken());
    // In the CheckNumberOnly variant, a valid number ends here and nothing is sent.
    if (viewFlag_ != RecoverBySms)
        return;
    // The allowance is only checked here; the SMS is counted once the server's answer arrives, in
    // password or resetPassword.
    if (!calculateSendMessageTimes()) {
        accountscreen::showAlert(QStringLiteral("通知"),
                                 QStringLiteral("一天只能使用三次通过短信找回密码.!"),
                                 foundation::localized("Done"));
        return;
    }
    const QByteArray number = phone.toUtf8();
    const QByteArray identity = device.toUtf8();
    const QByteArray server = serverIp_.toUtf8();
    host_.client().RequestPasswordBySms(number.constData(), identity.constData(),
                                        server.constData(), kClientVersion);
}

// The service makes an account only for a number proven by its SMS code.
void ForgotPSWViewController::userRegist() {
    // Before viewDidLoad there is no field, so sign-up starts with an empty number.
    if (toSignUp_)
        toSignUp_(phoneNumber_ ? phoneNumber_->text() : QString());
}

bool ForgotPSWViewController::calculateSendMessageTimes() {
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    const QDateTime now = foundation::Clock::now();
    // On first use the count starts at 0 and the latest time at now, so the first request is
    // always allowed.
    if (!defaults.objectForKey(kSentMessages).isValid())
        defaults.setObject(kSentMessages, 0);
    if (!defaults.objectForKey(kLatestRequestTime).isValid())
        defaults.setObject(kLatestRequestTime, now);
    // The count is reset only here, measured from the time of the latest counted SMS. With that
    // time 90000 s ago the count goes back to 0 and a request is allowed; with three sent and the
    // latest 1000 s ago the answer is false. Resetting does not move the stored time.
    if (defaults.objectForKey(kLatestRequestTime).toDateTime().secsTo(now) >= kDaySeconds)
        defaults.setObject(kSentMessages, 0);
    return defaults.integerForKey(kSentMessages) < kMessagesPerDay;
}

void ForgotPSWViewController::countSentMessage() {
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setObject(kSentMessages, defaults.integerForKey(kSentMessages) + 1);
    // Stamping the time with each SMS makes the day run from the latest SMS, not from the first.
    defaults.setObject(kLatestRequestTime, foundation::Clock::now());
}

void ForgotPSWViewController::password(const QString& password) {
    // Only an empty answer is handled: it is taken as the SMS having gone out, so it is counted
    // and the screen closes. Any other answer does nothing here.
    if (!password.isEmpty())
        return;
    accountscreen::showAlert(QStringLiteral("通知"), QStringLiteral("短信已经发送，请稍候！"),
                             foundation::localized("Done"));
    countSentMessage();
    if (uikit::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ForgotPSWViewController::invalidUser() {
    // Shown with this screen as its delegate and the register tag, so that the 注册 answer leads to
    // sign-up.
    accountscreen::showAlert(
        QStringLiteral("提示"), QStringLiteral("该号码不是Mireval账号，请注册新账号"),
        QStringLiteral("取消"), {QStringLiteral("注册")}, this, kRegisterAlertTag);
}

void ForgotPSWViewController::resetPassword(bool) {
    // The server sent an SMS code with which the password screen sets the new password.
    accountscreen::showAlert(QStringLiteral("通知"), QStringLiteral("短信已经发送，请稍候！"),
                             foundation::localized("Done"));
    countSentMessage();
    // The new screen gets the number typed and, through pushPasswordScreen, this screen's server.
    pushPasswordScreen(ResetPasswordViewController::SetAfterRecovery, phoneNumber_->text());
}

void ForgotPSWViewController::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    // Any index but 0 leads to sign-up.
    if (alert->tag() == kRegisterAlertTag && index != 0)
        userRegist();
}

void ForgotPSWViewController::pushPasswordScreen(int model, const QString& phone) {
    uikit::NavigationController* navigation = navigationController();
    // Without a navigation controller nothing is pushed, even though the SMS has already been
    // counted.
    if (navigation == nullptr)
        return;
    auto* screen = new ResetPasswordViewController(host_, model);
    screen->setPhoneNumber(phone);
    screen->setServerIP(serverIp_);
    navigation->pushViewController(screen, true);
}
