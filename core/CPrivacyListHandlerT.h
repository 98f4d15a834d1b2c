#pragma once

#include <gloox/privacyitem.h>
#include <gloox/privacylisthandler.h>
#include <gloox/privacymanager.h>

#include <strings.h>

#include <ctime>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ClientResult.h"
#include "core/ExpiredEntries.h"
#include "core/IRosterHandler.h"
#include "core/xmpp/ExtendedClient.h"

// The black list, kept on the server as the privacy list "blist" (also the account's default
// list, so the server applies it). The local copy changes at once with every operation and is
// replaced by every list the server sends. A change the server refuses is reported and the
// list is read again, so the local copy holds what the server applies.
template <class T>
class CPrivacyListHandlerT : public gloox::PrivacyListHandler {
  public:
    CPrivacyListHandlerT() = default;
    ~CPrivacyListHandlerT() override { ReleasePrivacyManager(); }
    CPrivacyListHandlerT(const CPrivacyListHandlerT&) = delete;
    CPrivacyListHandlerT& operator=(const CPrivacyListHandlerT&) = delete;

    void SetRosterHandler(IRosterHandler* handler) { m_handler = handler; }

    // Makes the privacy manager of a new login session. The local list belongs to one account:
    // a session of another account starts from an empty list with nothing pending.
    void AttachPrivacyManager(ExtendedClient& client) {
        ReleasePrivacyManager();
        m_privacyManager = new gloox::PrivacyManager(&client);
        m_privacyManager->registerPrivacyListHandler(this);
        const std::string account = client.jid().bare();
        if (account != m_listAccount) {
            m_blackList.clear();
            m_pendingAdditions.clear();
            m_pendingRemovals.clear();
            m_companions.clear();
            m_refreshes.clear();
            m_listAccount = account;
        }
    }

    // Whether the black list holds jid (a bare address), letter case aside.
    bool IsBlackListed(const std::string& jid) { return FindListed(jid) != m_blackList.end(); }

    // IXmppClient::RequestBlackList once connected: asks the server for the list.
    int RequestBlackList() {
        if (m_privacyManager != nullptr) {
            m_privacyManager->requestList(m_listName);
        }
        return ResultOk;
    }

    // IXmppClient::AddToBlackList once connected.
    int AddToBlackList(const char* jid) {
        if (jid == nullptr) {
            return ResultBadArgument;
        }
        if (m_privacyManager == nullptr) {
            return ResultNotReady;
        }
        if (jid[0] == '@') {
            return ResultBadArgument;
        }
        return AddListToBlackList(&jid, 1);
    }

    // IXmppClient::AddListToBlackList once connected: 8 when every JID is listed already.
    int AddListToBlackList(const char* const* jids, int count) {
        if (jids == nullptr || count <= 0) {
            return ResultBadArgument;
        }
        if (m_privacyManager == nullptr) {
            return ResultNotReady;
        }
        std::vector<std::string> given;
        for (int index = 0; index < count; ++index) {
            if (jids[index] == nullptr) {
                return ResultBadArgument;
            }
            given.emplace_back(jids[index]);
        }
        const bool wasEmpty = m_blackList.empty();
        std::vector<std::string> added;
        for (const std::string& jid : given) {
            if (FindListed(jid) == m_blackList.end()) {
                added.push_back(jid);
            }
        }
        if (added.empty()) {
            return ResultAlreadyListed;
        }
        for (const std::string& jid : added) {
            m_blackList.emplace_back(gloox::PrivacyItem::TypeJid, gloox::PrivacyItem::ActionDeny,
                                     gloox::PrivacyItem::PacketAll, jid);
        }
        const std::string id = m_privacyManager->store(m_listName, m_blackList);
        m_pendingAdditions[id] = {given, Owner().Now()};
        if (wasEmpty) {
            m_companions[m_privacyManager->setDefault(m_listName)] = {id, false, given};
        }
        return ResultOk;
    }

