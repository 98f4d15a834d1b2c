/*
 * Carries out the roster's notices on the hub by forwarding them to its loading panel, alerts,
 * banner, tab bar, conversation list and navigator. Each step checks that the screen it touches
 * exists before using it. Follow-ups for the friends tab go through the std::function members of
 * screens, invoked via call(), so a member that is not set is skipped. The invitation alert keeps
 * its number in addNumber_ between showInviteAlert and the button callback, which passes the
 * number on to screens.sendSMSInviteFriends.
 */
#include "Classes/App/HubRosterHost.h"

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"

namespace {

// Index of the conversations tab; friendRequestArrived compares against it, and enterTheChatView
// selects it.
constexpr int kConversationTab = 0;

using foundation::localized;

// Args is deduced only from the std::function, because std::decay_t<Args> is a non-deduced
// context; the arguments must then match its decayed parameter types. The target is called only
// when one is set.
template <class... Args>
void call(const std::function<void(Args...)>& screen, const std::decay_t<Args>&... args) {
    if (screen)
        screen(args...);
}

}  // namespace

// The banner is left out while the conversation list, which shows the request, is on screen.
void HubRosterHost::friendRequestArrived(const QString& jid) {
    // systemSetting plays the configured sound and vibration and counts the message unless
    // msgFormJid_ is a joined local room, so the sender must be recorded first.
    hub_.setMsgFormJid(jid);
    hub_.systemSetting();
    const uikit::TabBarController* tabs = hub_.tabBarController();
    if (tabs == nullptr || tabs->selectedIndex() != kConversationTab)
        hub_.showBanner(localized("NewFriendRquest"));
}

void HubRosterHost::ownProfileArrived(const QString& nickname) {
    if (DialogueViewController* list = hub_.dialogueList())
        list->setOwnName(nickname.isEmpty() ? hub_.session().selfPhoneNumber() : nickname);
    hub_.session().setUserNickName(nickname);
    // The profile editor opens only when the session has no profile yet and the flag is unset;
    // both are set afterwards, so a later notice does not open it again.
    if (!hub_.session().haveUserInfo() && !hub_.haveNickNmae_) {
        hub_.session().setHaveUserInfo(true);
        hub_.jumpToUserInfoView();
        hub_.haveNickNmae_ = true;
    }
}

void HubRosterHost::profileMissing() {
    // Setting the flag keeps a later ownProfileArrived from opening the profile editor.
    hub_.haveNickNmae_ = true;
}

void HubRosterHost::showHUD(const QString& label) {
    // The label is set only on a non-null panel returned by ensure.
    if (ProgressHUD* hud = hub_.loadingPanel().ensure(label))
        hud->setLabelText(label);
}

bool HubRosterHost::hudShown() const {
    return hub_.loadingPanel().hud() != nullptr;
}

void HubRosterHost::changeHUD(const HudChange& change) {
    ProgressHUD* hud = hub_.loadingPanel().hud();
    // With no panel up, the change is dropped and is not applied later.
    if (hud == nullptr)
        return;
    hud->setLabelText(change.label);
    if (!change.detail.isEmpty())
        hud->setDetailsLabelText(change.detail);
    // The checkmark replaces the panel's default view with a custom image view.
    if (change.checkmark) {
        hud->setCustomView(new uikit::ImageView(uikit::Image::named("37x-Checkmark.png")));
        hud->setMode(ProgressHUD::CustomView);
    }
    // A positive hideAfter lets the panel fade by itself after that time; zero or less hides it at
    // once through the loading panel.
    if (change.hideAfter > 0)
        hud->disappearedAfterTime(change.hideAfter, true);
    else
        hub_.loadingPanel().hide();
}

void HubRosterHost::hideHUD() {
    hub_.loadingPanel().hide();
}

void HubRosterHost::showAlert(const QString& title, const QString& message) {
    hub_.showAlert(title, message);
}

void HubRosterHost::showInviteAlert(const QString& number) {
    // The number is stored before the window check, so it is kept even when no alert can be shown.
    addNumber_ = number;
    if (hub_.window() == nullptr)
        return;
    auto* alert = new uikit::AlertView(localized("AlertTitle"), localized("AlertMsg_InviteFriends"),
                                       this, localized("Cancel"), {localized("Done")});
    // The tag tells this alert apart from other alerts that use this object as their delegate.
    alert->setTag(InviteAlertTag);
    alert->show(hub_.window());
}

void HubRosterHost::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    // Only index 1, the Done button given as the other button, sends the invitation; the cancel
    // button does nothing.
    if (alert->tag() == InviteAlertTag && index == 1)
        call(screens.sendSMSInviteFriends, addNumber_);
}

void HubRosterHost::conversationChanged(const std::shared_ptr<const ContactsTable>& contact) {
    if (DialogueViewController* list = hub_.dialogueList())
        list->updateTableWithMessage(contact);
}

void HubRosterHost::conversationRemoved(const std::shared_ptr<const ContactsTable>& contact) {
    if (DialogueViewController* list = hub_.dialogueList())
        list->removeRecentContact(contact);
}

// The chat is on the selected tab's navigation stack: back to that tab's first screen.
void HubRosterHost::closeChat(const QString&) {
    uikit::TabBarController* tabs = hub_.tabBarController();
    if (tabs == nullptr)
        return;
    // Only a navigation controller is popped; any other selected screen is left as it is.
    if (auto* navigation =
            qobject_cast<uikit::NavigationController*>(tabs->selectedViewController()))
        navigation->popToRootViewControllerAnimated(true);
}

void HubRosterHost::updateFriendshipStatus(const QString& phoneNumber) {
    call(screens.updateFriendshipStatus, phoneNumber);
}

void HubRosterHost::updateUserRegistStatus(const QVariantMap& answer) {
    call(screens.updateUserRegistStatus, answer);
}

void HubRosterHost::enterTheChatView(const QString& phoneNumber) {
    // The conversations tab is selected before the navigator opens the chat.
    if (uikit::TabBarController* tabs = hub_.tabBarController())
        tabs->setSelectedIndex(kConversationTab);
    hub_.navigator().openChatWithNumber(phoneNumber);
}

void HubRosterHost::showFriendInfo(const QString& jid) {
    // Opened with no parent screen and as a stranger's profile.
    hub_.navigator().showFriendInfo(nullptr, jid, FriendsInfoViewController::Stranger);
}
