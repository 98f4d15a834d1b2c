#pragma once

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include "Classes/Account/AccountHost.h"
#include "Classes/Account/AuthCodeDelegate.h"
#include "Classes/Account/LoginViewDelegate.h"
#include "Classes/Account/loginViewController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

namespace mireval::test {

// Stands where the application delegate stands: writes down each request of the sign-up
// screens as "auth <phone> <code> <YES|NO>" or "bind <phone> <code>".
class RecordingSignUpDelegate : public LoginViewDelegate, public AuthCodeDelegate {
  public:
    void authPhoneNumber(const QString& phone, const QString& authCode,
                         bool needGetAuthCode) override;
    void bindingTheNumber(const QString& phone, const QString& authCode) override;

    QStringList calls;
};

// Stands where the hub stands for the sign-up screen: the server address and version it
// reports are set by the test; requests go to the program's client.
class StubAccountHost : public AccountHost {
  public:
    IXmppClient& client() const override;
    ConnectHandler::DelegateLease leaseAccountAnswers(UserLoginDelegate& delegate) override {
        return connection.setDelegate(delegate);
    }
    QString currentIP() const override { return server; }
    QString theDeviceToken() const override { return {}; }
    QString platformString() override { return {}; }
    QString versions() const override { return version; }
    void setPendingPassword(const QString&, const QString&) override {}
    void userLoginWithPhoneNumber(const QString&, int) override {}
    QString loginKeptFor(const QString&) const override { return {}; }

    QString server;
    QString version;
    ConnectHandler connection;
};

// The sign-up screen in a navigation controller in a shown 320 x 480 window, with the
// resources of the build, a clock standing still at `now`, and no request, stored code or
// version hint left from before.
class SignUpScreen {
  public:
    SignUpScreen();
    ~SignUpScreen();

    // Records an SMS request `secondsAgo` before now, as the `count`-th of the window.
    void setLatestRequest(int count, qint64 secondsAgo);
    // Keeps `code` as the SMS code that logged `phone` in before.
    static void storeAuthCode(const QString& phone, const QString& code);
    // Records `version` (mandatory or not) as the newest version the service announced.
    static void storeNewVersion(const QString& version, bool mandatory);

    // Builds the screen and puts it on show (the upgrade hint is decided here).
    void show();
    // Types `text` into the phone field as a user does.
    void typePhoneNumber(const QString& text);
    // Presses "Next".
    void pressNext();
    bool nextEnabled();
    // The alert on show, or null.
    uikit::AlertView* alert() const;
    // Presses the alert's button at `index`.
    void pressAlertButton(int index);
    void advanceClock(qint64 seconds) { now = now.addSecs(seconds); }

    QDateTime now;
    uikit::Window window;
    QPointer<uikit::NavigationController> navigation;
    QPointer<loginViewController> screen;
    RecordingSignUpDelegate delegate;
    StubAccountHost host;
};

// Records the URLs the program hands to the desktop under a scheme.
class OpenedUrls {
  public:
    explicit OpenedUrls(const QString& scheme);
    ~OpenedUrls();
    QList<QUrl> urls;

  private:
    QString scheme_;
    // Any object with a slot taking a URL will do as the desktop's handler.
    QTextBrowser handler_;
};

}  // namespace mireval::test
