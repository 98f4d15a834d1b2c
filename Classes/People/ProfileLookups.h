#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

#include "Classes/Bridges/UserObjectInfo.h"

class IXmppClient;
class SessionState;

// The profile lookups a list of found people has on their way: each person asked for once until
// answered, at most MaxLookups at a time. A lookup the core refuses (not connected) takes no
// slot, and one left unanswered for the time-out (an answer lost with a dropped connection, or
// a server that never answers) gives its slot back, so that the list asks again.
class ProfileLookups {
  public:
    static constexpr int MaxLookups = 8;
    static constexpr int TimeoutMilliseconds = 20000;

    // `askAgain` runs when slots have come free: the last answer came, or lookups timed out. The
    // people are looked up on the session's service (it outlives the lookups).
    ProfileLookups(IXmppClient& client, const SessionState& session,
                   std::function<void()> askAgain);
    ProfileLookups(const ProfileLookups&) = delete;
    ProfileLookups& operator=(const ProfileLookups&) = delete;

    // Asks for `user`'s profile unless it is known or on its way; false when every slot is
    // taken, so that the caller stops.
    bool lookUp(const UserObjectInfo& user);
    // An answer (a roster-info notice's dictionary) to one of these lookups frees its slot and
    // marks the person it is about in `users` as known, with the avatar found; `show` is handed
    // that person's index. Answers to lookups made elsewhere are passed over.
    void answer(const QVariantMap& info, QList<UserObjectInfo>& users,
                const std::function<void(int index)>& show);

    // Lookups on their way.
    int inFlight() const { return int(asked_.size()); }
    void setTimeout(int milliseconds);

  private:
    void expire();

    IXmppClient& client_;
    const SessionState& session_;
    std::function<void()> askAgain_;
    // Phone numbers asked for and not answered yet, with when (on clock_) they were asked.
    QHash<QString, qint64> asked_;
    QElapsedTimer clock_;
    QTimer expiry_;
    int timeoutMs_ = TimeoutMilliseconds;
};
