#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

class AccountHost;
class LoginViewDelegate;

// Sign-up: the phone number, the service agreement and the SMS-code request with its pause
// and daily limit.
class loginViewController : public uikit::ViewController, public uikit::AlertViewDelegate {
    Q_OBJECT
  public:
    // Seconds between two SMS requests.
    static constexpr int PauseSeconds = 180;
    // SMS requests allowed in one window of WindowSeconds.
    static constexpr int RequestLimit = 6;
    static constexpr qint64 WindowSeconds = 86400;
    // View tags: the keyboard-dismiss control and the countdown's caption.
    static constexpr int KeyboardDismissTag = 1;
    static constexpr int CountdownCaptionTag = 11;
    // Alert tags: the must-update notice and the question whether to send a new SMS.
    static constexpr int MustUpdateAlertTag = 12;
    static constexpr int GetAuthCodeAgainAlertTag = 13;
    // Where stored SMS codes are kept in the keychain stand-in (account = the phone number).
    static constexpr const char* AuthCodeService = "MirevalAuthCode";

    explicit loginViewController(AccountHost& host, QObject* parent = nullptr);
    ~loginViewController() override;

    // Who is asked for the code or the login (not owned; the application delegate).
    void setDelegate(LoginViewDelegate* delegate) { delegate_ = delegate; }
    // Fills the phone field with `phone` (a number typed on another screen), unless it is no
    // mobile number.
    void setPhoneNumber(const QString& phone);
    LoginViewDelegate* delegate() const { return delegate_; }

    // The "Next" button: runs the request rules for the number typed.
    void authThePhoneNumber();
    // The agreement check box: ticks or unticks it, and "Next" follows.
    void chooseBox();
    // Shows the agreement text over the screen.
    void checkServiceAgreement();
    // Opens the update page (updatePageUrl()).
    void updateVersions();
    // The countdown's one-second tick.
    void updateLable();
    // The upgrade button, made (and shown) on first call with `title`.
    uikit::Button* getUpdateBtnWithTitle(const QString& title);
    // Takes the keyboard away from the phone field.
    void removeKeyboard();

    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

    // Whether the installed version is too old to log in (from the stored version hint).
    bool mustUpdate() const { return mustUpdate_; }
    // Whether the agreement box is ticked.
    bool isChecked() const { return isChecked_; }
    // Seconds left in the pause, and whether the countdown's timer runs.
    int timeCount() const { return timeCount_; }
    bool isCountingDown() const { return timer_ != nullptr && timer_->isValid(); }
    uikit::TextField* userPhoneNumber() const { return userPhoneNumber_; }
    uikit::Label* countdownLable() const { return countdownLable_; }
    // The upgrade button, or null while there is no newer version.
    uikit::Button* updateBtn() const { return updateBtn_; }

    // The update page: $MIREVAL_UPDATE_URL, else port 5280 of the current server.
    QUrl updatePageUrl() const;
    // The version this program is (the hub's, else the application's), compared with the
    // stored newest version; empty when neither is known.
    QString installedVersion() const;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

  private:
    AccountHost& host_;
    void buildPhoneEntry(uikit::View* root);
    void buildAgreement(uikit::View* root);
    void buildCountdown(uikit::View* root);
    void showUpgradeHint();
    void updateNextButton();
    void askDelegate(const QString& phone, const QString& authCode, bool needGetAuthCode);
    void showAlert(const QString& title, const QString& message, const QString& cancel,
                   const QStringList& others, int tag);
    void setCountdownHidden(bool hidden);
    void stopTimer();
    QString storedAuthCode(const QString& phone) const;

    LoginViewDelegate* delegate_ = nullptr;
    QPointer<uikit::TextField> userPhoneNumber_;
    QPointer<uikit::Label> countdownLable_;
    QPointer<uikit::Button> updateBtn_;
    QPointer<uikit::Button> checkBox_;
    QPointer<uikit::Button> dismissControl_;
    std::unique_ptr<foundation::Timer> timer_;
    QString phoneText_;
    // The number the field starts with.
    QString initialPhone_;
    bool mustUpdate_ = false;
    bool isChecked_ = true;
    int timeCount_ = 0;
};
