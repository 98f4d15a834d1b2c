/*
 * Builds the composer sheet in code and keeps its two text labels in step with the body and
 * recipients stored on the controller. setBody and setRecipients store the values and refresh the
 * labels, but the labels only exist once loadView has made them, so loadView ends with its own
 * refresh to show values set earlier. Send hands the recipients and body to SmsOutbox::append,
 * while Cancel sends nothing. Both buttons go through finish, which reports the result to the
 * delegate at most once.
 */
#include "platform/messageui/MessageComposeViewController.h"

#include <algorithm>

#include "platform/messageui/MessageComposeViewControllerDelegate.h"
#include "platform/messageui/SmsOutbox.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace messageui {
namespace {

constexpr double kWidth = 320;
constexpr double kHeight = 480;
constexpr double kBarHeight = 44;
constexpr double kBodyHeight = 234;

// The button is 30 high and is placed 7 points down the 44-point bar, which centres it vertically
// ((44 − 30) / 2 = 7); x picks the left or right end.
uikit::Button* barButton(const QString& title, double x, uikit::View* bar) {
    auto* button = new uikit::Button(QRectF(x, 7, 64, 30), bar, uikit::ButtonType::RoundedRect);
    button->setTitle(title);
    button->titleLabel()->setFont(uikit::Font::boldSystemFont(13));
    return button;
}

uikit::Label* textLabel(const QRectF& frame, double size, uikit::View* superview) {
    auto* label = new uikit::Label(frame, superview);
    label->setFont(uikit::Font::systemFont(size));
    label->setNumberOfLines(0);
    label->setBackgroundColor(Qt::transparent);
    return label;
}

}  // namespace

MessageComposeViewController::MessageComposeViewController(QObject* parent)
    : uikit::ViewController(parent) {}

bool MessageComposeViewController::canSendText() {
    return SmsOutbox::canSendText();
}

void MessageComposeViewController::setBody(const QString& body) {
    body_ = body;
    refreshTexts();
}

void MessageComposeViewController::setRecipients(const QStringList& recipients) {
    recipients_ = recipients;
    refreshTexts();
}

void MessageComposeViewController::loadView() {
    auto* root = new uikit::View(QRectF(0, 0, kWidth, kHeight));
    root->setBackgroundColor(QColor(219, 226, 237));

    auto* bar = new uikit::View(QRectF(0, 0, kWidth, kBarHeight), root);
    bar->setBackgroundColor(Qt::black);
    bar->setAutoresizingMask(uikit::AutoresizingFlexibleWidth);
    auto* title = new uikit::Label(QRectF(80, 0, kWidth - 160, kBarHeight), bar);
    title->setText(tr("New Message"));
    title->setFont(uikit::Font::boldSystemFont(18));
    title->setTextColor(Qt::white);
    title->setTextAlignment(uikit::TextAlignment::Center);
    title->setBackgroundColor(Qt::transparent);
    cancelButton_ = barButton(tr("Cancel"), 6, bar);
    // Send starts at 320 − 70 = 250 and is 64 wide, so it ends at 314, leaving 6 points at the
    // right edge to match Cancel's 6 at the left.
    sendButton_ = barButton(tr("Send"), kWidth - 70, bar);
    cancelButton_->addAction(uikit::ControlEventTouchUpInside,
                             [this](uikit::Control*) { finish(MessageComposeResult::Cancelled); });
    // The result follows the outcome of the append: Failed when the outbox could not be written.
    // The delegate is told in either case, so the sheet is still dismissed.
    sendButton_->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control*) {
        finish(SmsOutbox::append(recipients_, body_) ? MessageComposeResult::Sent
                                                     : MessageComposeResult::Failed);
    });

    auto* recipientsRow = new uikit::View(QRectF(0, kBarHeight, kWidth, 40), root);
    recipientsRow->setBackgroundColor(Qt::white);
    recipientsLabel_ = textLabel(QRectF(10, 0, kWidth - 20, 40), 15, recipientsRow);

    // The sheet starts 8 points below the 40-point recipients row (44 + 52 = 96). It is 250 high,
    // which holds the 234-point body label with an 8-point inset above and below.
    auto* sheet = new uikit::View(QRectF(10, kBarHeight + 52, kWidth - 20, 250), root);
    sheet->setBackgroundColor(Qt::white);
    sheet->setCornerRadius(8);
    bodyLabel_ = textLabel(QRectF(10, 8, kWidth - 40, kBodyHeight), 16, sheet);

    // The sheet ends at 44 + 52 + 250 = 346, so the note at 44 + 310 = 354 sits 8 points below it.
    auto* note = textLabel(QRectF(10, kBarHeight + 310, kWidth - 20, 40), 12, root);
    note->setTextColor(QColor(90, 90, 90));
    note->setTextAlignment(uikit::TextAlignment::Center);
    note->setText(tr("Send adds the message to sms-outbox.txt in the documents folder."));

    setView(root);
    refreshTexts();
}

void MessageComposeViewController::refreshTexts() {
    // Both labels are made together in loadView, so checking one of them covers the other.
    if (recipientsLabel_ == nullptr) {
        return;
    }
    recipientsLabel_->setText(
        tr("To: %1").arg(recipients_.isEmpty() ? tr("(no recipient)") : recipients_.join(", ")));
    // The text starts at the top of the sheet, however short it is.
    bodyLabel_->setText(body_);
    // The body is measured at the label's 280-point width (320 − 40) and its height is capped at
    // kBodyHeight. A body that would need 300 points is cut to 234, which keeps it inside the
    // sheet.
    QSizeF fitting = bodyLabel_->sizeThatFits(QSizeF(kWidth - 40, kBodyHeight));
    bodyLabel_->setFrame(QRectF(10, 8, kWidth - 40, std::min(fitting.height(), kBodyHeight)));
}

void MessageComposeViewController::finish(MessageComposeResult result) {
    // A second tap, or Cancel pressed after Send, arrives with finished_ already set and is
    // ignored, so the delegate hears only one result.
    if (finished_) {
        return;
    }
    finished_ = true;
    if (delegate_ != nullptr) {
        delegate_->messageComposeViewControllerDidFinish(this, result);
    }
}

}  // namespace messageui
