/*
 * Runs the call tab, where dial pad presses build the typed number. The call key turns that number
 * into a voice call address, and the add key turns it into a profile lookup. inCallingNumbers_
 * holds what is typed and shown. tmpCallingNumbers_ keeps the last called or edited number, so
 * that pressing call with nothing typed can bring it back. A refused number raises one alert at a
 * time, held by a guarded pointer that clears when the alert goes away.
 */
#include "Classes/Calls/MirCallViewController.h"

#include "Classes/Calls/DialPadView.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"

using foundation::localized;

MirCallViewController::MirCallViewController(AddFriendServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    tabBarItem()->setTitle(localized("MirCallTabBarTitle"));
    tabBarItem()->setImage(uikit::Image::named("menu_mircall.png").qImage());
}

void MirCallViewController::loadView() {
    // The root is 320 x 411: the 85-point number strip on top and the 325-point pad below it,
    // starting at y 85.
    auto* root = new uikit::View(QRectF(0, 0, 320, 411));
    root->setObjectName(QStringLiteral("dialPadScreen"));
    root->setBackgroundColor(QColor(0x33, 0x33, 0x33));
    auto* strip =
        new uikit::ImageView(uikit::Image::named("num_bg.png").stretchableImage(5, 5), root);
    strip->setFrame(QRectF(0, 0, 320, 85));
    auto* logo = new uikit::ImageView(uikit::Image::named("num_logo@2x.png"), root);
    logo->setFrame(QRectF(120, 0, 80, 20));
    displayCallingNumber_ = new uikit::Label(QRectF(0, 20, 320, 60), root);
    displayCallingNumber_->setObjectName(QStringLiteral("dialNumberLabel"));
    // Dark on the light strip.
    displayCallingNumber_->setTextColor(QColor(0x22, 0x22, 0x22));
    displayCallingNumber_->setFont(uikit::Font::systemFont(30));
    displayCallingNumber_->setTextAlignment(uikit::TextAlignment::Center);
    displayCallingNumber_->setBackgroundColor(Qt::transparent);
    pad_ = new DialPadView(QRectF(0, 85, 320, 325), root);
    pad_->setDelegate(this);
    setView(root);
}

void MirCallViewController::viewWillAppear(bool) {
    if (navigationController() != nullptr)
        navigationController()->setNavigationBarHidden(true, false);
}

void MirCallViewController::dialPadViewNumbersDidPressed(int tag) {
    if (tag >= 1 && tag <= 9) {
        inCallingNumbers_ += QString::number(tag);
    } else if (tag == DialPadView::Star) {
        inCallingNumbers_ += QLatin1Char('*');
    } else if (tag == DialPadView::Zero) {
        inCallingNumbers_ += QLatin1Char('0');
    } else if (tag == DialPadView::Hash) {
        inCallingNumbers_ += QLatin1Char('#');
    } else if (tag == DialPadView::AddKey) {
        addFriendByPhoneNumber(inCallingNumbers_);
    } else if (tag == DialPadView::CallKey) {
        // For example, typing 1, 3, 8 and then Call dials "138@<server>/mv", empties the display
        // and keeps "138". A second Call with nothing typed puts "138" back without dialling.
        if (!inCallingNumbers_.isEmpty()) {
            tmpCallingNumbers_ = inCallingNumbers_;
            services_.navigator.call(inCallingNumbers_ + "@" + services_.session.serverName() +
                                     "/mv");
            inCallingNumbers_.clear();
        } else if (!tmpCallingNumbers_.isEmpty()) {
            inCallingNumbers_ = tmpCallingNumbers_;
        }
    } else if (tag == DialPadView::DeleteKey) {
        // Deleting also updates the remembered number, so a later empty Call restores the edited
        // number. Deleting the last character empties both, and Call then does nothing.
        if (!inCallingNumbers_.isEmpty()) {
            inCallingNumbers_.chop(1);
            tmpCallingNumbers_ = inCallingNumbers_;
        }
    }
    // The label is refreshed after every key, including the add key, which leaves the number
    // unchanged.
    if (displayCallingNumber_ != nullptr)
        displayCallingNumber_->setText(inCallingNumbers_);
}

void MirCallViewController::addFriendByPhoneNumber(const QString& number) {
    // An empty number, or an alert already showing, makes this do nothing, so repeated presses
    // raise at most one alert.
    if (number.isEmpty() || alert_)
        return;
    // refusalFor gives a localization key when the number may not be opened, and null otherwise.
    if (const char* refusal = AddFriendViewController::refusalFor(services_, number)) {
        alert_ = new uikit::AlertView(localized("AlertTitle"), localized(refusal), nullptr,
                                      localized("Done"));
        alert_->show();
        return;
    }
    // The profile is pushed on this tab with the navigation bar shown and the tab bar hidden;
    // coming back hides the bar again.
    if (navigationController() != nullptr)
        navigationController()->setNavigationBarHidden(false, false);
    AddFriendViewController::openNumber(services_, number);
}
