/*
 * Opens the message composer over the screen that presenter_ returns, or shows an alert when the
 * device cannot send text. The composer reports back through
 * messageComposeViewControllerDidFinish, which dismisses it and shows an alert on a sent or failed
 * result.
 */
#include "Classes/Friends/SmsInvitation.h"

#include "platform/foundation/Bundle.h"
#include "platform/messageui/MessageComposeViewController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/ViewController.h"

SmsInvitation::SmsInvitation(std::function<uikit::ViewController*()> presenter, QObject* parent)
    : QObject(parent), presenter_(std::move(presenter)) {}

void SmsInvitation::sendSMSInviteFriends(const QString& number) {
    if (messageui::MessageComposeViewController::canSendText())
        displaySMS(number);
    else
        alertWithTitle(QString(), QStringLiteral("设备没有短信功能"));
}

void SmsInvitation::inviteWithoutRecipient() {
    if (messageui::MessageComposeViewController::canSendText())
        displaySMS(QString());
    else
        alertWithTitle(QString(), foundation::localized("DeviceHaven'tSMS"));
}

void SmsInvitation::displaySMS(const QString& number) {
    uikit::ViewController* presenter = presenter_ ? presenter_() : nullptr;
    // Without a presenter, or while a composer is already open, nothing happens, so a second
    // request during composing is ignored.
    if (presenter == nullptr || composer_ != nullptr)
        return;
    auto* composer = new messageui::MessageComposeViewController();
    composer->setObjectName(QStringLiteral("smsComposer"));
    composer->setMessageComposeDelegate(this);
    composer->setBody(foundation::localized("SMSContent"));
    if (!number.isEmpty())
        composer->setRecipients({number});
    composer_ = composer;
    presenter->presentModalViewController(composer, true);
}

void SmsInvitation::messageComposeViewControllerDidFinish(
    messageui::MessageComposeViewController* controller, messageui::MessageComposeResult result) {
    controller->dismissModalViewControllerAnimated(true);
    // Clearing composer_ lets the next displaySMS open a composer again.
    composer_ = nullptr;
    // A cancel, or any result other than Sent or Failed, shows no alert.
    if (result == messageui::MessageComposeResult::Sent)
        alertWithTitle(QString(), QStringLiteral("发送成功"));
    else if (result == messageui::MessageComposeResult::Failed)
        alertWithTitle(QString(), QStringLiteral("发送失败"));
}

void SmsInvitation::alertWithTitle(const QString& title, const QString& message) {
    // Each alert replaces alert_. An earlier alert may still be showing, but alert() reports only
    // the latest.
    alert_ = new uikit::AlertView(title, message, nullptr, QStringLiteral("确定"));
    alert_->show();
}

uikit::AlertView* SmsInvitation::alert() const {
    // Returns null once the latest alert has been dismissed or destroyed.
    return alert_ != nullptr && alert_->isShowing() ? alert_.data() : nullptr;
}

messageui::MessageComposeViewController* SmsInvitation::composer() const {
    return composer_;
}
