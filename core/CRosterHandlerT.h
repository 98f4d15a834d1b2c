#pragma once

#include <gloox/presence.h>
#include <gloox/rosteritem.h>
#include <gloox/rosterlistener.h>
#include <gloox/rostermanager.h>
#include <gloox/vcardupdate.h>

#include <strings.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "core/ClientResult.h"
#include "core/ExpiredEntries.h"
#include "core/IRosterHandler.h"
#include "core/SessionWatch.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"
#include "core/xmpp/TransientRosterItem.h"

// Friends, friend requests and presence. A friendship is a mutual presence subscription; a
// request's status text carries "nickname[|]message", and the text "[+]" asks the receiving
// client to accept at once and subscribe back. Any other request stays unanswered until the
// user accepts it (AddFriend mode 2); the server keeps it pending meanwhile. The library is
// registered to leave every answer to this listener.
static_assert(int{PresenceAvailable} == int{gloox::Presence::Available} &&
              int{PresenceChat} == int{gloox::Presence::Chat} &&
              int{PresenceUnavailable} == int{gloox::Presence::Unavailable});

template <class T>
class CRosterHandlerT : public gloox::RosterListener {
  public:
    void SetRosterHandler(IRosterHandler* handler) { m_handler = handler; }

    // IXmppClient::AddFriend once connected. Mode 0 a plain request carrying the own nickname,
    // 1 a request with the auto-accept marker, 2 the acceptance of a request received earlier.
    int AddFriend(const char* jid, const char* name, int mode) {
        if (jid == nullptr) {
            return ResultBadArgument;
        }
        gloox::RosterManager* roster = Roster();
        if (roster == nullptr) {
            return ResultNotReady;
        }
        std::string text;
        if (mode == 2) {
            roster->ackSubscriptionRequest(gloox::JID(jid), true);
            text = kAcceptMarker;
        } else if (mode == 1) {
            text = kAcceptMarker;
        } else if (mode == 0) {
            text = Owner().OwnNickname();
        }
        m_pendingAdditions[jid] = Owner().Now();
        roster->subscribe(gloox::JID(jid), name != nullptr ? name : "", gloox::StringList(), text);
        return ResultOk;
    }

    // IXmppClient::RemoveFriend once connected: removes the roster item.
    int RemoveFriend(const char* jid) {
        if (jid == nullptr) {
            return ResultBadArgument;
        }
        gloox::RosterManager* roster = Roster();
        if (roster == nullptr) {
            return ResultNotReady;
        }
        m_pendingRemovals[jid] = Owner().Now();
        roster->remove(gloox::JID(jid));
        return ResultOk;
    }

    // IXmppClient::SetPresence once connected: type 0 available to 5 unavailable; going
    // unavailable also releases the session.
    int SetPresence(int type) {
        if (type < gloox::Presence::Available || type > gloox::Presence::Unavailable) {
            return ResultBadArgument;
        }
        Owner().Session()->setPresence(static_cast<gloox::Presence::PresenceType>(type), 0, "");
        if (type == gloox::Presence::Unavailable) {
            Owner().ReleaseSession();
        }
        return ResultOk;
    }

    // The account's session is over for good (logout, another account): its friend additions
    // and removals are no longer awaited.
    void ForgetPendingRequests() {
        m_pendingAdditions.clear();
        m_pendingRemovals.clear();
    }

    // Whether friend additions or removals await their answer or time-out.
    bool RosterRequestsWaiting() const {
        return !m_pendingAdditions.empty() || !m_pendingRemovals.empty();
    }

    // Reports friend additions and removals left unanswered for more than 30 s.
    void ExpireRequests() {
        if (m_handler == nullptr || (m_pendingAdditions.empty() && m_pendingRemovals.empty())) {
            return;
        }
        const time_t now = Owner().Now();
        const SessionWatch session = Owner().WatchSession();
        auto timeOf = [](time_t requested) { return requested; };
        for (const auto& [jid, time] :
             TakeExpiredEntries(m_pendingAdditions, now, kAnswerSeconds, timeOf)) {
            m_handler->OnAddFriendFailed(jid.c_str());
            if (session.Ended()) {
                return;  // what is left belonged to the ended session
            }
        }
        for (const auto& [jid, time] :
             TakeExpiredEntries(m_pendingRemovals, now, kAnswerSeconds, timeOf)) {
            m_handler->OnRemoveFriendFailed(jid.c_str());
            if (session.Ended()) {
                return;
            }
        }
    }

