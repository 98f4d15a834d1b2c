#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/UserLoginDelegate.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

class AccountHost;

namespace uikit {
class Button;
class Control;
class TextField;
}  // namespace uikit

// The way in for an existing account: phone number and password, the road to a forgotten
// password and to a new account. While it shows it receives the account answers of the
// connection bridge.
class UserLoginViewController : public uikit::ViewController,
                                public UserLoginDelegate,
                                public uikit::AlertViewDelegate {
    Q_OBJECT
  public:
    // `toSignUp` leaves this screen for the sign-up screens, with the number typed.
    explicit UserLoginViewController(AccountHost& host,
                                     std::function<void(const QString& phone)> toSignUp = {},
                                     QObject* parent = nullptr);
    ~UserLoginViewController() override;

    // The chat server's address the login goes to.
    void setServerIP(const QString& address) { serverIP_ = address; }
    QString serverIP() const { return serverIP_; }

    // The login button: checks the number and sends the password login.
    void login();
    // The sign-up button of the bar: the sign-up screens (the service makes an account only for a
    // number proven by its SMS code).
    void registNewUser();
    // The recovery screen; by SMS when `sender` carries tag 111.
    void forgotPassword(uikit::Control* sender);
    // Asks the server for an SMS code for the typed number.
    void registedPeopleForgotPassword();
    // Shows or hides the password.
    void showPassword();
    // The sign-up screens with an SMS code, starting with the number typed.
    void registBySms();

    void invalidUser() override;
    void resetPassword(bool reset) override;
    void passwordSetted() override;
    void authCodeError(int code) override;
    void authCode(const QString& code, bool passwordResetted, bool invalidUser) override;
    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

  protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    AccountHost& host_;
    std::function<void(const QString& phone)> toSignUp_;
    void buildBarButtons();
    uikit::Button* addButton(const QRectF& frame, const QString& name, const QString& title);
    bool checkNumber();
    void pushPasswordScreen(int model, const QString& phone, const QString& oldPassword);

    QString serverIP_;
    ConnectHandler::DelegateLease lease_;
    QPointer<uikit::TextField> usernameField_;
    QPointer<uikit::TextField> passwordField_;
    QPointer<uikit::Button> showPswButton_;
    QPointer<uikit::Button> forgotPswButton_;
    QPointer<uikit::Button> getPswButton_;
    QPointer<uikit::Button> registBySmsButton_;
};
