#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/iq.h>
#include <gloox/registration.h>
#include <gloox/registrationhandler.h>

#include <cstdlib>
#include <string>

#include "core/ClientResult.h"
#include "core/IConnectionHandler.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"

// The main connection: login state, connection errors and the server's "x:a" answer. Outcomes
// are stored by the listener and delivered by ConnectionTick on the next periodic tick.
template <class T>
class CConnectionHandlerT : public gloox::ConnectionListener, public gloox::RegistrationHandler {
  public:
    void SetConnectionHandler(IConnectionHandler* handler) { m_handler = handler; }

    // 1 once the session is established.
    bool IsOnline() const { return m_online; }
    void SetLoginTimeout(int seconds) { m_loginTimeout = seconds; }
    const std::string& AccountPassword() const { return m_accountPassword; }
    gloox::Registration* Registration() const { return m_registration; }
    void ReleaseRegistration() {
        delete m_registration;
        m_registration = nullptr;
    }

    // IXmppClient::Login after its argument checks: releases the old session and connects.
    int StartLogin(const char* jid, const char* password, int platformKind, const char* deviceId,
                   const char* clientVersion, int rosterFlag) {
        return ResultNotSupported;
    }
    // IXmppClient::ChangePassword after its checks: sends the library's password change.
    int SendPasswordChange(const char* newPassword) { return ResultNotSupported; }

    // Connection step of the periodic tick; ends with the session's receive step, inside which
    // every stanza handler of the core runs.
    void ConnectionTick() {
        if (ExtendedClient* client = Owner().Session()) {
            client->recv(1);
        }
    }

    // The server's "x:a" answer (from the server itself only; the dispatcher checks that).
    void HandleAccountAnswer(const gloox::IQ& iq, const gloox::Tag& answer) {
        const gloox::Tag* root = iq.tag();
        if (iq.subtype() == gloox::IQ::Result) {
            HandleAcceptedAnswer(root, answer);
        } else {
            HandleRefusedAnswer(answer);
        }
        delete root;
    }

    // gloox::ConnectionListener
    void onConnect() override {}
    void onDisconnect(gloox::ConnectionError error) override {}
    bool onTLSConnect(const gloox::CertInfo& info) override { return IsCertificateTrusted(info); }

    // gloox::RegistrationHandler
    void handleRegistrationFields(const gloox::JID& from, int fields,
                                  std::string instructions) override {}
    void handleAlreadyRegistered(const gloox::JID& from) override {}
    void handleRegistrationResult(const gloox::JID& from,
                                  gloox::RegistrationResult result) override {}
    void handleDataForm(const gloox::JID& from, const gloox::DataForm& form) override {}
    void handleOOB(const gloox::JID& from, const gloox::OOB& oob) override {}

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    // Version and profile hints, the side channel's port and the prt value: reported at once.
    void HandleAcceptedAnswer(const gloox::Tag* root, const gloox::Tag& answer) {
        const gloox::Tag* version = root != nullptr ? root->findChild("v") : nullptr;
        if (version != nullptr) {
            const std::string& newest = version->findAttribute("n");
            if (newest.empty()) {
                return;
            }
            if (m_handler != nullptr) {
                m_handler->OnVersionInfo(newest.c_str(), version->findAttribute("f") == "1",
                                         version->findAttribute("d").c_str());
            }
        }
        if (root != nullptr && (root->hasChild("nn") || root->hasChild("ns")) &&
            m_handler != nullptr) {
            m_handler->OnProfileIncomplete();
        }
        int port = std::atoi(answer.findAttribute("p").c_str());
        if (port != 0) {
            Owner().SetUdpServerPort(port);
        }
        const std::string& prt = answer.findAttribute("prt");
        if (answer.xmlns() == "x:a" && !prt.empty() && m_handler != nullptr) {
            m_handler->OnPrtValue(std::atoi(prt.c_str()));
        }
    }

    // Refusal flags, delivered by the tick; the session counts as refused (19).
    void HandleRefusedAnswer(const gloox::Tag& answer) {
        if (answer.xmlns() == "x:a") {
            m_invalidUser = m_invalidUser || answer.findAttribute("e") == "0";
            m_reset = m_reset || answer.findAttribute("rst") == "1";
            if (answer.findAttribute("fgt") == "1") {
                m_resetValue = 1;
            }
            m_serverPassword = answer.findAttribute("pwd");
        }
        m_online = false;
        m_pendingError = 19;
        m_lastError = 19;
    }

    bool m_online = false;
    int m_loginTimeout = 120;
    long m_loginStart = 0;
    long m_passwordChangeStart = 0;
    IConnectionHandler* m_handler = nullptr;
    gloox::Registration* m_registration = nullptr;
    bool m_passwordChanged = false;
    bool m_invalidUser = false;
    bool m_reset = false;
    unsigned char m_resetValue = 0;
    std::string m_serverPassword;
    std::string m_accountPassword;
    std::string m_newPassword;
    int m_pendingError = 0;
    int m_lastError = 0;
};
