#pragma once

#include <QPointer>
#include <QString>

#include "Classes/Calls/DialPadViewDelegate.h"
#include "Classes/Friends/AddFriendViewController.h"
#include "platform/uikit/ViewController.h"

class DialPadView;
namespace uikit {
class AlertView;
class Label;
}  // namespace uikit

// The call tab's root: a number typed on the dial pad is called as a voice call through the
// service, or opens the profile of its user. Call with nothing typed brings the last number
// back. The navigation bar stays hidden while it shows. It is handed what the add-friend screens
// are: a typed number opens a profile their way, and the session's domain follows "@" in a
// dialled number.
class MirCallViewController : public uikit::ViewController, public DialPadViewDelegate {
    Q_OBJECT

  public:
    explicit MirCallViewController(AddFriendServices services, QObject* parent = nullptr);

    void dialPadViewNumbersDidPressed(int tag) override;
    // Opens the profile of `number`'s user (see AddFriendViewController::openNumber), or says
    // why not.
    void addFriendByPhoneNumber(const QString& number);

    QString inCallingNumbers() const { return inCallingNumbers_; }
    QString tmpCallingNumbers() const { return tmpCallingNumbers_; }
    // The alert about a refused number while it shows, else null.
    uikit::AlertView* alert() const { return alert_; }

  protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

  private:
    AddFriendServices services_;
    QString inCallingNumbers_;
    QString tmpCallingNumbers_;
    uikit::Label* displayCallingNumber_ = nullptr;
    DialPadView* pad_ = nullptr;
    QPointer<uikit::AlertView> alert_;
};
