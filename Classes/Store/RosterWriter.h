#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

#include "platform/coredata/ManagedObject.h"

class ContactsTable;
class IXmppClient;
class SessionState;

// Writes the roster, presence, friend-request, black-list, profile and album events of the core
// into the local database (one save per event), and asks whether a phone number is registered on
// behalf of the screens, storing what the answer brings. What it stored and what was answered is
// posted after the save (the roster notices of NotificationNames.h); the window decides what to
// show. Observes HandlerRosterRecvNotification, UpdateRosterInfoNotification,
// UploadUserAvatatrNotification and QueryUserResultNotfication from construction on. Main thread
// only; needs the store of the logged-in user (DBManager).
class RosterWriter {
  public:
    // The screen that asked a number query; an answer is read for the last asker.
    enum QueryFrom { AddressBookMatching = 0, SearchBar = 2, AddFriendScreens = 3 };
    // The "StatusMode" of the MessageStatusNotication that carries the open chat's peer's
    // presence ("Status": a PresenceStatus).
    static constexpr int PeerPresenceStatusMode = 2;

    // `client` and `session` outlive the writer.
    RosterWriter(IXmppClient& client, const SessionState& session);
    ~RosterWriter();
    RosterWriter(const RosterWriter&) = delete;
    RosterWriter& operator=(const RosterWriter&) = delete;

    // HandlerRosterRecvNotification's userInfo.
    void handlerRosterRecv(const QVariantMap& info);
    // UpdateRosterInfoNotification's userInfo: a profile and its album.
    void handlerUserInfo(const QVariantMap& info);
    // UploadUserAvatatrNotification's userInfo: a stored album file is recorded.
    void handlerUserPhotoRecv(const QVariantMap& info);
    // QueryUserResultNotfication's userInfo: the answer to queryUserIsRegist.
    void queryUserResult(const QVariantMap& info);

    // Asks whether `phoneNumber` is registered, for the screen `requestFrom`.
    void queryUserIsRegist(const QString& phoneNumber, int requestFrom);
    // Sends a friend request to `phoneNumber` when `requestFrom` is AddressBookMatching; records
    // the asker either way.
    void addAsFriends(const QString& phoneNumber, int requestFrom);

    int curentView() const { return curentView_; }
    // The numbers the user typed in full to add as friends: their rows show the number whole.
    QSet<QString>& inputFullPhoneNumberUser() { return inputFullPhoneNumberUser_; }

    // A row for a user the store does not know yet, whose profile is opened and fetched; the
    // number shows in full when the user typed it or the address book holds it. Null when the
    // row cannot be saved.
    coredata::ConstObjectPtr addStranger(const QString& jid);
    // `jid` was taken off the black list: a friend's or a recent conversation's row is no longer
    // marked, any other row goes.
    void takenOffBlackList(const QString& jid);

  private:
    void onRoster(const QVariantMap& info);
    void onFriendRequest(const QVariantMap& info);
    void onPresence(const QVariantMap& info);
    void onFriendAdded(const QVariantMap& info);
    void onAddFriendFailed();
    void onFriendRemoved(const QVariantMap& info);
    void onBlackList(const QVariantMap& info);
    void writeOtherProfile(const QVariantMap& info, const QString& jid);
    void writeOwnProfile(const QVariantMap& info);
    void writeAlbum(const QVariantMap& info, const QString& jid);
    void addSearchedContact(const QString& number);
    void changeRequestCounter(int delta);
    void tellConversationList();
    void tellUnreadCountChanged();
    bool isOwnJid(const QString& jid) const;
    bool showsFullNumber(const QString& phoneNumber);
    QString jidOf(const QString& phoneNumber) const;
    void queryUserInfo(const QString& jid);

    IXmppClient& client_;
    const SessionState& session_;
    QSet<QString> inputFullPhoneNumberUser_;
    int curentView_ = AddressBookMatching;
    // The system account's row after its counter changed, for the conversation list.
    std::shared_ptr<ContactsTable> pendingConversation_;
};
