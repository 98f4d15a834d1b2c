#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/UserLoginDelegate.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/ViewController.h"

class AccountHost;

namespace uikit {
class Button;
class Label;
class TextField;
}  // namespace uikit

// Recovery of a forgotten password by SMS, at most three times in a day. While it shows it
// receives the account answers of the connection bridge. A number without an account is led to
// the sign-up by SMS code.
class ForgotPSWViewController : public uikit::ViewController,
                                public UserLoginDelegate,
                                public uikit::AlertViewDelegate {
    Q_OBJECT
  public:
    // viewFlag values: recovery by SMS, and the variant that only checks the number.
    static constexpr int RecoverBySms = 111;
    static constexpr int CheckNumberOnly = 112;

    // `toSignUp` leaves the login screens for the sign-up screens with the number typed.
    ForgotPSWViewController(AccountHost& host, int viewFlag,
                            std::function<void(const QString& phone)> toSignUp = {},
                            QObject* parent = nullptr);
    ~ForgotPSWViewController() override;

    int viewFlag() const { return viewFlag_; }
    // The server the recovery request goes to.
    void setServerIp(const QString& address) { serverIp_ = address; }

    // The done button: checks the number and, within the day's allowance, asks for the SMS.
    void Done();
    // The bar's sign-up button: the sign-up screens, with the number typed.
    void userRegist();
    // Whether another SMS recovery is allowed today; starts a new day's count 86400 s after
    // the latest recovery.
    static bool calculateSendMessageTimes();

    void invalidUser() override;
    void resetPassword(bool reset) override;
    void password(const QString& password) override;
    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

  protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    AccountHost& host_;
    std::function<void(const QString& phone)> toSignUp_;
    // Counts one SMS that went out today.
    static void countSentMessage();
    void pushPasswordScreen(int model, const QString& phone);

    int viewFlag_;
    QString serverIp_;
    ConnectHandler::DelegateLease lease_;
    QPointer<uikit::Label> labelTxt_;
    QPointer<uikit::Label> labelNotic_;
    QPointer<uikit::TextField> phoneNumber_;
    QPointer<uikit::Button> buttonDone_;
};