    // IXmppClient::RemoveFromBlackList once connected: 3 unless the JID is listed.
    int RemoveFromBlackList(const char* jid) {
        if (jid == nullptr || jid[0] == '@') {
            return ResultBadArgument;
        }
        auto listed = FindListed(jid);
        if (listed == m_blackList.end()) {
            return ResultBadArgument;
        }
        if (m_privacyManager == nullptr) {
            return ResultNotReady;
        }
        m_blackList.erase(listed);
        if (!m_blackList.empty()) {
            m_pendingRemovals[m_privacyManager->store(m_listName, m_blackList)] = {jid,
                                                                                   Owner().Now()};
            return ResultOk;
        }
        // An empty list cannot be stored: the last entry removes the list itself. Servers may
        // refuse to remove the default list, so it stops being the default first.
        const std::string decline = m_privacyManager->unsetDefault();
        const std::string id = m_privacyManager->removeList(m_listName);
        m_companions[decline] = {id, true, {jid}};
        m_pendingRemovals[id] = {jid, Owner().Now()};
        return ResultOk;
    }

    // Whether black-list changes await their answer or time-out.
    bool PrivacyRequestsWaiting() const {
        return !m_pendingAdditions.empty() || !m_pendingRemovals.empty();
    }

    // Reports black-list changes left unanswered for more than 30 s.
    void ExpireRequests() {
        if (m_handler == nullptr || (m_pendingAdditions.empty() && m_pendingRemovals.empty())) {
            return;
        }
        const time_t now = Owner().Now();
        auto additionTime = [](const PendingAddition& pending) { return pending.time; };
        for (const auto& [id, pending] :
             TakeExpiredEntries(m_pendingAdditions, now, kAnswerSeconds, additionTime)) {
            ReportAddFailed(pending.jids);
        }
        auto removalTime = [](const PendingRemoval& pending) { return pending.time; };
        for (const auto& [id, pending] :
             TakeExpiredEntries(m_pendingRemovals, now, kAnswerSeconds, removalTime)) {
            m_handler->OnBlackListRemoveFailed(pending.jid.c_str());
        }
    }

    void ReleasePrivacyManager() {
        delete m_privacyManager;
        m_privacyManager = nullptr;
    }

    // gloox::PrivacyListHandler
    void handlePrivacyListNames(const std::string&, const std::string&,
                                const gloox::StringList&) override {}
    void handlePrivacyList(const std::string&, const PrivacyList& items) override {
        m_refreshes.clear();
        m_blackList = items;
        ReportList();
    }
    void handlePrivacyListChanged(const std::string&) override {}
    void handlePrivacyListResult(const std::string& id, gloox::PrivacyListResult result) override {
        const bool refused =
            result == gloox::ResultConflict || result == gloox::ResultItemNotFound ||
            result == gloox::ResultBadRequest || result == gloox::ResultUnknownError;
        auto companion = m_companions.find(id);
        if (companion != m_companions.end()) {
            const Companion part = companion->second;
            m_companions.erase(companion);
            if (refused) {
                m_pendingAdditions.erase(part.change);
                m_pendingRemovals.erase(part.change);
                ReportRefused(part.declinesDefault, part.jids);
            }
            return;
        }
        if (m_refreshes.erase(id) != 0) {
            if (result == gloox::ResultItemNotFound) {  // no list on the server: nothing listed
                m_blackList.clear();
                ReportList();
            }
            return;
        }
        if (refused) {
            Refuse(id);
            return;
        }
        m_pendingAdditions.erase(id);
        m_pendingRemovals.erase(id);
        ForgetDecline(id);
        if (result == gloox::ResultStoreSuccess || result == gloox::ResultRemoveSuccess) {
            ReportList();
        }
    }

  protected:
    static constexpr time_t kAnswerSeconds = 30;

