/*
 * Builds the password form in viewDidLoad: phone, password, confirmation, an SMS code field only
 * when needed, a show button and the agreement box. The done item runs reset(), which checks the
 * fields and then, by the model given at construction, sends a registration, sends a password
 * reset with its proof, or passes the password to the delegate. Account answers reach the
 * UserLoginDelegate overrides while the host lease is held, from viewWillAppear to
 * viewWillDisappear. A registration or reset success logs in with the typed phone and password and
 * reports that login to the host. buildAgreement must follow buildFields, because it places itself
 * below the show button.
 */
#include "Classes/Account/ResetPasswordViewController.h"

#include "Classes/Account/AccountScreenSupport.h"
#include "Classes/Account/PasswordLimite.h"
#include "Classes/Account/ResetPasswordViewControllerDelegate.h"
#include "Classes/Account/ServicesAgreementController.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Account/AccountHost.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"

namespace {

// Every form row is kRowHeight tall with kRowGap below it, so row n starts at 20 + n*46.
constexpr double kRowHeight = 36;
constexpr double kRowGap = 10;

// A caption on the left and a text field beside it, in row `row` of the form.
uikit::TextField* addFormRow(uikit::View* view, int row, const QString& caption,
                             const QString& name, const QString& placeholder) {
    // Example: row 2 starts at 20 + 2*(36 + 10) = 112.
    const double y = 20 + row * (kRowHeight + kRowGap);
    auto* label = new uikit::Label(QRectF(12, y, 92, kRowHeight), view);
    label->setText(caption);
    label->setFont(uikit::Font::systemFont(15));
    label->setBackgroundColor(Qt::transparent);
    // The caption spans x 12 to 104, leaving a 2-point gap before the field at x 106.
    auto* field = new uikit::TextField(QRectF(106, y, 198, kRowHeight), view);
    field->setObjectName(name);
    field->setPlaceholder(placeholder);
    field->setBackgroundColor(Qt::white);
    return field;
}

}  // namespace

// model is kept as an int and never checked against Model; any other value gets the reset title
// and makes reset() stop after its checks.
ResetPasswordViewController::ResetPasswordViewController(AccountHost& host, int model,
                                                         QObject* parent)
    : uikit::ViewController(parent), host_(host), model_(model) {}

ResetPasswordViewController::~ResetPasswordViewController() = default;

void ResetPasswordViewController::viewDidLoad() {
    // Only Register gets the sign-up title; SetAfterRecovery and Change both show the reset title.
    setTitle(model_ == Register ? QStringLiteral("注册新用户") : QStringLiteral("重置密码"));
    view()->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    buildFields();
    buildAgreement();
    // After a recovery the agreement box is hidden, but agreementFlag_ stays true, so the done
    // item stays enabled; the phone number passed in is locked.
    if (model_ == SetAfterRecovery) {
        agreementChooseButton_->setHidden(true);
        agreementDetailButton_->setHidden(true);
        phoneNumberField_->setEnabled(false);
    }
    // This item is the only caller of reset(); chooseAgreement toggles whether it is enabled.
    auto* done = new uikit::BarButtonItem(QStringLiteral("完成"), uikit::BarButtonItem::Style::Done,
                                          [this] { reset(); });
    navigationItem()->setRightBarButtonItem(done);
}

