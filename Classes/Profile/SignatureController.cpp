/*
 * Builds the editor's view in viewDidLoad: a stretched border, the text view filled with the
 * stored signature, a TypingLimit tied to the counter label, and the counter itself. The Done item
 * and the return key both go to inputsComplete, which checks the length once more, then hands the
 * text to the delegate and pops. viewDidAppear gives the text view focus.
 */
#include "Classes/Profile/SignatureController.h"

#include "Classes/Profile/SignatureControllerDelegate.h"
#include "Classes/Profile/TypingLimit.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextView.h"

SignatureController::SignatureController(QObject* parent) : uikit::ViewController(parent) {}

SignatureController::~SignatureController() = default;

void SignatureController::viewDidLoad() {
    setTitle(QStringLiteral("个性签名"));
    view()->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    // The bar item and the return key share inputsComplete, so both paths apply the same length
    // check.
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(
        QStringLiteral("完成"), uikit::BarButtonItem::Style::Done, [this] { inputsComplete(); }));

    // Stretched with 10-point caps so the picture fills the 308 x 158 frame; the text view sits 6
    // points inside it on every side.
    auto* border = new uikit::ImageView(
        uikit::Image::named("Signature_text_Border.png").stretchableImage(10, 10), view());
    border->setFrame(QRectF(6, 6, 308, 158));
    signatureInput_input_ = new uikit::TextView(QRectF(12, 12, 296, 146), view());
    signatureInput_input_->setObjectName(QStringLiteral("signatureInput"));
    signatureInput_input_->setFont(uikit::Font::systemFont(16));
    // singture_ is read only here, so setSingture has to come before the view loads to be shown.
    signatureInput_input_->setText(singture_);
    signatureInput_input_->setOnReturn([this] {
        inputsComplete();
        return true;
    });
    // From 40 characters on, only a deletion goes in.
    new TypingLimit(signatureInput_input_, maxLength_, [this] { showCount(); });

    textMax_lable_ = new uikit::Label(QRectF(208, 168, 100, 24), view());
    textMax_lable_->setObjectName(QStringLiteral("textMaxLabel"));
    textMax_lable_->setFont(uikit::Font::systemFont(20));
    textMax_lable_->setTextAlignment(uikit::TextAlignment::Right);
    textMax_lable_->setBackgroundColor(Qt::transparent);
    textMax_lable_->setTextColor(Qt::darkGray);
    // Counts the prefilled signature at once: a 12-character signature shows 28.
    showCount();
}

void SignatureController::viewDidAppear(bool) {
    // Focus on appearing, so the user can type without tapping the field first.
    signatureInput_input_->becomeFirstResponder();
}

void SignatureController::showCount() {
    // Negative past the limit: how many characters are too many.
    textMax_lable_->setText(QString::number(maxLength_ - signatureInput_input_->text().size()));
}

void SignatureController::inputsComplete() {
    const QString text = signatureInput_input_->text();
    // A paste made below the limit passes TypingLimit and can go past 40, so the length is checked
    // again here.
    if (text.size() > maxLength_) {
        // alert_ is a QPointer and reads null once the alert is destroyed; while one is still
        // showing, a second tap adds no new alert.
        if (alert_ == nullptr || !alert_->isShowing()) {
            alert_ = new uikit::AlertView(QString(),
                                          QStringLiteral("您的个性签名过长，请控制在40字以内"),
                                          nullptr, QStringLiteral("确定"));
            alert_->show();
        }
        return;
    }
    // Without a delegate the text is dropped, but the editor still pops.
    if (delegate_ != nullptr) {
        delegate_->saveSignature(text);
    }
    // Outside a navigation controller the editor stays on screen after a save.
    if (navigationController() != nullptr) {
        navigationController()->popViewControllerAnimated(true);
    }
}
