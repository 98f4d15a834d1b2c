#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "Classes/Calls/CallHost.h"
#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Store/ContactsWriter.h"
#include "Classes/Store/ConversationListWriter.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestWriter.h"
#include "Classes/Store/OwnProfileWriter.h"
#include "Classes/Store/RoomRowsWriter.h"

class CallHistoryWriter;
class CallScreenFactory;
class ChatScreenFactory;
class DialogueViewController;
class FriendScreenFactory;
class InCallViewController;
class MirevalAppDelegate;
class MyFriendsViewController;
class PeopleScreenFactory;
class PhotoWellViewController;
class ProfileScreenFactory;
class RoomScreenFactory;
class SettingsScreenFactory;
struct ChatServices;
struct StockPageSource;
namespace uikit {
class View;
class ViewController;
}  // namespace uikit

// The screens' way around in the running program: each subsystem folder's factory makes the
// screens, and this picks where they go (the selected tab, the conversation list's, or the tab a
// screen belongs to). It also makes the tabs' root screens, tells the conversation list what
// the screens changed, and keeps the incoming-call screen (the call screens' CallHost). Main
// thread only.
class ScreenNavigator final : public Navigator, public ConversationListLink, public CallHost {
  public:
    // The five tabs: conversations, call history, friends and address book, calls, more.
    enum Tab {
        ConversationTab = 0,
        CallHistoryTab = 1,
        FriendsTab = 2,
        DialPadTab = 3,
        AppsTab = 4
    };

    explicit ScreenNavigator(MirevalAppDelegate& hub);
    ~ScreenNavigator();
    ScreenNavigator(const ScreenNavigator&) = delete;
    ScreenNavigator& operator=(const ScreenNavigator&) = delete;

    // Makes the screens' makers, once the session's writers and bridges are there.
    void makeFactories(CallHistoryWriter& callHistory);

    // The root screen of tab `index`, and the friends tab's (which the roster writer's
    // follow-ups reach).
    uikit::ViewController* makeTabRoot(int index);
    MyFriendsViewController* makeFriendsTab();
    // The conversation list (root of the first tab) while the tab bar is up, else null.
    DialogueViewController* dialogueList() const;

    SingleChatViewController* openChat(uikit::NavigationController* navigation, const QString& jid,
                                       const QString& title) override;
    void openSystemDialogue(uikit::NavigationController* navigation,
                            const coredata::ConstObjectPtr& contact) override;
    FriendsInfoViewController* showFriendInfo(uikit::NavigationController* navigation,
                                              const QString& jid, int friendShip) override;
    void showPictures(uikit::NavigationController* navigation,
                      const coredata::ConstObjectPtr& message) override;
    MUCRoomViewController* openRoom(uikit::NavigationController* navigation, const QString& roomJid,
                                    const QString& title) override;
    MUCRoomMemberViewController* showRoomMembers(uikit::NavigationController* navigation,
                                                 const QString& roomJid) override;
    InvitedFriendViewController* createRoom() override;
    // A city or topic room screen on `navigation` (the first tab's when null); null when it
    // cannot.
    CityChatRoomViewController* openCityRoom(uikit::NavigationController* navigation,
                                             const CityRoom& room) override;
    void cityRoomOnScreen(CityChatRoomViewController* room) override;
    // The city or topic room screen on screen, which every new login rejoins; null when none.
    CityChatRoomViewController* cityChatRoom() const;
    UserInfoViewController* showOwnProfile(uikit::NavigationController* navigation) override;
    void editOwnProfile(uikit::NavigationController* navigation) override;
    SettingViewController* showSettings(uikit::NavigationController* navigation) override;
    BlackListViewController* showBlackList(uikit::NavigationController* navigation) override;
    // Shows the third tab and pushes the add-by-number screen on it (the way in until the
    // friends tab's menu opens it); null while there is no tab bar.
    AddFriendViewController* openAddFriend() override;
    OnlineUserViewController* openOnlineUsers(uikit::NavigationController* navigation) override;
    void openApp(uikit::NavigationController* navigation, int tag) override;
    OnCallViewController* call(const QString& peer) override;
    void inviteBySms(const QString& number) override;
    void openUpdatePage() override;

