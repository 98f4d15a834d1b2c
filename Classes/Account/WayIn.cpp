/*
 * Switches the window between the way-in screens: the first-start guide, the password login and
 * the sign-up stack with its code screen. Every screen comes from screens_. The password login
 * also comes with a lease that must be released whenever that screen is taken down, so it stops
 * hearing account answers. Requests from the sign-up screens go to the session while the loading
 * panel shows how they go. The user defaults carry the first-use flag, the number being signed up,
 * and the count and time of SMS-code requests, which loginViewController reads back for its pause
 * and limit.
 */
#include "Classes/Account/WayIn.h"

#include <QDateTime>

#include "Classes/Account/WayInSession.h"
#include "Classes/Widgets/LoadingPanel.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/NavigationController.h"

namespace {

// The process-wide defaults store; every key this file reads or writes goes through it.
foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

using foundation::localized;

}  // namespace

WayIn::WayIn(WayInSession& session, LoadingPanel& panel)
    : session_(session), panel_(panel), screens_(session, *this, *this) {}

// Deleting rather than dismissing: the QPointers read as null for screens already gone, and
// deleting null does nothing.
WayIn::~WayIn() {
    deleteScreens();
}

// The guide replaces whatever way-in screen is up, and its end opens the password login with model
// 0. Without a window it is only kept in splashView_ and never shown here.
void WayIn::showGuide() {
    dismissScreens();
    auto* guide = new SplashViewController([this] { startLoginViewWithModel(0); });
    splashView_ = guide;
    if (window_)
        guide->showInHost(window_);
}

// The model argument is not used. The device is marked as used and the stored-profile and sign-up
// flags are cleared before everything is dismissed and a fresh login screen is built. Its sign-up
// callback hands the typed number on to startWithRegistView.
void WayIn::startLoginViewWithModel(int) {
    defaults().setObject("AlreadyUse", true);
    defaults().synchronize();
    session_.setHaveUserInfo(false);
    session_.setStartWithRegist(false);
    dismissScreens();
    AccountScreenFactory::PasswordLogin login =
        screens_.makePasswordLogin([this](const QString& phone) { startWithRegistView(phone); });
    // Holding the lease is what lets the login screen receive account answers; closeLoginScreens
    // and startWithRegistView release it when that screen goes.
    loginScreenLease_ = std::move(login.lease);
    userLoginNav_ = login.navigation;
    if (window_)
        userLoginNav_->showInHost(window_);
}

void WayIn::startWithRegistView(const QString& phone) {
    session_.setStartWithRegist(true);
    session_.setHaveUserInfo(false);
    defaults().setObject("AlreadyUse", true);
    // The password login screen goes: left underneath, it would keep answering the account
    // events meant for sign-up. The sign-up screens offer the way back to it.
    uikit::ViewController::dismissFromHost(userLoginNav_);
    userLoginNav_ = nullptr;
    loginScreenLease_.release();
    uikit::ViewController::dismissFromHost(splashView_);
    splashView_ = nullptr;
    // An existing sign-up stack is kept as it is and `phone` is then ignored, so a repeated call
    // never builds a second stack.
    if (!loginNav_) {
        loginNav_ = screens_.makeSignUp([this] { startLoginViewWithModel(0); }, phone);
        if (window_)
            loginNav_->showInHost(window_);
    }
    // When the last screen recorded is the code screen, a code was asked for before: the typed
    // code is forgotten, the stored number restored and the code screen pushed over the number
    // screen.
    if (defaults().stringForKey("CurrentView") == QLatin1String("GetAuthCodeView")) {
        session_.forgetAuthCode();
        session_.setSelfPhoneNumber(defaults().stringForKey("SelfPhoneNumber"));
        pushAuthCodeView();
    }
    emit takingWindow();
    emit signUpShown();
}

// Returns false only when both screens are already gone; otherwise both are dismissed, their
// pointers dropped and the lease released.
bool WayIn::closeLoginScreens() {
    if (!userLoginNav_ && !loginNav_)
        return false;
    uikit::ViewController::dismissFromHost(userLoginNav_);
    uikit::ViewController::dismissFromHost(loginNav_);
    userLoginNav_ = nullptr;
    loginNav_ = nullptr;
    loginScreenLease_.release();
    return true;
}

