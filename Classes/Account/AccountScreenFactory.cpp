/*
 * Builds the way-in screens from the host and the two delegates it is given, each screen wrapped
 * in a new navigation controller that the caller takes. The password login is the only screen that
 * leases the account answers, and the caller keeps that lease beside the controller. The code
 * screen only joins a sign-up controller that was made here.
 */
#include "Classes/Account/AccountScreenFactory.h"

#include "Classes/Account/AccountHost.h"
#include "Classes/Account/AuthCodeViewController.h"
#include "Classes/Account/UserLoginViewController.h"
#include "Classes/Account/loginViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"

AccountScreenFactory::AccountScreenFactory(AccountHost& host, LoginViewDelegate& signUpDelegate,
                                           AuthCodeDelegate& authCodeDelegate)
    : host_(host), signUpDelegate_(signUpDelegate), authCodeDelegate_(authCodeDelegate) {}

AccountScreenFactory::PasswordLogin AccountScreenFactory::makePasswordLogin(
    std::function<void(const QString& phone)> toSignUp) {
    auto* screen = new UserLoginViewController(host_, std::move(toSignUp));
    screen->setServerIP(host_.currentIP());
    // The lease is taken after the screen exists and is returned with it, so the answers reach
    // this screen for as long as the caller holds the lease.
    ConnectHandler::DelegateLease lease = host_.leaseAccountAnswers(*screen);
    return {new uikit::NavigationController(screen), std::move(lease)};
}

uikit::NavigationController* AccountScreenFactory::makeSignUp(std::function<void()> toPasswordLogin,
                                                              const QString& phone) {
    auto* phoneScreen = new loginViewController(host_);
    phoneScreen->setDelegate(&signUpDelegate_);
    phoneScreen->setPhoneNumber(phone);
    // The bar item gets phoneScreen as its last argument and runs toPasswordLogin when it is
    // tapped.
    phoneScreen->navigationItem()->setLeftBarButtonItem(new uikit::BarButtonItem(
        foundation::localized("Login"), uikit::BarButtonItem::Style::Bordered,
        std::move(toPasswordLogin), phoneScreen));
    return new uikit::NavigationController(phoneScreen);
}

void AccountScreenFactory::pushAuthCode(uikit::NavigationController& signUp, const QString& phone) {
    auto* authCodeView = new AuthCodeViewController();
    authCodeView->setDelegate(&authCodeDelegate_);
    authCodeView->setPhoneNO(phone);
    signUp.pushViewController(authCodeView, true);
}
