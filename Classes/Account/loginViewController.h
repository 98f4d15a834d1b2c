#pragma once

#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

class LoginViewDelegate;

// Sign-up: the phone number, the service agreement and the SMS-code request with its pause
// and daily limit.
class loginViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    explicit loginViewController(QObject* parent = nullptr);
    ~loginViewController() override;

    // Who is asked for the code or the login (not owned; the application delegate).
    void setDelegate(LoginViewDelegate* delegate) { delegate_ = delegate; }
    LoginViewDelegate* delegate() const { return delegate_; }

  private:
    LoginViewDelegate* delegate_ = nullptr;
};
