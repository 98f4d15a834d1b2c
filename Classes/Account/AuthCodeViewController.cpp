/*
 * The second step of sign-up: a screen that takes the SMS code for a number and passes it, with
 * that number, to its delegate. loadView builds the view, and viewDidAppear puts the keyboard on
 * the code field. A hidden full-size button, shown once editing starts, takes the keyboard away on
 * a touch elsewhere. The bind control on the navigation bar checks the code's length before
 * handing it on, and the back item pops the screen and drops the delegate so nothing more reaches
 * it.
 */
#include "Classes/Account/AuthCodeViewController.h"

#include "Classes/Account/AccountScreenParts.h"
#include "Classes/Account/AuthCodeDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextField.h"

namespace {

using account::localized;

// A gray, two-line, word-wrapped 13 pt note on a clear background, used for the hints both above
// and below the field.
uikit::Label* addNote(uikit::View* root, const QRectF& frame, const QString& text) {
    auto* label = new uikit::Label(frame, root);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(uikit::Font::systemFont(13));
    label->setTextColor(QColor(90, 90, 90));
    label->setNumberOfLines(2);
    label->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    label->setText(text);
    return label;
}

}  // namespace

AuthCodeViewController::AuthCodeViewController(QObject* parent) : uikit::ViewController(parent) {}

AuthCodeViewController::~AuthCodeViewController() = default;

void AuthCodeViewController::loadView() {
    uikit::View* root = account::newBackdropView(QRectF(0, 0, 320, 436));
    // Added first, before the field and the notes, so it sits beneath them.
    dismissControl_ = account::addKeyboardDismissControl(
        root, KeyboardDismissTag, uikit::ControlEventTouchDown, this, [this] { removeKeyboard(); });
    setView(root);

    setTitle(localized("AuthCode"));
    navigationItem()->setLeftBarButtonItem(
        new uikit::BarButtonItem(localized("ModifyAccount"), uikit::BarButtonItem::Style::Bordered,
                                 [this] { backForword(); }));

    addNote(root, QRectF(20, 14, 280, 40), localized("AuthCodeAlert"));
    auto* fieldBackground = new uikit::ImageView(QRectF(20, 62, 280, 40), root);
    fieldBackground->setImage(
        uikit::Image::named(QStringLiteral("activate_edit.png")).stretchableImage(10, 10));
    authCodeText_ = new uikit::TextField(QRectF(28, 66, 264, 32), root);
    authCodeText_->setObjectName(QStringLiteral("authCodeText"));
    authCodeText_->setTag(AuthCodeFieldTag);
    authCodeText_->setPlaceholder(localized("AuthCodePlaceholder"));
    authCodeText_->setTextAlignment(Qt::AlignCenter);
    authCodeText_->setFont(uikit::Font::systemFont(18));
    account::acceptDigitsOnly(authCodeText_);
    account::showWhileEditing(authCodeText_, dismissControl_);
    addNote(root, QRectF(20, 110, 280, 40), localized("FireWallAlert"));

    // Made without a parent; it is placed on the navigation bar through the bar item built from it
    // below.
    bindButton_ = new uikit::Button(QRectF(0, 0, 60, 30));
    bindButton_->setObjectName(QStringLiteral("bindButton"));
    bindButton_->setBackgroundImage(
        uikit::Image::named(QStringLiteral("activate_btn_n.png.png")).stretchableImage(8, 0),
        uikit::ControlStateNormal);
    bindButton_->setBackgroundImage(
        uikit::Image::named(QStringLiteral("activate_btn_p.png.png")).stretchableImage(8, 0),
        uikit::ControlStateHighlighted);
    bindButton_->setTitle(localized("BindAuth"));
    bindButton_->setTitleColor(Qt::white);
    bindButton_->titleLabel()->setFont(uikit::Font::systemFont(14));
    bindButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { bindingThePhone(); });
    auto* bind = new uikit::BarButtonItem(bindButton_);
    // The button's own tap and the item's action both lead to bindingThePhone.
    bind->setAction([this] { bindingThePhone(); });
    navigationItem()->setRightBarButtonItem(bind);
}

void AuthCodeViewController::viewDidLoad() {
    // Records in the user defaults that this screen is the current one.
    foundation::UserDefaults::standardUserDefaults().setObject(QStringLiteral("CurrentView"),
                                                               QStringLiteral("GetAuthCodeView"));
}

void AuthCodeViewController::viewDidAppear(bool) {
    authCodeText_->becomeFirstResponder();
    isShowAuthCodeView_ = true;
}

void AuthCodeViewController::removeKeyboard() {
    authCodeText_->resignFirstResponder();
    // Hiding the control again lets touches reach the controls beneath it.
    dismissControl_->setHidden(true);
}

void AuthCodeViewController::bindingThePhone() {
    removeKeyboard();
    QString code = authCodeText_->text();
    // Codes of three characters or fewer are refused: "123" shows the error alert, while "1234"
    // goes on.
    if (code.length() <= 3) {
        auto* alert = new uikit::AlertView(localized("AlertTitle"), localized("AlertMsg_AuthError"),
                                           nullptr, localized("Done"));
        alert->show();
        return;
    }
    // A number saved under "SelfPhoneNumber" takes precedence, and the number given through
    // setPhoneNO is used only when none is saved.
    QString phone = foundation::UserDefaults::standardUserDefaults().stringForKey(
        QStringLiteral("SelfPhoneNumber"));
    if (phone.isEmpty()) {
        phone = phoneNO_;
    }
    if (delegate_ != nullptr) {
        delegate_->bindingTheNumber(phone, code);
    }
}

void AuthCodeViewController::backForword() {
    if (uikit::NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
    // Cleared after the pop, so a later tap on bind no longer reaches the delegate.
    delegate_ = nullptr;
    isShowAuthCodeView_ = false;
}
