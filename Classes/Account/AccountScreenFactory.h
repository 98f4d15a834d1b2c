#pragma once

#include <QString>

#include <functional>

#include "Classes/Bridges/ConnectHandler.h"

class AccountHost;
class AuthCodeDelegate;
class LoginViewDelegate;
namespace uikit {
class NavigationController;
}  // namespace uikit

// Makes the way-in screens from what it is handed: the password login and the sign-up screens,
// each in its own navigation controller, and the code screen pushed onto sign-up. The hub
// decides when each shows and puts it in the window. Main thread only.
class AccountScreenFactory {
  public:
    // The password login screen's navigation controller and its hold on the account answers.
    struct PasswordLogin {
        uikit::NavigationController* navigation;
        ConnectHandler::DelegateLease lease;
    };

    // All of it outlives the factory.
    AccountScreenFactory(AccountHost& host, LoginViewDelegate& signUpDelegate,
                         AuthCodeDelegate& authCodeDelegate);

    // The password login, whose ways to a new account run `toSignUp` with the number typed.
    PasswordLogin makePasswordLogin(std::function<void(const QString& phone)> toSignUp);
    // The number screen of sign-up, starting with `phone` when it is a mobile number, whose
    // left button runs `toPasswordLogin`.
    uikit::NavigationController* makeSignUp(std::function<void()> toPasswordLogin,
                                            const QString& phone = {});
    // Pushes the code screen for `phone` onto the sign-up screens.
    void pushAuthCode(uikit::NavigationController& signUp, const QString& phone);

  private:
    AccountHost& host_;
    LoginViewDelegate& signUpDelegate_;
    AuthCodeDelegate& authCodeDelegate_;
};
