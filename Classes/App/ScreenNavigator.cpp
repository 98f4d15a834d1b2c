/*
 * Routes each screen request to one of the subsystem factories and picks the navigation controller
 * it goes on: the one passed in, the conversation list's, the selected tab's, or a tab it selects
 * first. makeFactories has to run before makeTabRoot, makeDialogueList or showIncomingCall, which
 * use the factories without checking them; most open methods instead return null when their
 * factory or navigation controller is missing. The conversation list, the city room and the
 * incoming-call screen are held through QPointer, so a destroyed screen reads as null. The friends
 * tab hooks callbacks into the hub's roster screens, so roster answers reach it while it lives.
 */
#include "Classes/App/ScreenNavigator.h"

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Calls/CallScreenFactory.h"
#include "Classes/Calls/CallHistoryViewController.h"
#include "Classes/Calls/MirCallViewController.h"
#include "Classes/Chat/ChatScreenFactory.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Friends/FriendScreenFactory.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/Friends/SmsInvitation.h"
#include "Classes/People/OnlineUserViewController.h"
#include "Classes/People/PeopleScreenFactory.h"
#include "Classes/People/PhotoWellViewController.h"
#include "Classes/Profile/ProfileScreenFactory.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Rooms/RoomScreenFactory.h"
#include "Classes/Settings/EmbeddedAppViewController.h"
#include "Classes/Settings/SettingsScreenFactory.h"
#include "Classes/Calls/InCallViewController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"

ScreenNavigator::ScreenNavigator(MirevalAppDelegate& hub) : hub_(hub) {}

ScreenNavigator::~ScreenNavigator() = default;

// Every factory shares this object's own writers and *this, and reads the session's client,
// folders and writers at this moment. A second call replaces all seven factories.
void ScreenNavigator::makeFactories(CallHistoryWriter& callHistory) {
    Session& session = hub_.session();
    IXmppClient& client = session.client();
    DBManager& db = DBManager::sharedDBManager();
    // The chat and room factories get the same conversationListWriter_ and each get their own
    // ChatServices, built from the session as it is now.
    chatScreens_ = std::make_unique<ChatScreenFactory>(chatServices(), friendRequestWriter_,
                                                       conversationListWriter_);
    profileScreens_ = std::make_unique<ProfileScreenFactory>(
        ProfileScreenFactory::Parts{client, db, session.rosterWriter(), friendRequestWriter_,
                                    ownProfileWriter_, session.folders(), session, *this});
    peopleScreens_ = std::make_unique<PeopleScreenFactory>(client, db, session, *this);
    friendScreens_ =
        std::make_unique<FriendScreenFactory>(client, db, session.rosterWriter(), contactsWriter_,
                                              hub_.inputFullPhoneNumberUser(), session, *this);
    settingsScreens_ = std::make_unique<SettingsScreenFactory>(session, session, *this);
    callScreens_ = std::make_unique<CallScreenFactory>(client, db, callHistory, session.callState(),
                                                       session, *this, *this);
    roomScreens_ = std::make_unique<RoomScreenFactory>(
        chatServices(), session.roomWriter(), session.bridges().rooms(),
        RoomServices{client, db, session.folders(), roomRowsWriter_, conversationListWriter_,
                     session, *this, *this});
}

DialogueViewController* ScreenNavigator::dialogueList() const {
    return dialogueList_;
}

void ScreenNavigator::cityRoomOnScreen(CityChatRoomViewController* room) {
    cityRoom_ = room;
}

CityChatRoomViewController* ScreenNavigator::cityChatRoom() const {
    return cityRoom_;
}

// Built again on each call, so a changed environment variable or a new current IP is picked up the
// next time the stock page opens.
StockPageSource ScreenNavigator::stockPageSource() const {
    // The key is configuration the service shares; without it both use the built-in one.
    QString key = qEnvironmentVariable("MIREVAL_STOCK_PAGE_KEY");
    if (key.isEmpty())
        key = QString::fromLatin1(WebViewController::DefaultStockPageKey);
    return {hub_.session().currentIP(), key, ServiceCertificate().filePath()};
}

// Kept in dialogueList_ so that the list updates below and listNavigation can reach it. The own
// name falls back to the own phone number: with an empty nickname, the list shows the number.
DialogueViewController* ScreenNavigator::makeDialogueList() {
    dialogueList_ = chatScreens_->makeDialogueList(hub_.window());
    dialogueList_->setOwnName(hub_.session().userNickName().isEmpty()
                                  ? hub_.session().selfPhoneNumber()
                                  : hub_.session().userNickName());
    return dialogueList_;
}

