#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "platform/messageui/MessageComposeViewControllerDelegate.h"

namespace messageui {
class MessageComposeViewController;
}
namespace uikit {
class AlertView;
class ViewController;
}  // namespace uikit

// An invitation by SMS: the message composer with the invitation text (localised
// "SMSContent"), addressed to one number or to nobody, presented over a screen; its end is told
// with an alert ("发送成功", "发送失败"; nothing for a cancel). Used by the friends tab (its menu
// and the rows of numbers not registered) and by the hub (a number its search found not
// registered). Main thread only.
class SmsInvitation : public QObject, public messageui::MessageComposeViewControllerDelegate {
    Q_OBJECT

  public:
    // `presenter` gives the screen the composer is shown over when it opens; nothing opens while
    // it gives null.
    explicit SmsInvitation(std::function<uikit::ViewController*()> presenter,
                           QObject* parent = nullptr);

    // Invites `number`: the composer addressed to it, or, when no message can be sent, the alert
    // "设备没有短信功能".
    void sendSMSInviteFriends(const QString& number);
    // The invitation of the add-friend menu: the composer without recipient, or the alert of the
    // localised "DeviceHaven'tSMS".
    void inviteWithoutRecipient();
    // Shows the composer, addressed to `number` unless it is empty.
    void displaySMS(const QString& number);
    void messageComposeViewControllerDidFinish(messageui::MessageComposeViewController* controller,
                                               messageui::MessageComposeResult result) override;
    // An alert with one button "确定" and no delegate.
    void alertWithTitle(const QString& title, const QString& message);

    // The composer on screen, else null.
    messageui::MessageComposeViewController* composer() const;
    // The last alert while it shows, else null.
    uikit::AlertView* alert() const;

  private:
    std::function<uikit::ViewController*()> presenter_;
    QPointer<messageui::MessageComposeViewController> composer_;
    QPointer<uikit::AlertView> alert_;
};
