#pragma once

#include <QString>

#include "Classes/Account/AccountHost.h"

// What the way in asks of the session beyond what its screens ask (AccountHost): the number
// being signed up, its SMS code and the logins with it, and which way in is up.
class WayInSession : public AccountHost {
  public:
    virtual QString selfPhoneNumber() const = 0;
    virtual void setSelfPhoneNumber(const QString& phone) = 0;
    // Whether the own profile is stored on this device.
    virtual void setHaveUserInfo(bool have) = 0;
    // Whether the sign-up screens are up.
    virtual void setStartWithRegist(bool signingUp) = 0;
    // Logs in on the host in use with the SMS code `authCode`.
    virtual void loginOnCurrentHost(const QString& authCode) = 0;
    // Logs in with the SMS code `code`, the list's first host when past its end.
    virtual void loginWithAuthCode(const QString& code) = 0;
    // Asks for an SMS code to `phone`.
    virtual void requestAuthCode(const QString& phone) = 0;
    // Forgets an SMS code typed on the sign-up screens.
    virtual void forgetAuthCode() = 0;

  protected:
    ~WayInSession() = default;
};
