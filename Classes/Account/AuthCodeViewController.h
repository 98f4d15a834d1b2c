#pragma once

#include <QPointer>
#include <QString>

#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

class AuthCodeDelegate;

// Sign-up's second step: the SMS code for the number being bound.
class AuthCodeViewController : public uikit::ViewController {
    Q_OBJECT
  public:
    // View tags: the keyboard-dismiss control and the code field.
    static constexpr int KeyboardDismissTag = 1;
    static constexpr int AuthCodeFieldTag = 14;

    explicit AuthCodeViewController(QObject* parent = nullptr);
    ~AuthCodeViewController() override;

    // Who logs in with the code (not owned; the application delegate).
    void setDelegate(AuthCodeDelegate* delegate) { delegate_ = delegate; }
    AuthCodeDelegate* delegate() const { return delegate_; }
    void setPhoneNO(const QString& phone) { phoneNO_ = phone; }
    QString phoneNO() const { return phoneNO_; }
    // Whether the screen is on top.
    bool isShowAuthCodeView() const { return isShowAuthCodeView_; }

    // The bind button: hands a code of 4 or more characters to the delegate, else tells the
    // user that the code is wrong.
    void bindingThePhone();
    // The back button: leaves the screen and gives the delegate back.
    void backForword();
    // Takes the keyboard away from the code field.
    void removeKeyboard();

    uikit::TextField* authCodeText() const { return authCodeText_; }
    // The bind button on the navigation bar.
    uikit::Button* bindButton() const { return bindButton_; }

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

  private:
    AuthCodeDelegate* delegate_ = nullptr;
    QString phoneNO_;
    bool isShowAuthCodeView_ = false;
    QPointer<uikit::TextField> authCodeText_;
    QPointer<uikit::Button> bindButton_;
    QPointer<uikit::Button> dismissControl_;
};
