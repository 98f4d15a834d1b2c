#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>
#include <gloox/vcard.h>
#include <gloox/vcardhandler.h>
#include <gloox/vcardmanager.h>

#include <ctime>
#include <string>

#include "core/ClientResult.h"
#include "core/IUserinfoHandler.h"
#include "core/RequestContext.h"

class IUserinfoHandler;
struct UserInfoRecord;

// Profiles (vCards), the people search and the registered-number query, and the query
// time-out they share.
template <class T>
class CUserinfoHandlerT : public gloox::VCardHandler {
  public:
    CUserinfoHandlerT() = default;
    ~CUserinfoHandlerT() override { ReleaseSessionObjects(); }
    CUserinfoHandlerT(const CUserinfoHandlerT&) = delete;
    CUserinfoHandlerT& operator=(const CUserinfoHandlerT&) = delete;

    void SetUserinfoHandler(IUserinfoHandler* handler) { m_handler = handler; }
    IUserinfoHandler* UserinfoHandler() const { return m_handler; }

    // Seconds; 0 or less switches the query time-outs off.
    void SetQueryTimeout(int seconds) { m_queryTimeout = seconds; }
    int QueryTimeout() const { return m_queryTimeout; }

    // The IXmppClient operations of this area once connected.
    int QueryUserInfo(const char* jid) { return ResultNotSupported; }
    int SetOwnUserInfo(const UserInfoRecord* record) { return ResultNotSupported; }
    int SendUserInfoQuery(int kind) { return ResultNotSupported; }
    // Asks whether phone has an account (id "qu" and a counter 0..999); the answer comes with
    // context 65450, or the tick reports it unanswered after the query time-out.
    int QueryRegistered(const char* phone) {
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", "qu" + std::to_string(m_registeredQueryCounter));
        m_registeredQueryCounter = (m_registeredQueryCounter + 1) % kQueryCounterLimit;
        iq.addAttribute("to", Owner().ServerName());
        auto* query = new gloox::Tag(&iq, "query", "xmlns", kRegisteredNamespace);
        query->addAttribute("value", phone);
        Owner().Session()->sendTracked(&iq, Owner().IqRouter(), ContextRegisteredQuery);
        m_registeredQueryTime = Owner().Now();
        return ResultOk;
    }
    int SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags, int sex,
                          const char* province, const char* city, int placeModeFlags, int minAge,
                          int maxAge, int avatarOnly, const char* text, int r) {
        return ResultNotSupported;
    }

    // Answers routed by context: people search (65449), registered number (65450).
    void HandleOnlinePeople(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    // An answer without a number (an error, or a malformed one) is reported at once as no
    // answer, (null, 0), so that the asking screen is not left waiting.
    void HandleRegisteredAnswer(const gloox::IQ& /*iq*/, const gloox::Tag& stanza) {
        m_registeredQueryTime = 0;
        if (m_handler == nullptr) {
            return;
        }
        const gloox::Tag* answer = stanza.findChild("query", "xmlns", kRegisteredNamespace);
        if (answer == nullptr || answer->findAttribute("value").empty()) {
            m_handler->OnRegisteredQueryResult(nullptr, 0);
            return;
        }
        m_handler->OnRegisteredQueryResult(answer->findAttribute("value").c_str(),
                                           answer->findAttribute("registered") == "1" ? 1 : 0);
    }
    // Reports queries left unanswered beyond the query time-out, each once.
    void ExpireQueries() {
        if (m_handler == nullptr || m_queryTimeout <= 0) {
            return;
        }
        const time_t now = Owner().Now();
        if (m_registeredQueryTime != 0 && now - m_registeredQueryTime > m_queryTimeout) {
            m_registeredQueryTime = 0;
            m_handler->OnRegisteredQueryResult(nullptr, 0);
        }
    }

    // The vCard manager and own vCard made for a session.
    void ReleaseSessionObjects() {
        delete m_vcardManager;
        m_vcardManager = nullptr;
        delete m_ownVCard;
        m_ownVCard = nullptr;
    }

    // gloox::VCardHandler
    void handleVCard(const gloox::JID& jid, const gloox::VCard* vcard) override {}
    void handleVCardResult(gloox::VCardHandler::VCardContext context, const gloox::JID& jid,
                           gloox::StanzaError error) override {}

  protected:
    static constexpr const char* kRegisteredNamespace = "xmpp:user:registered";
    static constexpr int kQueryCounterLimit = 1000;

    T& Owner() { return static_cast<T&>(*this); }

    gloox::VCard* m_ownVCard = nullptr;
    gloox::VCardManager* m_vcardManager = nullptr;
    IUserinfoHandler* m_handler = nullptr;
    int m_queryTimeout = 20;
    time_t m_registeredQueryTime = 0;
    long m_peopleQueryTime = 0;
    int m_registeredQueryCounter = 0;
    int m_peopleQueryCounter = 0;
};
