#pragma once

#include <QString>

// The conversation or room on screen: its address (a user's JID or a room's name), empty when
// none. The chat and room screens set it as they come and go; the writers read it to tell the
// open screen of what arrived for it. The session owns the one instance and clears it at logout.
class ConversationOnScreen {
  public:
    const QString& jid() const { return jid_; }
    bool isEmpty() const { return jid_.isEmpty(); }
    void show(const QString& jid) { jid_ = jid; }
    // Forgets the conversation if it is still `jid` (another screen may have come up since).
    void leave(const QString& jid) {
        if (jid_ == jid)
            jid_.clear();
    }
    void clear() { jid_.clear(); }

  private:
    QString jid_;
};