void ResetPasswordViewController::buildFields() {
    uikit::View* form = view();
    int row = 0;
    phoneNumberField_ = addFormRow(form, row++, QStringLiteral("手机号:"),
                                   QStringLiteral("phoneNumberField"), QStringLiteral("手机号码"));
    // phoneNumber_ is read once here, so setPhoneNumber must come before the view loads.
    phoneNumberField_->setText(phoneNumber_);
    pswLabel_ = addFormRow(form, row++, QStringLiteral("密码:"), QStringLiteral("pswLabel"),
                           QStringLiteral("6～20位密码"));
    checkPswLabel_ = addFormRow(form, row++, QStringLiteral("确认密码:"),
                                QStringLiteral("checkPswLabel"), QStringLiteral("再输入一次"));
    pswLabel_->setSecureTextEntry(true);
    checkPswLabel_->setSecureTextEntry(true);
    // Because rows are counted with row++, the code row exists only when needed, and the show
    // button always takes the row after the last field.
    if (needsCodeField()) {
        authCodeField_ = addFormRow(form, row++, QStringLiteral("验证码:"),
                                    QStringLiteral("authCodeField"), QStringLiteral("短信验证码"));
    }
    // Example: with no code field row is 3, so y = 20 + 3*46 = 158; with the code field it is 204.
    const double y = 20 + row * (kRowHeight + kRowGap);
    securePasswordButton_ =
        new uikit::Button(QRectF(224, y, 80, 30), form, uikit::ButtonType::RoundedRect);
    securePasswordButton_->setObjectName(QStringLiteral("securePasswordButton"));
    securePasswordButton_->setTitle(QStringLiteral("显示"));
    securePasswordButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                     [this](uikit::Control*) { setSecurePassword(); });
}

void ResetPasswordViewController::buildAgreement() {
    // Needs securePasswordButton_ from buildFields; the agreement line starts 14 points below that
    // button.
    const double y = securePasswordButton_->frame().bottom() + 14;
    // The 20-point box sits 5 points lower than the 30-point caption button, so the two are
    // centred on each other.
    agreementChooseButton_ = new uikit::Button(QRectF(16, y + 5, 20, 20), view());
    agreementChooseButton_->setObjectName(QStringLiteral("agreementChooseButton"));
    agreementChooseButton_->setImage(uikit::Image::named(QStringLiteral("addfriend_check")),
                                     uikit::ControlStateSelected);
    agreementChooseButton_->setBackgroundColor(Qt::white);
    // Starts ticked, which matches agreementFlag_ starting true.
    agreementChooseButton_->setSelected(true);
    agreementChooseButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                      [this](uikit::Control*) { chooseAgreement(); });
    agreementDetailButton_ = new uikit::Button(QRectF(42, y, 262, 30), view());
    agreementDetailButton_->setObjectName(QStringLiteral("agreementDetailButton"));
    agreementDetailButton_->setTitle(QStringLiteral("我已阅读并同意Mireval服务协议"));
    agreementDetailButton_->setTitleColor(QColor(0x1E, 0x5A, 0xA0));
    agreementDetailButton_->setContentHorizontalAlignment(uikit::ContentHorizontalAlignment::Left);
    agreementDetailButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                      [this](uikit::Control*) { showAgreementDetail(); });
}

void ResetPasswordViewController::showAgreementDetail() {
    presentModalViewController(new ServicesAgreementController, true);
}

bool ResetPasswordViewController::needsCodeField() const {
    // A code field is needed only after a recovery that has no old password; proof() then reads
    // that field instead of oldPassword_.
    return model_ == SetAfterRecovery && oldPassword_.isEmpty();
}

void ResetPasswordViewController::viewWillAppear(bool) {
    // While the lease is held, the host delivers account answers such as registerSuccessed and
    // registerError to this screen.
    lease_ = host_.leaseAccountAnswers(*this);
}

void ResetPasswordViewController::viewWillDisappear(bool) {
    // Answers stop once the screen is covered or popped.
    lease_.release();
}

QString ResetPasswordViewController::server() const {
    // An empty serverIP_ falls back to the host's current address, read anew on each call.
    return serverIP_.isEmpty() ? host_.currentIP() : serverIP_;
}

QString ResetPasswordViewController::proof() const {
    // authCodeField_ exists only when needsCodeField() was true, so the proof is the typed code or
    // else the old password.
    return authCodeField_ != nullptr ? authCodeField_->text() : oldPassword_;
}