void WayIn::deleteScreens() {
    delete splashView_;
    delete userLoginNav_;
    delete loginNav_;
}

// The guide goes and takingWindow is emitted before the login screens close, even when none of
// them was up.
void WayIn::dismissScreens() {
    uikit::ViewController::dismissFromHost(splashView_);
    splashView_ = nullptr;
    emit takingWindow();
    closeLoginScreens();
}

// Three cases by the code: four or more characters log in with it at once. A shorter code with
// needGetAuthCode asks for a new one, counting the request and stamping its time. Otherwise the
// code screen is shown for a code already sent. For example, a two-character code with
// needGetAuthCode false just pushes the code screen.
void WayIn::authPhoneNumber(const QString& phone, const QString& authCode, bool needGetAuthCode) {
    session_.setSelfPhoneNumber(phone);
    defaults().setObject("SelfPhoneNumber", phone);
    if (authCode.size() >= 4) {
        panel_.ensure(localized("Connecting"));
        session_.loginOnCurrentHost(authCode);
    } else if (needGetAuthCode) {
        panel_.hide();
        panel_.ensure(QStringLiteral("正在获取激活码..."));
        session_.requestAuthCode(phone);
        defaults().setObject("GetAuthCodeTime", defaults().integerForKey("GetAuthCodeTime") + 1);
        defaults().setObject("CountDownTime", QDateTime::currentDateTime());
    } else {
        panel_.hide();
        pushAuthCodeView();
    }
    // One synchronize covers every branch, including the number saved at the top.
    defaults().synchronize();
}

// Unlike authPhoneNumber, the number is not written to the defaults, and a code of any length is
// sent.
void WayIn::bindingTheNumber(const QString& phone, const QString& authCode) {
    session_.setSelfPhoneNumber(phone);
    if (ProgressHUD* hud = panel_.ensure(QString()))
        hud->setLabelText(QStringLiteral("正在验证激活码..."));
    session_.loginWithAuthCode(authCode);
}

// Without the sign-up stack there is nothing to push onto, so the call does nothing.
void WayIn::pushAuthCodeView() {
    if (loginNav_)
        screens_.pushAuthCode(*loginNav_, session_.selfPhoneNumber());
}

void WayIn::passwordLoginSent() {
    if (ProgressHUD* hud = panel_.ensure(QString()))
        hud->setLabelText(QStringLiteral("正在登录..."));
}

void WayIn::authCodeSent() {
    panel_.hide();
    pushAuthCodeView();
}

// A showing panel carries the message and goes after two seconds; with no panel up, an alert in
// the window says it instead.
void WayIn::authCodeFailed(const QString& text) {
    if (ProgressHUD* hud = panel_.hud()) {
        hud->setLabelText(text);
        hud->disappearedAfterTime(2, true);
    } else {
        showAlert(localized("AlertTitle"), text);
    }
}

void WayIn::authCodeNeedsNetwork() {
    if (ProgressHUD* hud = panel_.hud()) {
        hud->setLabelText(QStringLiteral("没有网络,激活码获取失败"));
        hud->disappearedAfterTime(2, true);
    } else {
        showAlert(localized("AlertTitle"),
                  QStringLiteral("没有网络,在验证号码的过程中需要连接服务器"));
    }
}

// The sign-up stack goes back to its first screen before the alert, so a new code has to be asked
// for from the number.
void WayIn::authCodeVoid() {
    if (loginNav_)
        loginNav_->popToRootViewControllerAnimated(true);
    showAlert(localized("AlertTitle"), localized("AlertMsg_AuthCodeVoid"));
}

void WayIn::authCodeRefused() {
    showAlert(localized("AlertTitle"), localized("AlertMsg_WrongAuthCode"));
}

// With no window the message is dropped. The alert gets no delegate, so nothing here hears its
// button.
void WayIn::showAlert(const QString& title, const QString& message) {
    if (!window_)
        return;
    auto* alert = new uikit::AlertView(title, message, nullptr, localized("Done"));
    alert->show(window_);
}
