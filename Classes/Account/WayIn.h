#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "Classes/Account/AccountScreenFactory.h"
#include "Classes/Account/AuthCodeDelegate.h"
#include "Classes/Account/LoginViewDelegate.h"
#include "Classes/Account/SplashViewController.h"
#include "Classes/Bridges/ConnectHandler.h"

class LoadingPanel;
class WayInSession;
namespace uikit {
class NavigationController;
class View;
}  // namespace uikit

// The way in: the guide of the first start, the password login, and the sign-up screens with
// their code screen, one of them at a time in the window. It sends the sign-up screens' requests
// through the session and shows on the loading panel how they go. Main thread only.
class WayIn final : public QObject, public LoginViewDelegate, public AuthCodeDelegate {
    Q_OBJECT
  public:
    // Both outlive the way in.
    WayIn(WayInSession& session, LoadingPanel& panel);
    ~WayIn() override;

    // The window the screens show in; none before launch.
    void setWindow(uikit::View* window) { window_ = window; }

    // Shows the guide of the first start; its end shows the password login.
    void showGuide();
    // Shows the password login screen (after logout, and on first use).
    void startLoginViewWithModel(int model);
    // Shows the sign-up screens, with the code screen when a code was asked for before; the
    // number screen starts with `phone` (a number typed on the login screen) when it is one.
    void startWithRegistView(const QString& phone = {});
    // Takes the password login and the sign-up screens off the window (the account's screens
    // follow); false when neither was up.
    bool closeLoginScreens();
    // Frees the screens at once (the program ends).
    void deleteScreens();

    // The guide of the first start while it shows, else null.
    SplashViewController* splashView() const { return splashView_; }
    // The navigation controller of the password login screen, while it is up.
    uikit::NavigationController* userLoginViewController() const { return userLoginNav_; }
    // The navigation controller of the sign-up screens, while they are up.
    uikit::NavigationController* loginNavigationController() const { return loginNav_; }

    // What the sign-up screens ask.
    void authPhoneNumber(const QString& phone, const QString& authCode,
                         bool needGetAuthCode) override;
    void bindingTheNumber(const QString& phone, const QString& authCode) override;

    // What the session tells of the way in: a password login went out, the SMS code was sent
    // (the code screen follows), could not be asked for (`text` says why) or needed a network,
    // and the code typed was void (back to the number screen) or refused.
    void passwordLoginSent();
    void authCodeSent();
    void authCodeFailed(const QString& text);
    void authCodeNeedsNetwork();
    void authCodeVoid();
    void authCodeRefused();

  signals:
    // A way-in screen takes the window: the account's screens go.
    void takingWindow();
    // The sign-up screens came up.
    void signUpShown();

  private:
    // Takes every way-in screen off the window.
    void dismissScreens();
    void pushAuthCodeView();
    void showAlert(const QString& title, const QString& message);

    WayInSession& session_;
    LoadingPanel& panel_;
    AccountScreenFactory screens_;
    QPointer<uikit::View> window_;
    QPointer<SplashViewController> splashView_;
    QPointer<uikit::NavigationController> userLoginNav_;
    QPointer<uikit::NavigationController> loginNav_;
    // The login screen's hold on the account answers of the session's bridges.
    ConnectHandler::DelegateLease loginScreenLease_;
};