    // gloox::RosterListener
    void handleItemAdded(const gloox::JID& jid) override {
        const gloox::RosterItem* item = Item(jid);
        if (item != nullptr && item->subscription() == gloox::S10nTo) {
            Roster()->ackSubscriptionRequest(jid, true);
        }
    }
    // The peer approved a request of ours while not subscribed to us: the friendship starts
    // here, as the roster shows us subscribed to them. Servers send the roster update before
    // or after this notice; the update that comes after it is the one reported.
    void handleItemSubscribed(const gloox::JID& jid) override {
        const gloox::RosterItem* item = Item(jid);
        if (item == nullptr) {
            return;
        }
        if (item->subscription() == gloox::S10nTo || item->subscription() == gloox::S10nToIn) {
            ReportFriendAdded(jid.bare(), item->name());
        } else if (item->subscription() == gloox::S10nNoneOut) {
            m_requestStates[jid.bare()] = kApproved;
        }
    }
    // A removal is the friendship's end when the peer unsubscribed first, or when it is the
    // server's confirmation of our own removal (servers that follow RFC 6121 send no
    // "unsubscribe" ask before it).
    void handleItemRemoved(const gloox::JID& jid) override {
        const std::string bare = jid.bare();
        const bool requested = m_pendingRemovals.count(bare) != 0;
        if ((RequestState(bare) != kUnsubscribed && !requested) || m_handler == nullptr) {
            return;
        }
        m_pendingRemovals.erase(bare);
        m_requestStates.erase(bare);
        m_handler->OnFriendRemoved(bare.c_str());
    }
    void handleItemUpdated(const gloox::JID& jid) override {
        const gloox::RosterItem* item = Item(jid);
        if (item != nullptr) {
            OnItemUpdated(jid.bare(), item->name(), item->subscription(), PushedAsk(jid));
        }
    }
    void handleItemUnsubscribed(const gloox::JID&) override {}
    void handleRoster(const gloox::Roster& roster) override {
        if (m_handler == nullptr) {
            return;
        }
        std::vector<const char*> jids;
        std::vector<const char*> names;
        for (const auto& [key, item] : roster) {
            const gloox::SubscriptionType type = item->subscription();
            if (type == gloox::S10nBoth || type == gloox::S10nFrom || type == gloox::S10nTo) {
                jids.push_back(key.c_str());
                names.push_back(item->name().c_str());
            }
        }
        if (jids.empty()) {
            m_handler->OnRoster(nullptr, nullptr, 0);
        } else {
            m_handler->OnRoster(jids.data(), names.data(), static_cast<int>(jids.size()));
        }
    }
    void handleRosterPresence(const gloox::RosterItem& item, const std::string&,
                              gloox::Presence::PresenceType presence, const std::string&) override {
        ReportPresence(item, presence);
    }
    void handleSelfPresence(const gloox::RosterItem&, const std::string&,
                            gloox::Presence::PresenceType, const std::string&) override {}
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) override {
        gloox::RosterManager* roster = Roster();
        if (roster == nullptr) {
            return false;
        }
        if (m_handler == nullptr) {
            roster->ackSubscriptionRequest(jid.bareJID(), false);
            return false;
        }
        if (IsSubscribedTo(jid)) {
            // They approved our request already (reported then): theirs completes the friendship.
            roster->ackSubscriptionRequest(jid.bareJID(), true);
            return true;
        }
        const std::string bare = jid.bare();
        m_requestStates[bare] = kRequested;
        if (msg == kAcceptMarker) {
            roster->subscribe(jid.bareJID(), "", gloox::StringList(), kAcceptMarker);
            roster->ackSubscriptionRequest(jid.bareJID(), true);
            return true;
        }
        ReportFriendRequest(bare, msg);
        return false;
    }
    // The library has refused them already; the item goes, as the friendship has ended.
    bool handleUnsubscriptionRequest(const gloox::JID& jid, const std::string&) override {
        m_requestStates[jid.bare()] = kUnsubscribed;
        if (gloox::RosterManager* roster = Roster()) {
            roster->remove(jid.bareJID());
        }
        return true;
    }
    void handleNonrosterPresence(const gloox::Presence& presence) override {
        if (presence.subtype() == gloox::Presence::Error) {
            return;
        }
        TransientRosterItem item(presence);
        ReportPresence(item, presence.presence());
    }
    void handleRosterError(const gloox::IQ&) override {}

  protected:
    static constexpr const char* kAcceptMarker = "[+]";
    static constexpr const char* kSeparator = "[|]";
    static constexpr int kRequested = 1;
    static constexpr int kApproved = 2;  // they approved ours; the roster update is to come
    static constexpr int kUnsubscribed = 3;
    static constexpr time_t kAnswerSeconds = 30;

    T& Owner() { return static_cast<T&>(*this); }

    gloox::RosterManager* Roster() {
        ExtendedClient* client = Owner().Session();
        return client != nullptr ? client->rosterManager() : nullptr;
    }

    const gloox::RosterItem* Item(const gloox::JID& jid) {
        gloox::RosterManager* roster = Roster();
        return roster != nullptr ? roster->getRosterItem(jid) : nullptr;
    }

    // Whether we receive the peer's presence (our subscription to them was approved).
    bool IsSubscribedTo(const gloox::JID& jid) {
        const gloox::RosterItem* item = Item(jid);
        if (item == nullptr) {
            return false;
        }
        const gloox::SubscriptionType type = item->subscription();
        return type == gloox::S10nTo || type == gloox::S10nToIn || type == gloox::S10nBoth;
    }

    int RequestState(const std::string& bare) const {
        auto found = m_requestStates.find(bare);
        return found != m_requestStates.end() ? found->second : 0;
    }

    // The library keeps only whether a pushed item carried an ask value; the text itself is
    // read from the roster push being handled.
    static std::string PushedAsk(const gloox::JID& jid) {
        const gloox::Tag* stanza = ExtendedClient::currentStanza();
        const gloox::Tag* query = stanza != nullptr ? stanza->findChild("query") : nullptr;
        if (query == nullptr) {
            return {};
        }
        for (const gloox::Tag* pushed : query->findChildren("item")) {
            if (gloox::JID(pushed->findAttribute("jid")).bare() == jid.bare()) {
                return pushed->findAttribute("ask");
            }
        }
        return {};
    }

    void OnItemUpdated(const std::string& bare, const std::string& name,
                       gloox::SubscriptionType type, const std::string& ask) {
        switch (type) {
            case gloox::S10nNone:
            case gloox::S10nNoneOut:
            case gloox::S10nNoneIn:
            case gloox::S10nNoneOutIn:
                if (ask == "unsubscribe") {
                    m_requestStates[bare] = kUnsubscribed;
                }
                break;
            case gloox::S10nTo:
                Roster()->ackSubscriptionRequest(gloox::JID(bare), true);
                if (RequestState(bare) == kApproved) {
                    ReportFriendAdded(bare, name);
                }
                break;
            case gloox::S10nFromOut:
                if (ask == "subscribe") {
                    ReportFriendAdded(bare, name);
                }
                break;
            case gloox::S10nBoth:
                if (RequestState(bare) == kRequested) {
                    ReportFriendAdded(bare, name);
                }
                break;
            default:
                break;
        }
    }

    void ReportFriendAdded(const std::string& bare, const std::string& name) {
        m_pendingAdditions.erase(bare);
        m_requestStates.erase(bare);
        if (m_handler != nullptr) {
            m_handler->OnFriendAdded(bare.c_str(), name.c_str());
        }
    }

    // "nickname[|]message" split at the first separator; a text without one is the nickname.
    void ReportFriendRequest(const std::string& bare, const std::string& text) {
        if (text.empty()) {
            m_handler->OnFriendRequest(bare.c_str(), nullptr, nullptr);
            return;
        }
        const std::string::size_type separator = text.find(kSeparator);
        if (separator == std::string::npos) {
            m_handler->OnFriendRequest(bare.c_str(), text.c_str(), nullptr);
            return;
        }
        const std::string nickname = text.substr(0, separator);
        const std::string message = text.substr(separator + std::string(kSeparator).size());
        m_handler->OnFriendRequest(bare.c_str(), nickname.c_str(), message.c_str());
    }

    // The platform, device model and client version of the custom element, unless a vCard
    // update comes first: that starts a profile fetch and ends the scan.
    void ReportPresence(const gloox::RosterItem& item, gloox::Presence::PresenceType type) {
        int platform = 0;
        std::string model;
        std::string version;
        ScanPresence(item, platform, model, version);
        if (m_handler != nullptr) {
            m_handler->OnPresence(item.jidJID().full().c_str(), type, platform, model.c_str(),
                                  version.c_str());
        }
    }

    void ScanPresence(const gloox::RosterItem& item, int& platform, std::string& model,
                      std::string& version) {
        for (const auto& [resourceName, resource] : item.resources()) {
            for (const gloox::StanzaExtension* extension : resource->extensions()) {
                if (extension->extensionType() == gloox::ExtVCardUpdate) {
                    Owner().FetchVCardOf(item.jidJID());
                    return;
                }
                if (extension->extensionType() == gloox::ExtCustom) {
                    ReadClientInfo(static_cast<const gloox::StanzaCustom*>(extension)->element(),
                                   platform, model, version);
                }
            }
        }
    }

    static void ReadClientInfo(const gloox::Tag* info, int& platform, std::string& model,
                               std::string& version) {
        if (info == nullptr) {
            return;
        }
        model = info->findAttribute("m");
        version = info->findAttribute("v");
        // The texts of PlatformAndroid onwards, in the order of their kinds.
        static const char* const kPlatforms[] = {"adr", "ios", "sbn", "wph"};
        const std::string& kind = info->findAttribute("t");
        for (int index = 0; index < 4; ++index) {
            if (strcasecmp(kind.c_str(), kPlatforms[index]) == 0) {
                platform = PlatformAndroid + index;
            }
        }
    }

    IRosterHandler* m_handler = nullptr;
    std::map<std::string, time_t> m_pendingAdditions;
    std::map<std::string, time_t> m_pendingRemovals;
    std::map<std::string, int> m_requestStates;
};
