#pragma once

#include <QString>

// Receives the phone-number screen's request: the number, a code received earlier (empty when
// none) and whether a new SMS code is to be asked for.
class LoginViewDelegate {
  public:
    virtual void authPhoneNumber(const QString& phone, const QString& authCode,
                                 bool needGetAuthCode) = 0;

  protected:
    ~LoginViewDelegate() = default;
};
