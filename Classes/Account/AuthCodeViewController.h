#pragma once

#include <QString>

#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

class AuthCodeDelegate;

// Sign-up's second step: the SMS code for the number being bound.
class AuthCodeViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    explicit AuthCodeViewController(QObject* parent = nullptr);
    ~AuthCodeViewController() override;

    // Who logs in with the code (not owned; the application delegate).
    void setDelegate(AuthCodeDelegate* delegate) { delegate_ = delegate; }
    AuthCodeDelegate* delegate() const { return delegate_; }
    void setPhoneNO(const QString& phone) { phoneNO_ = phone; }
    QString phoneNO() const { return phoneNO_; }
    // Whether the screen is on top.
    bool isShowAuthCodeView() const { return isShowAuthCodeView_; }

  private:
    AuthCodeDelegate* delegate_ = nullptr;
    QString phoneNO_;
    bool isShowAuthCodeView_ = false;
};