    // What the screens tell the conversation list (see ConversationListLink).
    void conversationStarted(const coredata::ConstObjectPtr& contact) override;
    void roomCreated(const coredata::ConstObjectPtr& room) override;
    void topicRoomAdded(const coredata::ConstObjectPtr& room) override;
    void roomLeft(const QString& roomJid) override;

    // Pushes the chat with `jid` on the first tab's navigation controller, as a tap on the
    // conversation list opens it; null while there is no list.
    SingleChatViewController* openSingleChat(const QString& jid, const QString& title);
    // A registered number typed in the list's search: its chat opens.
    void openChatWithNumber(const QString& number);
    // Presents the outgoing-call screen, which places a voice call to `jid` (the peer's number,
    // "@", the service domain, "/mv"); null while another call screen is up or no tab bar is.
    OnCallViewController* presentOutgoingCall(const QString& jid);
    // The screen of a call from `from` over whatever shows in `window`, owned by the hub.
    InCallViewController* showIncomingCall(uikit::View* window, const QString& from);
    // The incoming-call screen while it is up, else null.
    InCallViewController* inCallView() const;

    // What the call screens ask (see CallHost).
    void installReceiver(CallEventReceiver* receiver) override;
    void removeReceiver(CallEventReceiver* receiver) override;
    // Takes the incoming-call screen off the window.
    void closeCallView() override;
    void openUrl(const QUrl& url) override;
    // Pushes the people wall on `navigation` (the selected tab's when null).
    PhotoWellViewController* openPeopleWall(uikit::NavigationController* navigation);
    // The room list, pushed on the fifth tab (as that tab's chat room application opens it);
    // null while there is no tab bar.
    TopicChatRoomViewController* openTopicRoomList();
    // Pushes the own profile editor on `navigation`, as a new account is shown it.
    void pushOwnProfileEditor(uikit::NavigationController* navigation, bool showDetailInfoAlert);

  private:
    // The conversation list, root of the first tab.
    DialogueViewController* makeDialogueList();
    // What the chat screens are handed.
    ChatServices chatServices();
    // The stock page of the current service: signed with $MIREVAL_STOCK_PAGE_KEY, else the
    // built-in key, and trusting the service's certificate beside the server list.
    StockPageSource stockPageSource() const;
    // The conversation list's navigation controller; null without the list.
    uikit::NavigationController* listNavigation() const;
    uikit::NavigationController* selectedNavigation() const;
    // Selects tab `index` and returns its navigation controller (null without a tab bar).
    uikit::NavigationController* selectTab(int index);
    // Opens a people screen with `open` on `navigation` (the selected tab's when null), its
    // network status text kept current; null without a navigation controller.
    template <class Screen>
    Screen* openPeopleScreen(uikit::NavigationController* navigation,
                             Screen* (PeopleScreenFactory::*open)(uikit::NavigationController*,
                                                                  const QString&));

    MirevalAppDelegate& hub_;
    // The screens' makers, once the writers they hand them are there.
    std::unique_ptr<ChatScreenFactory> chatScreens_;
    std::unique_ptr<ProfileScreenFactory> profileScreens_;
    std::unique_ptr<PeopleScreenFactory> peopleScreens_;
    std::unique_ptr<CallScreenFactory> callScreens_;
    std::unique_ptr<FriendScreenFactory> friendScreens_;
    std::unique_ptr<SettingsScreenFactory> settingsScreens_;
    std::unique_ptr<RoomScreenFactory> roomScreens_;
    FriendRequestWriter friendRequestWriter_{DBManager::sharedDBManager()};
    ConversationListWriter conversationListWriter_{DBManager::sharedDBManager()};
    OwnProfileWriter ownProfileWriter_{DBManager::sharedDBManager()};
    ContactsWriter contactsWriter_{DBManager::sharedDBManager()};
    RoomRowsWriter roomRowsWriter_{DBManager::sharedDBManager()};
    QPointer<DialogueViewController> dialogueList_;
    QPointer<CityChatRoomViewController> cityRoom_;
    QPointer<InCallViewController> inCallView_;
};
