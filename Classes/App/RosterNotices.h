#pragma once

#include <QVariantMap>

class ConversationOnScreen;
class RosterWindow;
class SessionLink;

// The window's side of the roster writer: from what it stored or was answered (its notices in
// NotificationNames.h), decides the loading panel, the alerts and the screens that follow, with
// their texts, and asks the session for a new login or a new badge count. Observes the notices
// from construction on. Main thread only.
class RosterNotices {
  public:
    RosterNotices(const ConversationOnScreen& onScreen, SessionLink& session, RosterWindow& window);
    ~RosterNotices();
    RosterNotices(const RosterNotices&) = delete;
    RosterNotices& operator=(const RosterNotices&) = delete;

  private:
    void friendRequestStored(const QVariantMap& info);
    void friendRequestSent(const QVariantMap& info);
    void friendRequestFailed(const QVariantMap& info);
    void friendshipStored(const QVariantMap& info);
    void friendshipEnded(const QVariantMap& info);
    void conversationStored(const QVariantMap& info);
    void unreadCountChanged(const QVariantMap& info);
    void ownProfileStored(const QVariantMap& info);
    void numberAsked(const QVariantMap& info);
    void numberAnswered(const QVariantMap& info);
    void notConnected(const QVariantMap& info);
    void answerSearchBar(bool registered, const QString& number);
    void answerAddFriendScreens(bool registered, const QString& number, const QString& jid);

    const ConversationOnScreen& onScreen_;
    SessionLink& session_;
    RosterWindow& window_;
};
