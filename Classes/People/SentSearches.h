#pragma once

class IXmppClient;
class SessionLink;
struct PeopleSearch;

// The people searches a list has sent and not had answered. Answers come in the order the
// searches went out, so once the list starts a new listing the answers still owed to the old
// one are known, and passed over when they come.
class SentSearches {
  public:
    SentSearches(IXmppClient& client, SessionLink& session);

    // Hands `search` to the core; false when it did not go out (not connected: a new login is
    // asked for).
    bool send(const PeopleSearch& search);
    // The searches on their way belong to a listing given up.
    void passOverThoseOnTheirWay() { stale_ = outstanding_; }
    // An answer came: false when it belongs to a listing given up.
    bool answerIsCurrent();
    // Searches sent and not answered yet.
    int outstanding() const { return outstanding_; }

  private:
    IXmppClient& client_;
    SessionLink& session_;
    int outstanding_ = 0;
    int stale_ = 0;
};
