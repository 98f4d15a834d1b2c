#pragma once

#include <QString>

#include <utility>

#include "platform/coredata/ManagedObject.h"

class AddFriendViewController;
class BlackListViewController;
class CityChatRoomViewController;
class FriendsInfoViewController;
class InvitedFriendViewController;
class MUCRoomMemberViewController;
class MUCRoomViewController;
class OnCallViewController;
class OnlineUserViewController;
class SettingViewController;
class SingleChatViewController;
class TopicChatRoomViewController;
class UserInfoViewController;
namespace uikit {
class NavigationController;
}  // namespace uikit

// The screens' way around: a screen asks it to open another screen and never makes that screen
// itself. Each push goes on `navigation`, the selected tab's when it is null; nothing opens (and
// null is returned) while there is nowhere to show it.
class Navigator {
  public:
    // How the user shown in a profile relates to this account.
    enum FriendShip { Stranger = 0, Friend = 1, BlackListed = 2, AskedUs = 3, FromChat = 4 };

    // How a city or topic room screen opens: the room of `province` (empty for a topic room) and
    // `city` (or the topic), which it joins as it appears.
    struct CityRoom {
        CityRoom(QString province, QString city, bool needLeaveChatRoom = true,
                 bool canSwitchChatRoom = false, bool needQueryMembers = false)
            : province(std::move(province)),
              city(std::move(city)),
              needLeaveChatRoom(needLeaveChatRoom),
              canSwitchChatRoom(canSwitchChatRoom),
              needQueryMembers(needQueryMembers) {}

        QString province;
        QString city;
        bool needLeaveChatRoom = true;   // leave the room when the screen goes
        bool canSwitchChatRoom = false;  // offer another city
        bool needQueryMembers = false;   // ask for the member list once
        // The room's name when it was joined before the screen opens.
        QString roomJid;
        // The room list it was chosen on, which learns of a city the screen switches to that its
        // recent cities did not hold; null when none did.
        TopicChatRoomViewController* roomList = nullptr;
    };

    // A private room's title: its name, with its member count when known.
    static QString roomTitle(const QString& name, int memberTotal) {
        return memberTotal > 0 ? QStringLiteral("%1(%2)").arg(name).arg(memberTotal) : name;
    }

    // The chat with `jid` under `title`; null when it cannot open.
    virtual SingleChatViewController* openChat(uikit::NavigationController* navigation,
                                               const QString& jid, const QString& title) = 0;
    // The system account's conversation (its row).
    virtual void openSystemDialogue(uikit::NavigationController* navigation,
                                    const coredata::ConstObjectPtr& row) = 0;
    // Another user's profile, opened with the relation `friendShip`.
    virtual FriendsInfoViewController* showFriendInfo(uikit::NavigationController* navigation,
                                                      const QString& jid, int friendShip) = 0;
    // The photo viewer over the picture messages of `message`'s conversation, opened at it.
    virtual void showPictures(uikit::NavigationController* navigation,
                              const coredata::ConstObjectPtr& message) = 0;
    // The private room `roomJid` under `title` (on the conversation list's tab when `navigation`
    // is null).
    virtual MUCRoomViewController* openRoom(uikit::NavigationController* navigation,
                                            const QString& roomJid, const QString& title) = 0;
    // The members of the private room `roomJid`.
    virtual MUCRoomMemberViewController* showRoomMembers(uikit::NavigationController* navigation,
                                                         const QString& roomJid) = 0;
    // The friend picker that starts a room, over the conversation list.
    virtual InvitedFriendViewController* createRoom() = 0;
    virtual CityChatRoomViewController* openCityRoom(uikit::NavigationController* navigation,
                                                     const CityRoom& room) = 0;
    // The city or topic room screen on screen, which a new login joins again (null: none).
    virtual void cityRoomOnScreen(CityChatRoomViewController* room) = 0;
    // The own profile, to be seen (showOwnProfile) or edited so that the user fills it in
    // (editOwnProfile: the editor already on `navigation`'s stack, else a new one).
    virtual UserInfoViewController* showOwnProfile(uikit::NavigationController* navigation) = 0;
    virtual void editOwnProfile(uikit::NavigationController* navigation) = 0;
    virtual SettingViewController* showSettings(uikit::NavigationController* navigation) = 0;
    virtual BlackListViewController* showBlackList(uikit::NavigationController* navigation) = 0;
    // The add-by-number screen, on the friends tab.
    virtual AddFriendViewController* openAddFriend() = 0;
    virtual OnlineUserViewController* openOnlineUsers(uikit::NavigationController* navigation) = 0;
    // The More tab's small application `tag` (EmbeddedAppViewController::AppTag).
    virtual void openApp(uikit::NavigationController* navigation, int tag) = 0;
    // The outgoing-call screen for `peer` ("<jid>/mv").
    virtual OnCallViewController* call(const QString& peer) = 0;
    // The SMS invitation to `number` (empty: without a recipient).
    virtual void inviteBySms(const QString& number) = 0;
    // The page where a newer version is offered.
    virtual void openUpdatePage() = 0;

  protected:
    ~Navigator() = default;
};
