#pragma once

#include <gloox/rosterlistener.h>

#include "core/ClientResult.h"

class IRosterHandler;

// Friends, friend requests and presence.
template <class T>
class CRosterHandlerT : public gloox::RosterListener {
  public:
    void SetRosterHandler(IRosterHandler* handler) { m_handler = handler; }

    // IXmppClient::AddFriend once connected.
    int AddFriend(const char* jid, const char* name, int mode) { return ResultNotSupported; }
    // IXmppClient::RemoveFriend once connected.
    int RemoveFriend(const char* jid) { return ResultNotSupported; }
    // IXmppClient::SetPresence once connected.
    int SetPresence(int type) { return ResultNotSupported; }
    // Reports friend additions and removals left unanswered for more than 30 s.
    void ExpireRequests() {}

    // gloox::RosterListener
    void handleItemAdded(const gloox::JID& jid) override {}
    void handleItemSubscribed(const gloox::JID& jid) override {}
    void handleItemRemoved(const gloox::JID& jid) override {}
    void handleItemUpdated(const gloox::JID& jid) override {}
    void handleItemUnsubscribed(const gloox::JID& jid) override {}
    void handleRoster(const gloox::Roster& roster) override {}
    void handleRosterPresence(const gloox::RosterItem& item, const std::string& resource,
                              gloox::Presence::PresenceType presence,
                              const std::string& msg) override {}
    void handleSelfPresence(const gloox::RosterItem& item, const std::string& resource,
                            gloox::Presence::PresenceType presence,
                            const std::string& msg) override {}
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) override {
        return false;
    }
    bool handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& msg) override {
        return false;
    }
    void handleNonrosterPresence(const gloox::Presence& presence) override {}
    void handleRosterError(const gloox::IQ& iq) override {}

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    IRosterHandler* m_handler = nullptr;
};
