#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>
#include <gloox/vcard.h>
#include <gloox/vcardhandler.h>
#include <gloox/vcardmanager.h>

#include "core/ClientResult.h"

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
    int QueryRegistered(const char* phone) { return ResultNotSupported; }
    int SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags, int sex,
                          const char* province, const char* city, int placeModeFlags, int minAge,
                          int maxAge, int avatarOnly, const char* text, int r) {
        return ResultNotSupported;
    }

    // Answers routed by context: people search (65449), registered number (65450).
    void HandleOnlinePeople(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void HandleRegisteredAnswer(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    // Reports queries left unanswered beyond the query time-out.
    void ExpireQueries() {}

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
    T& Owner() { return static_cast<T&>(*this); }

    gloox::VCard* m_ownVCard = nullptr;
    gloox::VCardManager* m_vcardManager = nullptr;
    IUserinfoHandler* m_handler = nullptr;
    int m_queryTimeout = 20;
    long m_registeredQueryTime = 0;
    long m_peopleQueryTime = 0;
    int m_registeredQueryCounter = 0;
    int m_peopleQueryCounter = 0;
};
