#pragma once

#include <QString>

// Account events that the connection bridge hands to the screen in charge of logging in. Every
// operation is optional: the defaults drop the event.
class UserLoginDelegate {
  public:
    virtual void registerSuccessed() {}
    virtual void registerFailed() {}
    // A registration or new password was refused, or its connection never came up (`code`).
    virtual void registerError(int /*code*/) {}
    virtual void alreadyRegistered() {}
    virtual void loginFailed(int /*code*/) {}
    virtual void setPasswordSuccessed() {}
    virtual void setPasswordFailed() {}
    virtual void passwordSetted() {}
    virtual void resetPassword(bool /*reset*/) {}
    // The account password the server handed out.
    virtual void password(const QString& /*password*/) {}
    virtual void invalidUser() {}
    // The SMS code's exchange was answered.
    virtual void authCode(const QString& /*code*/, bool /*passwordResetted*/,
                          bool /*invalidUser*/) {}
    virtual void authCodeError(int /*code*/) {}

  protected:
    ~UserLoginDelegate() = default;
};