// A registered number typed in the list's search: its chat opens.
void ScreenNavigator::openChatWithNumber(const QString& number) {
    // Does nothing while there is no conversation list.
    if (uikit::NavigationController* navigation = listNavigation())
        chatScreens_->openChatWithNumber(navigation, number);
}

// The system account's conversation with its friend requests, over the conversation list.
void ScreenNavigator::openSystemDialogue(uikit::NavigationController* navigation,
                                         const coredata::ConstObjectPtr& contact) {
    // Does nothing before makeFactories or without a navigation controller.
    if (navigation && chatScreens_)
        chatScreens_->openSystemDialogue(navigation, contact);
}

// Always uses the conversation list's navigation controller, so the result is null while the list
// is gone.
SingleChatViewController* ScreenNavigator::openSingleChat(const QString& jid,
                                                          const QString& title) {
    return openChat(listNavigation(), jid, title);
}

SingleChatViewController* ScreenNavigator::openChat(uikit::NavigationController* navigation,
                                                    const QString& jid, const QString& title) {
    // Null when either the navigation controller or the chat factory is missing.
    return navigation && chatScreens_ ? chatScreens_->openChat(navigation, jid, title) : nullptr;
}

uikit::NavigationController* ScreenNavigator::listNavigation() const {
    return dialogueList_ ? dialogueList_->navigationController() : nullptr;
}

MUCRoomViewController* ScreenNavigator::openRoom(uikit::NavigationController* navigation,
                                                 const QString& roomJid, const QString& title) {
    // A null navigation controller falls back to the conversation list's, not the selected tab's
    // as the profile and settings screens do.
    navigation = navigation ? navigation : listNavigation();
    return navigation && roomScreens_ ? roomScreens_->openRoom(navigation, roomJid, title)
                                      : nullptr;
}

CityChatRoomViewController* ScreenNavigator::openCityRoom(uikit::NavigationController* navigation,
                                                          const CityRoom& room) {
    navigation = navigation ? navigation : listNavigation();
    return navigation && roomScreens_ ? roomScreens_->openCityRoom(navigation, room) : nullptr;
}

// Has no fallback: a null navigation controller gives null.
MUCRoomMemberViewController* ScreenNavigator::showRoomMembers(
    uikit::NavigationController* navigation, const QString& roomJid) {
    return navigation && roomScreens_ ? roomScreens_->showRoomMembers(navigation, roomJid)
                                      : nullptr;
}

InvitedFriendViewController* ScreenNavigator::createRoom() {
    // The room factory is handed the conversation list itself rather than a navigation controller.
    return dialogueList_ && roomScreens_ ? roomScreens_->createRoom(dialogueList_) : nullptr;
}

TopicChatRoomViewController* ScreenNavigator::openTopicRoomList() {
    // The fifth tab is selected even when the room factory is missing and null comes back.
    auto* navigation = selectTab(AppsTab);
    return navigation && roomScreens_ ? roomScreens_->openRoomList(navigation) : nullptr;
}

// Updates to the conversation list are dropped while the list does not exist; they are not queued.
void ScreenNavigator::conversationStarted(const coredata::ConstObjectPtr& contact) {
    if (dialogueList_)
        dialogueList_->addObjectToRecentContacts(contact);
}

void ScreenNavigator::roomCreated(const coredata::ConstObjectPtr& room) {
    if (dialogueList_)
        dialogueList_->updateTableWithMUCRoom(room);
}

void ScreenNavigator::topicRoomAdded(const coredata::ConstObjectPtr& room) {
    if (dialogueList_)
        dialogueList_->inSertTopicRoom(room);
}

void ScreenNavigator::roomLeft(const QString& roomJid) {
    if (!dialogueList_)
        return;
    // The rows are copied first, so removing one inside the loop does not change the sequence
    // being walked. Every row whose RoomJid matches is removed, not only the first.
    for (const auto& row : coredata::ConstObjectList(dialogueList_->rows())) {
        if (row->value("RoomJid").toString() == roomJid)
            dialogueList_->removeRecentContact(row);
    }
}