void ResetPasswordViewController::reset() {
    const QString phone = phoneNumberField_->text();
    const QString password = pswLabel_->text();
    // The checks run in a fixed order (phone, password length, matching confirmation), and the
    // first one that fails shows its alert and stops.
    if (!HandPhoneNumber::checkPhoneNumber(phone)) {
        accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("请正确输入手机号码."),
                                 foundation::localized("Done"));
        return;
    }
    if (!isPasswrodLenghValid(password)) {
        accountscreen::showAlert(QStringLiteral("提示"),
                                 QStringLiteral("请正确输入密码，长度为6～20."),
                                 foundation::localized("Done"));
        return;
    }
    if (password != checkPswLabel_->text()) {
        accountscreen::showAlert(QStringLiteral("提示"), QStringLiteral("两次密码输入必须一致"),
                                 foundation::localized("Done"));
        return;
    }
    checkPswLabel_->resignFirstResponder();
    // The UTF-8 arrays are held in locals so their constData pointers stay valid throughout the
    // client calls below.
    const QByteArray user = phone.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray host = server().toUtf8();
    if (model_ == Register) {
        // Register only sends the request; nothing here waits for or handles its answer.
        host_.client().RegisterAccount(user.constData(), secret.constData(), host.constData());
    } else if (model_ == SetAfterRecovery) {
        const QByteArray code = proof().toUtf8();
        // The delegate hears about a reset only when ResetPassword returns 0, and it always gets
        // result 0.
        if (host_.client().ResetPassword(user.constData(), secret.constData(), code.constData(),
                                         host.constData()) == 0 &&
            delegate_ != nullptr)
            delegate_->resetPassword(password, phone, 0);
    } else if (model_ == Change && delegate_ != nullptr) {
        delegate_->resetPassword(password, phone, 0);
    }
}

void ResetPasswordViewController::chooseAgreement() {
    // The box and the done item take the flag's value as it stands before this call; the flag is
    // inverted only afterwards.
    agreementChooseButton_->setSelected(agreementFlag_);
    if (uikit::BarButtonItem* done = navigationItem()->rightBarButtonItem())
        done->setEnabled(agreementFlag_);
    agreementFlag_ = !agreementFlag_;
}

void ResetPasswordViewController::setSecurePassword() {
    accountscreen::toggleShownPassword({pswLabel_, checkPswLabel_}, securePasswordButton_);
    // Focus is asked for by the password field and then by the confirmation, so the confirmation
    // field asks last.
    pswLabel_->becomeFirstResponder();
    checkPswLabel_->becomeFirstResponder();
}

void ResetPasswordViewController::loginWithNewPassword(int result) {
    const QString phone = phoneNumberField_->text();
    const QString password = pswLabel_->text();
    // A non-empty serverIP_ takes precedence over the host's address, and the hub is told only
    // when sendPasswordLogin returns 0.
    if (accountscreen::sendPasswordLogin(host_, phone, server(), password) == 0)
        accountscreen::reportLogin(host_, phone, password, result);
}

void ResetPasswordViewController::registerSuccessed() {
    accountscreen::showAlert(QStringLiteral("通知"), QStringLiteral("注册新用户成功"),
                             foundation::localized("Done"));
    // A new registration reports its login as LoginOfNewAccount, while a password set after
    // recovery reports LoginOfKnownAccount.
    loginWithNewPassword(AccountHost::LoginOfNewAccount);
}

void ResetPasswordViewController::setPasswordSuccessed() {
    loginWithNewPassword(AccountHost::LoginOfKnownAccount);
}

void ResetPasswordViewController::alreadyRegistered() {
    accountscreen::showAlert(QStringLiteral("通知"), QStringLiteral("该号码已经注册过"),
                             foundation::localized("Done"));
}

void ResetPasswordViewController::registerFailed() {
    accountscreen::showAlert(QStringLiteral("通知"), QStringLiteral("注册用户失败"),
                             foundation::localized("Done"));
}

// The error code is ignored, and in the Change model no alert is shown at all.
void ResetPasswordViewController::registerError(int) {
    if (model_ == Register) {
        registerFailed();
    } else if (model_ == SetAfterRecovery) {
        accountscreen::showAlert(QStringLiteral("通知"),
                                 QStringLiteral("设置密码失败，请检查验证码"),
                                 foundation::localized("Done"));
    }
}
