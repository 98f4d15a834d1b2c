/*
 * Builds the add-by-number screen: a centred number field over a stretched background image, and a
 * search button. Both the field's Return and the button lead to addFriend. addFriend asks
 * refusalFor for an alert text key and shows that alert; with no key it hands the number to
 * openNumber. openNumber records the number as typed in full, then opens a known contact's profile
 * through the navigator or asks the session whether the number is registered. refusalFor and
 * openNumber are static and touch only the services they are given.
 */
#include "Classes/Friends/AddFriendViewController.h"

#include <QLineEdit>

#include <optional>

#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ContactsWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TextField.h"

using foundation::localized;

AddFriendViewController::AddFriendViewController(AddFriendServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    setTitle(localized("AddFriends"));
    // The back button item carries the localized title shown on screens pushed above this one.
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain, {}, this));
}

void AddFriendViewController::loadView() {
    auto* root = new uikit::ImageView(uikit::Image::named(QStringLiteral("bg.png")));
    root->setFrame(QRectF(0, 0, 320, 416));
    root->setUserInteractionEnabled(true);
    setView(root);

    // The background image and the text field share one frame, so the field draws over its image.
    const QRectF field(35, 54, 250, 38);
    auto* fieldBackground = new uikit::ImageView(
        uikit::Image::named(QStringLiteral("activate_edit.png")).stretchableImage(8, 12), root);
    fieldBackground->setFrame(field);
    inputField_ = new uikit::TextField(field, root);
    inputField_->setObjectName(QStringLiteral("addFriendNumber"));
    inputField_->setFont(uikit::Font::systemFont(16));
    inputField_->setPlaceholder(localized("AddFriendsPlaceholder"));
    inputField_->setTextAlignment(Qt::AlignCenter);
    // The number pad: digits only, no correction or capitals.
    inputField_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText |
                                                 Qt::ImhNoAutoUppercase);
    inputField_->lineEdit()->setClearButtonEnabled(true);
    // Return hides the keyboard first, then runs the same search as the button.
    inputField_->setOnReturn([this] {
        inputField_->resignFirstResponder();
        addFriend();
        return false;
    });

    searchButton_ = new uikit::Button(QRectF(35, 115, 250, 40), root);
    searchButton_->setObjectName(QStringLiteral("addFriendSearch"));
    searchButton_->setTitle(localized("Search"));
    searchButton_->setBackgroundImage(
        uikit::Image::named(QStringLiteral("conform_btn_normal.png")).stretchableImage(12, 0));
    searchButton_->setBackgroundImage(
        uikit::Image::named(QStringLiteral("conform_btn_press.png")).stretchableImage(12, 0),
        uikit::ControlStateHighlighted);
    searchButton_->addAction(uikit::ControlEventTouchUpInside,
                             [this](uikit::Control*) { addFriend(); });
}

void AddFriendViewController::viewDidAppear(bool) {
    // The keyboard comes up as the screen appears. The check covers a field not yet built.
    if (inputField_)
        inputField_->becomeFirstResponder();
}

void AddFriendViewController::addFriend() {
    // Nothing happens before the view is built, or while a refusal alert still shows. A second
    // Return or tap therefore cannot stack a second alert.
    if (!inputField_ || alert() != nullptr)
        return;
    const QString number = inputField_->text();
    // A non-null key means the number is refused. refuse turns the key into the alert's text.
    if (const char* refusal = refusalFor(services_, number)) {
        refuse(refusal);
        return;
    }
    // The keyboard is dismissed only for an accepted number; a refused one leaves it up behind the
    // alert.
    inputField_->resignFirstResponder();
    openNumber(services_, number);
}

const char* AddFriendViewController::refusalFor(const AddFriendServices& services,
                                                const QString& number) {
    // The format check runs first, so a malformed number never reaches the own-number comparison.
    if (!HandPhoneNumber::checkPhoneNumber(number))
        return "AlertMsg_ErrorPhoneNumber";
    if (number == services.session.selfPhoneNumber())
        return "AlertMsg_DialogueWithSelf";
    return nullptr;
}

void AddFriendViewController::openNumber(AddFriendServices& services, const QString& number) {
    // Recorded before the lookup, so known and unknown numbers alike count as typed in full.
    services.inputFullPhoneNumberUser.insert(number);

    const coredata::ConstObjectPtr contact = services.store.contactRowWithNumber(number);
    // No contact row for the number: the registered-number query goes out tagged AddFriendScreens,
    // and this screen stays as it is.
    if (!contact) {
        services.session.queryUserIsRegist(number, RosterWriter::AddFriendScreens);
        return;
    }
    // The user typed the number: the row shows it in full from now on, also after a restart.
    services.writer.showFullNumber(contact);
    const ContactRecord record = ContactRecord::of(*contact);
    // Black-listing wins over friendship: a record marked as both opens as BlackListed.
    const int friendShip = record.inBlackList ? Navigator::BlackListed
                           : record.isFriend  ? Navigator::Friend
                                              : Navigator::Stranger;
    // No navigation controller is passed here, whereas the black list passes its own.
    services.navigator.showFriendInfo(nullptr, record.jid, friendShip);
}

void AddFriendViewController::refuse(const char* messageKey) {
    // An alert with the refusal text and one Done button. It is held in a QPointer, so alert()
    // sees null once it is deleted.
    alert_ = new uikit::AlertView(localized("AlertTitle"), localized(messageKey), nullptr,
                                  localized("Done"));
    alert_->show();
}

uikit::TextField* AddFriendViewController::inputField() const {
    return inputField_;
}

uikit::Button* AddFriendViewController::searchButton() const {
    return searchButton_;
}

uikit::AlertView* AddFriendViewController::alert() const {
    // Non-null only while the alert shows, so a dismissed alert that still exists no longer blocks
    // addFriend.
    return alert_ != nullptr && alert_->isShowing() ? alert_.data() : nullptr;
}