// Null without a tab bar, or when the selected tab's controller is not a navigation controller.
uikit::NavigationController* ScreenNavigator::selectedNavigation() const {
    return hub_.tabBarController() ? qobject_cast<uikit::NavigationController*>(
                                         hub_.tabBarController()->selectedViewController())
                                   : nullptr;
}

BlackListViewController* ScreenNavigator::showBlackList(uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    return navigation && friendScreens_ ? friendScreens_->showBlackList(navigation) : nullptr;
}

FriendsInfoViewController* ScreenNavigator::showFriendInfo(uikit::NavigationController* navigation,
                                                           const QString& jid, int friendShip) {
    navigation = navigation ? navigation : selectedNavigation();
    return navigation && profileScreens_
               ? profileScreens_->showFriendInfo(navigation, jid, friendShip)
               : nullptr;
}

void ScreenNavigator::showPictures(uikit::NavigationController* navigation,
                                   const coredata::ConstObjectPtr& message) {
    if (navigation && profileScreens_)
        profileScreens_->showPictures(navigation, message);
}

ChatServices ScreenNavigator::chatServices() {
    return ChatServices{hub_.session().client(),
                        *hub_.session().messageWriter(),
                        *hub_.session().messageSender(),
                        DBManager::sharedDBManager(),
                        hub_.session().folders(),
                        hub_.session().conversationOnScreen(),
                        hub_.session(),
                        *this,
                        *this};
}

void ScreenNavigator::editOwnProfile(uikit::NavigationController* navigation) {
    if (navigation && profileScreens_)
        profileScreens_->editOwnProfile(navigation);
}

void ScreenNavigator::pushOwnProfileEditor(uikit::NavigationController* navigation,
                                           bool showDetailInfoAlert) {
    if (profileScreens_)
        profileScreens_->pushOwnProfileEditor(navigation, showDetailInfoAlert);
}

// Each case returns a new screen; an index outside the five tabs gets an empty view controller.
// The call-history, dial-pad and apps cases dereference their factories without a check.
uikit::ViewController* ScreenNavigator::makeTabRoot(int index) {
    switch (index) {
        case ConversationTab:
            return makeDialogueList();
        case CallHistoryTab:
            return callScreens_->makeCallHistory();
        case FriendsTab:
            return makeFriendsTab();
        case DialPadTab:
            return new MirCallViewController(friendScreens_->addFriendServices());
        case AppsTab:
            return settingsScreens_->makeMoreTab();
        default:
            return new uikit::ViewController();
    }
}

// Both callbacks capture a QPointer, so once the tab is destroyed a roster answer is skipped
// instead of reaching a freed screen. Making another friends tab replaces both callbacks, so only
// the newest tab receives answers.
MyFriendsViewController* ScreenNavigator::makeFriendsTab() {
    auto* screen = new MyFriendsViewController(
        FriendsTabServices{hub_.session().client(), DBManager::sharedDBManager(),
                           AddressBookImport(DBManager::sharedDBManager()),
                           hub_.session().folders(), contactsWriter_, hub_.session(), *this});
    QPointer<MyFriendsViewController> tab = screen;
    // The answer's UserName and Result entries become the number and its registered flag.
    hub_.rosterScreens().updateUserRegistStatus = [tab](const QVariantMap& answer) {
        if (tab)
            tab->updateUserRegistStatus(answer.value(NoteKey::UserName).toString(),
                                        answer.value(NoteKey::Result).toBool());
    };
    hub_.rosterScreens().updateFriendshipStatus = [tab](const QString& number) {
        if (tab)
            tab->updateFriendshipStatus(number);
    };
    return screen;
}

// An empty number opens the invitation without a recipient rather than sending to an empty one.
void ScreenNavigator::inviteBySms(const QString& number) {
    if (number.isEmpty())
        hub_.smsInvitation().inviteWithoutRecipient();
    else
        hub_.smsInvitation().sendSMSInviteFriends(number);
}

// `open` picks which people screen the factory makes. The screen starts with the title for the
// current network status.
template <class Screen>
Screen* ScreenNavigator::openPeopleScreen(
    uikit::NavigationController* navigation,
    Screen* (PeopleScreenFactory::*open)(uikit::NavigationController*, const QString&)) {
    navigation = navigation ? navigation : selectedNavigation();
    if (!navigation || !peopleScreens_)
        return nullptr;
    Screen* screen = (peopleScreens_.get()->*open)(
        navigation, MirevalAppDelegate::networkTitle(hub_.session().currNetworkStatus()));
    // The screen is the connection's context object, so Qt drops the connection when the screen is
    // destroyed and the lambda never touches a freed screen.
    QObject::connect(&hub_, &MirevalAppDelegate::currNetworkStatusChanged, screen,
                     [screen](int status) {
                         screen->setNetworkStatusText(MirevalAppDelegate::networkTitle(status));
                     });
    return screen;
}

