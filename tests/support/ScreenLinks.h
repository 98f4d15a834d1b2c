/*
 * Implements the session, navigator, conversation-list and call-host interfaces in one object for
 * screen tests. Queries return public fields that the test assigns. These are read at call time,
 * so a change applies to the next call. Actions are forwarded through run to the matching public
 * std::function, except keepSearchConditions, which is ignored. Every method that returns a screen
 * returns null, except openChat, which hands back its function's result.
 */
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

#include "Classes/Calls/CallHost.h"
#include "Classes/Navigation/ConversationListLink.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"

namespace mireval::test {

// The session, the navigator, the conversation list and the call host as a screen under test sees
// them: state the test sets, and what a screen asks handed to the test's functions (an unset one
// does nothing, and a screen asked for returns null).
class ScreenLinks : public SessionLink,
                    public Navigator,
                    public ConversationListLink,
                    public CallHost {
  public:
    using Nav = uikit::NavigationController*;

    int status = 3;  // online
    QString self;
    QString server;
    // ownCity returns this pair as set; both strings are empty by default.
    std::pair<QString, QString> city;
    QString announcedVersion;
    // cleanHistory only returns this and cleans nothing, so setting it to false lets a test make
    // the clean report failure.
    bool historyCleaned = true;

    // Hooks for SessionLink actions; each one receives the arguments the screen passed.
    std::function<void()> onLoginAgain;
    std::function<void()> onUpdateBadgeNumber;
    // from is passed on as the screen gave it; its values are not interpreted here.
    std::function<void(const QString& number, int from)> onQueryUserIsRegist;
    std::function<void(const QString& number, int from)> onAddAsFriends;
    std::function<void(const QString& nickname)> onOwnNicknamePublished;
    std::function<void(bool onScreen)> onOwnProfileOnScreen;
    std::function<void(const QString& roomJid)> onRoomJoinedHere;
    std::function<void(CityChatRoomViewController* room)> onCityRoomOnScreen;
    // logoutLater runs this hook, even though the names differ.
    std::function<void()> onLogout;
    std::function<void(const QString& password)> onKeepPassword;

    // This is the only hook whose result reaches the screen: openChat returns what it gives, or
    // null when it is unset.
    std::function<SingleChatViewController*(Nav, const QString& jid, const QString& title)>
        onOpenChat;
    // Hooks for Navigator actions. The Nav argument is the navigation controller pointer the
    // screen passed, unchanged.
    std::function<void(Nav, const coredata::ConstObjectPtr& row)> onOpenSystemDialogue;
    std::function<void(Nav, const QString& jid, int friendShip)> onShowFriendInfo;
    std::function<void(Nav, const QString& roomJid, const QString& title)> onOpenRoom;
    std::function<void(Nav, const CityRoom& room)> onOpenCityRoom;
    std::function<void(Nav, const QString& roomJid)> onShowRoomMembers;
    std::function<void()> onCreateRoom;
    std::function<void(Nav, const coredata::ConstObjectPtr& message)> onShowPictures;
    std::function<void(Nav)> onShowOwnProfile;
    std::function<void(Nav)> onEditOwnProfile;
    std::function<void(Nav)> onShowSettings;
    std::function<void(Nav)> onShowBlackList;
    std::function<void()> onOpenAddFriend;
    std::function<void(Nav)> onOpenOnlineUsers;
    std::function<void(Nav, int tag)> onOpenApp;
    std::function<void(const QString& peer)> onCall;
    std::function<void(const QString& number)> onInviteBySms;
    std::function<void()> onOpenUpdatePage;

    // Hooks for ConversationListLink notices.
    std::function<void(const coredata::ConstObjectPtr& contact)> onConversationStarted;
    std::function<void(const coredata::ConstObjectPtr& room)> onRoomCreated;
    std::function<void(const coredata::ConstObjectPtr& room)> onTopicRoomAdded;
    std::function<void(const QString& roomJid)> onRoomLeft;

    // Hooks for CallHost. The receiver pointer is passed as given, and nothing here stores it.
    std::function<void(CallEventReceiver*)> onInstallReceiver;
    std::function<void(CallEventReceiver*)> onRemoveReceiver;
    std::function<void()> onCloseCallView;
    std::function<void(const QUrl& url)> onOpenUrl;

    // SessionLink
    int networkStatus() const override { return status; }
    // The getters copy the current fields, so a test may change self or server between calls.
    QString selfPhoneNumber() const override { return self; }
    QString serverName() const override { return server; }
    std::pair<QString, QString> ownCity() const override { return city; }
    void loginAgain() override { run(onLoginAgain); }
    void updateBadgeNumber() override { run(onUpdateBadgeNumber); }
    void queryUserIsRegist(const QString& number, int from) override {
        run(onQueryUserIsRegist, number, from);
    }
    void addAsFriends(const QString& number, int from) override {
        run(onAddAsFriends, number, from);
    }
    void ownNicknamePublished(const QString& nickname) override {
        run(onOwnNicknamePublished, nickname);
    }
    void ownProfileOnScreen(bool onScreen) override { run(onOwnProfileOnScreen, onScreen); }
    // Search conditions are dropped, and no hook exists for them.
    void keepSearchConditions(const QueryConditions&) override {}
    void roomJoinedHere(const QString& roomJid) override { run(onRoomJoinedHere, roomJid); }
    // The hook runs at once; nothing is deferred here.
    void logoutLater() override { run(onLogout); }
    bool cleanHistory() override { return historyCleaned; }
    void keepPassword(const QString& password) override { run(onKeepPassword, password); }
    QString newVersion() const override { return announcedVersion; }

    // Navigator
    SingleChatViewController* openChat(Nav navigation, const QString& jid,
                                       const QString& title) override {
        // A test can supply a real or fake chat screen through onOpenChat; when it is unset, the
        // screen gets null.
        return onOpenChat ? onOpenChat(navigation, jid, title) : nullptr;
    }
    void openSystemDialogue(Nav navigation, const coredata::ConstObjectPtr& row) override {
        run(onOpenSystemDialogue, navigation, row);
    }
    FriendsInfoViewController* showFriendInfo(Nav navigation, const QString& jid,
                                              int friendShip) override {
        // The hook runs, but the screen still gets null back, even when a hook is set.
        run(onShowFriendInfo, navigation, jid, friendShip);
        return nullptr;
    }
    MUCRoomViewController* openRoom(Nav navigation, const QString& roomJid,
                                    const QString& title) override {
        run(onOpenRoom, navigation, roomJid, title);
        return nullptr;
    }
    void showPictures(Nav navigation, const coredata::ConstObjectPtr& message) override {
        run(onShowPictures, navigation, message);
    }
    MUCRoomMemberViewController* showRoomMembers(Nav navigation, const QString& roomJid) override {
        run(onShowRoomMembers, navigation, roomJid);
        return nullptr;
    }
    // Unlike most navigator methods, createRoom takes no navigation controller; it also returns
    // null.
    InvitedFriendViewController* createRoom() override {
        run(onCreateRoom);
        return nullptr;
    }
    CityChatRoomViewController* openCityRoom(Nav navigation, const CityRoom& room) override {
        run(onOpenCityRoom, navigation, room);
        return nullptr;
    }
    // This is a notice, not a navigation, so nothing is returned; the controller pointer reaches
    // onCityRoomOnScreen as given.
    void cityRoomOnScreen(CityChatRoomViewController* room) override {
        run(onCityRoomOnScreen, room);
    }
    UserInfoViewController* showOwnProfile(Nav navigation) override {
        run(onShowOwnProfile, navigation);
        return nullptr;
    }
    void editOwnProfile(Nav navigation) override { run(onEditOwnProfile, navigation); }
    SettingViewController* showSettings(Nav navigation) override {
        run(onShowSettings, navigation);
        return nullptr;
    }
    BlackListViewController* showBlackList(Nav navigation) override {
        run(onShowBlackList, navigation);
        return nullptr;
    }
    AddFriendViewController* openAddFriend() override {
        run(onOpenAddFriend);
        return nullptr;
    }
    OnlineUserViewController* openOnlineUsers(Nav navigation) override {
        run(onOpenOnlineUsers, navigation);
        return nullptr;
    }
    void openApp(Nav navigation, int tag) override { run(onOpenApp, navigation, tag); }
    OnCallViewController* call(const QString& peer) override {
        run(onCall, peer);
        return nullptr;
    }
    void inviteBySms(const QString& number) override { run(onInviteBySms, number); }
    void openUpdatePage() override { run(onOpenUpdatePage); }

    // ConversationListLink
    void conversationStarted(const coredata::ConstObjectPtr& contact) override {
        run(onConversationStarted, contact);
    }
    void roomCreated(const coredata::ConstObjectPtr& room) override { run(onRoomCreated, room); }
    void topicRoomAdded(const coredata::ConstObjectPtr& room) override {
        run(onTopicRoomAdded, room);
    }
    void roomLeft(const QString& roomJid) override { run(onRoomLeft, roomJid); }

    // CallHost
    void installReceiver(CallEventReceiver* receiver) override { run(onInstallReceiver, receiver); }
    void removeReceiver(CallEventReceiver* receiver) override { run(onRemoveReceiver, receiver); }
    void closeCallView() override { run(onCloseCallView); }
    // Nothing is opened, so a test can check the URL a screen built.
    void openUrl(const QUrl& url) override { run(onOpenUrl, url); }

  private:
    // An empty std::function converts to false, so an unassigned hook makes the action do nothing
    // instead of throwing std::bad_function_call. Arguments are forwarded as received.
    template <typename Function, typename... Args>
    static void run(const Function& function, Args&&... args) {
        if (function)
            function(std::forward<Args>(args)...);
    }
};

}  // namespace mireval::test
