#pragma once

#include <QString>

#include "Classes/Bridges/ConnectHandler.h"

class IXmppClient;
class UserLoginDelegate;

// What the sign-up, login and password screens need of the program: the client that sends
// their requests, the account answers of the connection, and the session's login bookkeeping.
// The session is handed to the first of these screens; each hands it on to the screens it opens.
class AccountHost {
  public:
    // The client the account requests go out through.
    virtual IXmppClient& client() const = 0;
    // Sends the connection's account answers to `delegate` until the lease is released.
    [[nodiscard]] virtual ConnectHandler::DelegateLease leaseAccountAnswers(
        UserLoginDelegate& delegate) = 0;

    // The server address in use, the device token, the platform text and the client's version.
    virtual QString currentIP() const = 0;
    virtual QString theDeviceToken() const = 0;
    virtual QString platformString() = 0;
    virtual QString versions() const = 0;

    // The password to keep for `phone` once the server accepts the login that carries it.
    virtual void setPendingPassword(const QString& phone, const QString& password) = 0;
    // What a login from the way-in screens says of its account: one just registered has no
    // nickname yet.
    enum LoginResult { LoginOfKnownAccount = 0, LoginOfNewAccount = 1 };
    // A login of `phone` went out (`result` a LoginResult).
    virtual void userLoginWithPhoneNumber(const QString& phone, int result) = 0;
    // What this device keeps to log `phone` in by itself (its password or SMS code); empty when
    // the number never logged in here.
    virtual QString loginKeptFor(const QString& phone) const = 0;
    // Whether `phone` ever logged in on this device (also after a logout forgot its password).
    virtual bool loggedInHere(const QString& phone) const { return !loginKeptFor(phone).isEmpty(); }

  protected:
    ~AccountHost() = default;
};
