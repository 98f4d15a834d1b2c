#pragma once

#include <gloox/privacylisthandler.h>
#include <gloox/privacymanager.h>

#include <string>

#include "core/ClientResult.h"

class IRosterHandler;

// The black list, kept on the server as the privacy list "blist".
template <class T>
class CPrivacyListHandlerT : public gloox::PrivacyListHandler {
  public:
    CPrivacyListHandlerT() = default;
    ~CPrivacyListHandlerT() override { ReleasePrivacyManager(); }
    CPrivacyListHandlerT(const CPrivacyListHandlerT&) = delete;
    CPrivacyListHandlerT& operator=(const CPrivacyListHandlerT&) = delete;

    void SetRosterHandler(IRosterHandler* handler) { m_handler = handler; }

    // The IXmppClient black-list operations once connected.
    int RequestBlackList() { return ResultNotSupported; }
    int AddToBlackList(const char* jid) { return ResultNotSupported; }
    int AddListToBlackList(const char* const* jids, int count) { return ResultNotSupported; }
    int RemoveFromBlackList(const char* jid) { return ResultNotSupported; }
    // Reports black-list changes left unanswered for more than 30 s.
    void ExpireRequests() {}

    void ReleasePrivacyManager() {
        delete m_privacyManager;
        m_privacyManager = nullptr;
    }

    // gloox::PrivacyListHandler
    void handlePrivacyListNames(const std::string& active, const std::string& def,
                                const gloox::StringList& lists) override {}
    void handlePrivacyList(const std::string& name, const PrivacyList& items) override {}
    void handlePrivacyListChanged(const std::string& name) override {}
    void handlePrivacyListResult(const std::string& id, gloox::PrivacyListResult result) override {}

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    std::string m_listName = "blist";
    IRosterHandler* m_handler = nullptr;
    gloox::PrivacyManager* m_privacyManager = nullptr;
};