OnlineUserViewController* ScreenNavigator::openOnlineUsers(
    uikit::NavigationController* navigation) {
    return openPeopleScreen(navigation, &PeopleScreenFactory::openOnlineUsers);
}

PhotoWellViewController* ScreenNavigator::openPeopleWall(uikit::NavigationController* navigation) {
    return openPeopleScreen(navigation, &PeopleScreenFactory::openPeopleWall);
}

// The tab is selected before the lookup. value(index) gives null for an index outside the list,
// and qobject_cast gives null when the tab's root is not a navigation controller.
uikit::NavigationController* ScreenNavigator::selectTab(int index) {
    if (!hub_.tabBarController())
        return nullptr;
    hub_.tabBarController()->setSelectedIndex(index);
    return qobject_cast<uikit::NavigationController*>(
        hub_.tabBarController()->viewControllers().value(index));
}

// Always switches to the third tab, whatever tab is showing.
AddFriendViewController* ScreenNavigator::openAddFriend() {
    auto* navigation = selectTab(FriendsTab);
    return navigation && friendScreens_ ? friendScreens_->openAddFriend(navigation) : nullptr;
}

OnCallViewController* ScreenNavigator::call(const QString& peer) {
    return presentOutgoingCall(peer);
}

OnCallViewController* ScreenNavigator::presentOutgoingCall(const QString& jid) {
    return hub_.tabBarController() && callScreens_
               ? callScreens_->presentOutgoingCall(hub_.tabBarController(), jid)
               : nullptr;
}

// Room lists ignore `navigation` and go on the fifth tab; the people wall falls back to the
// selected tab; the stock page needs a navigation controller. Any other tag does nothing.
void ScreenNavigator::openApp(uikit::NavigationController* navigation, int tag) {
    if (tag == EmbeddedAppViewController::TopicRooms) {
        openTopicRoomList();
    } else if (tag == EmbeddedAppViewController::PeopleWall) {
        openPeopleWall(navigation);
    } else if (tag == EmbeddedAppViewController::StockPage && navigation) {
        settingsScreens_->openStockPage(navigation, stockPageSource());
    }
}

UserInfoViewController* ScreenNavigator::showOwnProfile(uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    return navigation && profileScreens_ ? profileScreens_->showOwnProfile(navigation) : nullptr;
}

SettingViewController* ScreenNavigator::showSettings(uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    return navigation && settingsScreens_ ? settingsScreens_->showSettings(navigation) : nullptr;
}

// The hub is passed as the owner; inCallView_ only watches the screen.
InCallViewController* ScreenNavigator::showIncomingCall(uikit::View* window, const QString& from) {
    inCallView_ = callScreens_->showIncomingCall(window, from, &hub_);
    return inCallView_;
}

InCallViewController* ScreenNavigator::inCallView() const {
    return inCallView_.data();
}

void ScreenNavigator::installReceiver(CallEventReceiver* receiver) {
    hub_.session().bridges().calls().setReceiver(receiver);
}

// Clears the receiver only when `receiver` is still the installed one, so a screen leaving after
// another has installed its own does not remove that one.
void ScreenNavigator::removeReceiver(CallEventReceiver* receiver) {
    if (hub_.session().bridges().calls().receiver() == receiver)
        hub_.session().bridges().calls().setReceiver(nullptr);
}

// The pointer is cleared before dismissal, so inCallView() already reads null while the screen
// goes away. A second call finds null and returns.
void ScreenNavigator::closeCallView() {
    InCallViewController* screen = inCallView_;
    inCallView_ = nullptr;
    if (screen == nullptr)
        return;
    // The screen gets an unanimated disappearance before dismissFromHost takes it off.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    uikit::ViewController::dismissFromHost(screen);
}

// Does nothing when there is no shared application.
void ScreenNavigator::openUrl(const QUrl& url) {
    if (uikit::Application::sharedApplication())
        uikit::Application::sharedApplication()->openURL(url);
}

void ScreenNavigator::openUpdatePage() {
    hub_.openUpdatePage();
}