    struct PendingAddition {
        std::vector<std::string> jids;
        time_t time;
    };
    struct PendingRemoval {
        std::string jid;
        time_t time;
    };
    // A request sent beside a change (making the list the default for an addition, or
    // declining it before a removal): its refusal is the change's. The library reports no
    // successful decline: a decline still recorded when the removal is answered went through,
    // as the server answers in order.
    struct Companion {
        std::string change;
        bool declinesDefault;
        std::vector<std::string> jids;  // those of the change
    };

    T& Owner() { return static_cast<T&>(*this); }

    // The first entry whose value equals jid, ignoring letter case.
    PrivacyList::iterator FindListed(const std::string& jid) {
        for (auto it = m_blackList.begin(); it != m_blackList.end(); ++it) {
            if (strcasecmp(it->value().c_str(), jid.c_str()) == 0) {
                return it;
            }
        }
        return m_blackList.end();
    }

    // The change with this request id was refused: reported once (its other request is then
    // forgotten). A removal of the whole list that was refused after the list stopped being
    // the default makes it the default again, so the server keeps blocking.
    void Refuse(const std::string& change) {
        const bool declined = ForgetDecline(change);
        for (auto it = m_companions.begin(); it != m_companions.end();) {
            it = it->second.change == change ? m_companions.erase(it) : std::next(it);
        }
        auto addition = m_pendingAdditions.find(change);
        auto removal = m_pendingRemovals.find(change);
        if (addition != m_pendingAdditions.end()) {
            const std::vector<std::string> jids = addition->second.jids;
            m_pendingAdditions.erase(addition);
            ReportRefused(false, jids);
        } else if (removal != m_pendingRemovals.end()) {
            const PendingRemoval refused = removal->second;
            m_pendingRemovals.erase(removal);
            if (declined && m_privacyManager != nullptr) {
                m_privacyManager->setDefault(m_listName);
            }
            ReportRefused(true, {refused.jid});
        }
    }

    // Forgets the decline sent before the change; true when there was one.
    bool ForgetDecline(const std::string& change) {
        for (auto it = m_companions.begin(); it != m_companions.end(); ++it) {
            if (it->second.change == change && it->second.declinesDefault) {
                m_companions.erase(it);
                return true;
            }
        }
        return false;
    }

    // Tells the application, then reads the list again: the server's replaces the local copy.
    void ReportRefused(bool removal, const std::vector<std::string>& jids) {
        if (removal) {
            if (m_handler != nullptr) {
                m_handler->OnBlackListRemoveFailed(jids.front().c_str());
            }
        } else {
            ReportAddFailed(jids);
        }
        if (m_privacyManager != nullptr) {
            m_refreshes.insert(m_privacyManager->requestList(m_listName));
        }
    }

    void ReportAddFailed(const std::vector<std::string>& given) {
        if (m_handler == nullptr) {
            return;
        }
        std::vector<const char*> jids;
        for (const std::string& jid : given) {
            jids.push_back(jid.c_str());
        }
        m_handler->OnBlackListAddFailed(jids.data(), static_cast<int>(jids.size()));
    }

    void ReportList() {
        if (m_handler == nullptr) {
            return;
        }
        // The library hands out entry values as copies: keep them for the call.
        std::vector<std::string> values;
        for (const gloox::PrivacyItem& item : m_blackList) {
            if (!item.value().empty()) {
                values.push_back(item.value());
            }
        }
        std::vector<const char*> texts;
        for (const std::string& value : values) {
            texts.push_back(value.c_str());
        }
        m_handler->OnBlackList(texts.empty() ? nullptr : texts.data(),
                               static_cast<int>(texts.size()));
    }

    std::string m_listName = "blist";
    std::string m_listAccount;
    IRosterHandler* m_handler = nullptr;
    gloox::PrivacyManager* m_privacyManager = nullptr;
    PrivacyList m_blackList;
    std::map<std::string, PendingAddition> m_pendingAdditions;
    std::map<std::string, PendingRemoval> m_pendingRemovals;
    std::map<std::string, Companion> m_companions;  // request id -> its change
    std::set<std::string> m_refreshes;              // list requests after a refusal
};
