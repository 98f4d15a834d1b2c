#pragma once

#include <QString>

#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

// The way in for an existing account: phone number and password, the road to a forgotten
// password and to a new account.
class UserLoginViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    explicit UserLoginViewController(QObject* parent = nullptr);
    ~UserLoginViewController() override;

    // The chat server's address the login goes to.
    void setServerIP(const QString& address) { serverIP_ = address; }
    QString serverIP() const { return serverIP_; }

  private:
    QString serverIP_;
};
