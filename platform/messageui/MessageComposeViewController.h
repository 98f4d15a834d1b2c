#pragma once

#include <QString>
#include <QStringList>

#include "platform/messageui/MessageComposeResult.h"
#include "platform/uikit/ViewController.h"

namespace uikit {
class Button;
class Label;
}  // namespace uikit

namespace messageui {

class MessageComposeViewControllerDelegate;

// The text-message composer, presented modally: a sheet that shows the recipients and the text
// and asks to confirm. Send appends the message to the outbox (SmsOutbox); either button then
// tells the delegate, which dismisses the sheet.
class MessageComposeViewController : public uikit::ViewController {
    Q_OBJECT

  public:
    explicit MessageComposeViewController(QObject* parent = nullptr);

    // Whether messages can be sent (the outbox can be written).
    static bool canSendText();

    QString body() const { return body_; }
    void setBody(const QString& body);
    QStringList recipients() const { return recipients_; }
    void setRecipients(const QStringList& recipients);
    void setMessageComposeDelegate(MessageComposeViewControllerDelegate* delegate) {
        delegate_ = delegate;
    }

    // The sheet's two buttons (made with the view).
    uikit::Button* sendButton() { return sendButton_; }
    uikit::Button* cancelButton() { return cancelButton_; }

  protected:
    void loadView() override;

  private:
    void finish(MessageComposeResult result);
    void refreshTexts();

    QString body_;
    QStringList recipients_;
    MessageComposeViewControllerDelegate* delegate_ = nullptr;
    uikit::Button* sendButton_ = nullptr;
    uikit::Button* cancelButton_ = nullptr;
    uikit::Label* recipientsLabel_ = nullptr;
    uikit::Label* bodyLabel_ = nullptr;
    bool finished_ = false;
};

}  // namespace messageui
