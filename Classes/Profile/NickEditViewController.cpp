/*
 * An editor with a single field that accepts either a nickname or an e-mail address. viewDidLoad
 * builds the background, the field with a TypingLimit on its line edit, and the done button. The
 * button's touch-down and the return key both run modfyDone, which checks the text against the
 * current mode, hands accepted text to the delegate with the field's tag, and pops.
 * setIsChangeEmail may run before the view loads, in which case viewDidLoad reads the flag, or
 * after, in which case it updates the existing limit.
 */
#include "Classes/Profile/NickEditViewController.h"

#include "Classes/Profile/NickOrEmailViewControllerDelegate.h"
#include "Classes/Profile/TypingLimit.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TextField.h"

#include <QLineEdit>
#include <QRegularExpression>

NickEditViewController::NickEditViewController(QObject* parent) : uikit::ViewController(parent) {}

NickEditViewController::~NickEditViewController() = default;

uikit::TextField* NickEditViewController::inPutInfo() {
    // Calling view() forces viewDidLoad, so the field exists before it is returned.
    view();
    return inPutInfo_;
}

void NickEditViewController::viewDidLoad() {
    auto* background = new uikit::ImageView(uikit::Image::named("bg.png"), view());
    background->setFrame(view()->bounds());

    const QRectF field(35, 50, 240, 38);
    auto* fieldBackground = new uikit::ImageView(
        uikit::Image::named("activate_edit.png").stretchableImage(8, 12), view());
    fieldBackground->setFrame(field);
    inPutInfo_ = new uikit::TextField(field, view());
    inPutInfo_->setObjectName(QStringLiteral("inPutInfo"));
    inPutInfo_->setFont(uikit::Font::systemFont(18));
    inPutInfo_->setTextAlignment(Qt::AlignCenter);
    inPutInfo_->lineEdit()->setClearButtonEnabled(true);
    inPutInfo_->setOnReturn([this] {
        modfyDone();
        return false;
    });
    // The limit is 0 in e-mail mode, the same value setIsChangeEmail passes when the mode changes
    // after loading.
    limit_ = new TypingLimit(inPutInfo_->lineEdit(), isChangeEmail_ ? 0 : NickNameMaxLength);

    doneButton_ = new uikit::Button(QRectF(35, 120, 240, 40), view());
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setTitle(QStringLiteral("确定"));
    doneButton_->setBackgroundImage(
        uikit::Image::named("activate_btn.png").stretchableImage(12, 0));
    doneButton_->addTarget(this, uikit::ControlEventTouchDown,
                           [this](uikit::Control*) { modfyDone(); });
}

void NickEditViewController::setIsChangeEmail(bool email) {
    isChangeEmail_ = email;
    // Before the view loads there is no limit yet; viewDidLoad will build it from the stored flag.
    if (limit_ != nullptr) {
        limit_->setLimit(email ? 0 : NickNameMaxLength);
    }
}

void NickEditViewController::viewDidAppear(bool) {
    // Gives the field focus as soon as the editor is on screen, so typing can start at once.
    inPutInfo_->becomeFirstResponder();
}

bool NickEditViewController::isEmailAddress(const QString& text) {
    // The dot before the last part is a dot, not any character: "name@hostcom" is no address.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^\w+((\-\w+)|(\.\w+))*@[A-Za-z0-9]+((\.|\-)[A-Za-z0-9]+)*\.[A-Za-z0-9]+$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

void NickEditViewController::modfyDone() {
    const QString text = inPutInfo_->text();
    if (text.isEmpty()) {
        pop();
        return;
    }
    if (isChangeEmail_) {
        if (!isEmailAddress(text)) {
            refuse(QStringLiteral("请输入正确的邮箱地址"));
            return;
        }
    } else if (text.size() > NickNameMaxLength) {
        refuse(QStringLiteral("昵称不要超过十个字符"));
        return;
    }
    if (delegate_ != nullptr) {
        // The tag set by the caller on the field tells the delegate which value this text
        // replaces.
        delegate_->SaveData(text, inPutInfo_->tag());
    }
    pop();
}

void NickEditViewController::refuse(const QString& message) {
    // alert_ is a QPointer, so it reads null once the alert object has been destroyed.
    if (alert_ != nullptr && alert_->isShowing()) {
        return;  // the button's touch-down and the return key may both arrive
    }
    alert_ = new uikit::AlertView(QStringLiteral("提示"), message, nullptr, QStringLiteral("确定"));
    alert_->show();
}

void NickEditViewController::pop() {
    if (navigationController() != nullptr) {
        navigationController()->popViewControllerAnimated(true);
    }
}
