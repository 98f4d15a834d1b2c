#pragma once

#include <QPointer>
#include <QString>

#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/UserLoginDelegate.h"
#include "platform/uikit/ViewController.h"

class AccountHost;
class ResetPasswordViewControllerDelegate;

namespace uikit {
class Button;
class TextField;
}  // namespace uikit

// The password screen: registers a new account, sets a new password after a recovery, or
// hands a changed password to the settings screen. While it shows it receives the account
// answers of the connection bridge.
class ResetPasswordViewController : public uikit::ViewController, public UserLoginDelegate {
    Q_OBJECT
  public:
    enum Model { Register = 100, SetAfterRecovery = 200, Change = 300 };

    ResetPasswordViewController(AccountHost& host, int model, QObject* parent = nullptr);
    ~ResetPasswordViewController() override;

    int model() const { return model_; }
    // The phone field's first text.
    void setPhoneNumber(const QString& phone) { phoneNumber_ = phone; }
    // The SMS code (or old password) a password reset proves itself with; when none is given a
    // recovery screen asks for the code in a field of its own.
    void setOldPassword(const QString& password) { oldPassword_ = password; }
    // The server the requests go to; empty: the hub's current one.
    void setServerIP(const QString& address) { serverIP_ = address; }
    void setDelegate(ResetPasswordViewControllerDelegate* delegate) { delegate_ = delegate; }

    // The done button: checks the fields, then registers, resets or hands the password on.
    void reset();
    // Ticks or clears the agreement box; the done button follows it.
    void chooseAgreement();
    // Shows the service agreement over the screen.
    void showAgreementDetail();
    // Shows or hides both passwords.
    void setSecurePassword();

    void registerSuccessed() override;
    void registerFailed() override;
    void registerError(int code) override;
    void alreadyRegistered() override;
    void setPasswordSuccessed() override;

  protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    AccountHost& host_;
    void buildFields();
    void buildAgreement();
    bool needsCodeField() const;
    QString server() const;
    QString proof() const;
    // Logs in with the new password; on success hands the login to the hub.
    void loginWithNewPassword(int result);

    int model_;
    QString phoneNumber_;
    QString oldPassword_;
    QString serverIP_;
    ResetPasswordViewControllerDelegate* delegate_ = nullptr;
    bool agreementFlag_ = true;
    ConnectHandler::DelegateLease lease_;
    QPointer<uikit::TextField> phoneNumberField_;
    QPointer<uikit::TextField> pswLabel_;
    QPointer<uikit::TextField> checkPswLabel_;
    QPointer<uikit::TextField> authCodeField_;
    QPointer<uikit::Button> securePasswordButton_;
    QPointer<uikit::Button> agreementChooseButton_;
    QPointer<uikit::Button> agreementDetailButton_;
};
