#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/iq.h>
#include <gloox/registration.h>
#include <gloox/registrationhandler.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/ClientResult.h"
#include "core/ConnectionError.h"
#include "core/IConnectionHandler.h"
#include "core/PresenceStatus.h"
#include "core/SessionWatch.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"
#include "core/xmpp/TcpConnectListener.h"

// The main connection: login state, connection errors and the server's "x:a" answer. Outcomes
// are stored by the listener and delivered by ConnectionTick on the next periodic tick.
static_assert(int{ConnectionStreamVersion} == int{gloox::ConnStreamVersionError} &&
              int{ConnectionSocketRefused} == int{gloox::ConnConnectionRefused} &&
              int{ConnectionDnsFailed} == int{gloox::ConnDnsError} &&
              int{ConnectionUnsafeLogin} == int{gloox::ConnNoSupportedAuth} &&
              int{ConnectionUntrustedServer} == int{gloox::ConnTlsFailed} &&
              int{ConnectionNoTls} == int{gloox::ConnTlsNotAvailable} &&
              int{ConnectionWrongPassword} == int{gloox::ConnAuthenticationFailed});

template <class T>
class CConnectionHandlerT : public gloox::ConnectionListener,
                            public gloox::RegistrationHandler,
                            public TcpConnectListener {
  public:
    void SetConnectionHandler(IConnectionHandler* handler) { m_handler = handler; }

    // 1 once the session is established.
    bool IsOnline() const { return m_online; }
    void SetLoginTimeout(int seconds) { m_loginTimeout = seconds; }
    const std::string& AccountPassword() const { return m_accountPassword; }
    gloox::Registration* Registration() const { return m_registration; }
    // The session was released: nothing of it is online, pending or timed.
    void ForgetSession() {
        m_online = false;
        m_loginStart = 0;
        m_pendingError = 0;
        m_passwordChangeStart = 0;
        m_passwordChanged = false;
    }
    void ReleaseRegistration() {
        delete m_registration;
        m_registration = nullptr;
    }

    // IXmppClient::Login after its argument checks: releases the old session and connects.
    int StartLogin(const char* jid, const char* password, int platformKind, const char* deviceId,
                   const char* clientVersion, int rosterFlag) {
        const std::string account = jid;
        const auto at = account.rfind('@');
        m_accountPassword = password;
        Owner().SetAccount(account.substr(at + 1), account.substr(0, at));
        Owner().SetLoginIdentity("0000", deviceId != nullptr ? deviceId : "",
                                 clientVersion != nullptr ? clientVersion : "", platformKind);
        m_online = false;
        const std::string smsCode = IsSmsCode(m_accountPassword) ? m_accountPassword : "";

        Owner().ReleaseSession();
        Owner().BeginAccount(gloox::JID(account).bare());
        Owner().InstallSession(Owner().NewLibraryClient(gloox::JID(account + "/mv"), password));
        ExtendedClient& client = *Owner().Session();
        client.holdUntilLoggedIn();
        Owner().ConfigureSession(client, rosterFlag);
        client.registerConnectionListener(this);
        m_registration = new gloox::Registration(&client);
        m_registration->registerRegistrationHandler(this);

        m_loginStart = Owner().Now();
        client.setServer(Owner().ServerDomain());
        client.connectLogin(false, Owner().UserPart(), smsCode, PlatformText(platformKind),
                            deviceId != nullptr ? deviceId : "",
                            clientVersion != nullptr ? clientVersion : "",
                            Owner().DeviceKey(Owner().UserPart()));
        return ResultOk;
    }

    // IXmppClient::ChangePassword after its checks: sends the library's password change.
    int SendPasswordChange(const char* newPassword) {
        m_passwordChanged = false;
        m_newPassword = newPassword;
        m_registration->changePassword(Owner().Session()->username(), m_newPassword);
        m_passwordChangeStart = Owner().Now();
        return ResultOk;
    }

    // Whether the tick has connection work: a login or a password change awaiting its answer or
    // time-out, or an outcome the listener stored and the tick has not delivered yet.
    bool ConnectionWaiting() const {
        return m_loginStart != 0 || m_passwordChangeStart != 0 || m_passwordChanged ||
               (!m_online && m_pendingError != 0) || m_reset || !m_serverPassword.empty() ||
               m_invalidUser;
    }

    // Connection step of the periodic tick: delivers what the listener stored, then runs the
    // session's receive step, inside which every stanza handler of the core runs.
    void ConnectionTick() {
        const time_t now = Owner().Now();
        if (m_handler != nullptr) {
            if (m_loginTimeout >= 1 && m_loginStart != 0 && now - m_loginStart >= m_loginTimeout) {
                Owner().CountDisconnect();
                m_loginStart = 0;
                m_handler->OnConnectionError(ConnectionLoginTimeout);
            }
            if (m_passwordChanged) {
                m_passwordChanged = false;
                m_accountPassword = m_newPassword;
                m_handler->OnSetPasswordSucceeded();
            }
            if (m_passwordChangeStart != 0 && now - m_passwordChangeStart > kPasswordTimeout) {
                m_passwordChangeStart = 0;
                m_handler->OnSetPasswordFailed();
            }
        }
        DeliverStoredOutcomes();
        ReceiveWaiting();
        Owner().DropReleasedSessions();
    }

    // Receive steps until nothing more waits on the session's connection, the tick's receive
    // budget is used (a flood is read over several ticks, so the timer keeps its rhythm; the
    // owner notes it) or a step ends the session. At least one step runs. The owner notes
    // whether anything came. A step only looks at the connection: waiting even a microsecond
    // puts the program to sleep once more each tick.
    void ReceiveWaiting() {
        const SessionWatch session = Owner().WatchSession();
        const auto start = std::chrono::steady_clock::now();
        ExtendedClient* client = Owner().Session();
        while (client != nullptr) {
            const uint64_t before = client->bytesReceived();
            client->recv(0);
            if (session.Ended() || client->bytesReceived() == before) {
                return;
            }
            Owner().NoteReceived();
            if (std::chrono::steady_clock::now() - start >= Owner().ReceiveBudget()) {
                Owner().NoteReceiveBudgetUsedUp();
                return;
            }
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

    // TcpConnectListener: the transport is up, before the stream header goes out.
    void onTcpConnect() override {
        if (m_handler != nullptr) {
            m_handler->OnConnecting();
        }
    }

    // gloox::ConnectionListener: the login is established (authenticated and bound).
    void onConnect() override {
        if (m_online) {
            return;
        }
        m_online = true;
        m_loginStart = 0;
        m_pendingError = 0;
        Owner().OnSessionUp(m_lastError);
        if (m_handler != nullptr) {
            m_handler->OnLoggedIn();
        }
        Owner().CountConnect();
        Owner().RequestStunList();
        m_lastError = 0;
    }

    void onDisconnect(gloox::ConnectionError error) override {
        const int code = DisconnectCode(error);
        m_accountPassword.clear();
        if (code == ConnectionSoftDisconnect) {
            Owner().OnSessionDown(code);
            return;
        }
        m_online = false;
        m_loginStart = 0;  // a login that failed is reported by its error alone
        // The clean disconnect that follows a refusal in the header must not hide it: the
        // application would otherwise wait for the login for ever.
        if (!(code == 0 &&
              (m_pendingError == ConnectionRefused || m_pendingError == ConnectionVoidAuthCode ||
               m_pendingError == ConnectionLoginDeferred))) {
            m_pendingError = code;
            m_lastError = code;
        }
        Owner().OnSessionLost();
        if (code != 0 && code != ConnectionNoPingAnswer && code != ConnectionSideChannelRefused) {
            Owner().Jingle().EndCall();
        }
    }
    bool onTLSConnect(const gloox::CertInfo& info) override { return IsCertificateTrusted(info); }

    // gloox::RegistrationHandler
    void handleRegistrationFields(const gloox::JID& from, int fields,
                                  std::string instructions) override {}
    void handleAlreadyRegistered(const gloox::JID& from) override {}
    // The main session's registration object only changes the password, so every result
    // answers that request.
    void handleRegistrationResult(const gloox::JID& from,
                                  gloox::RegistrationResult result) override {
        const bool outstanding = m_passwordChangeStart != 0;
        m_passwordChangeStart = 0;
        if (outstanding && result == gloox::RegistrationSuccess) {
            m_passwordChanged = true;
        }
    }
    void handleDataForm(const gloox::JID& from, const gloox::DataForm& form) override {}
    void handleOOB(const gloox::JID& from, const gloox::OOB& oob) override {}

    // The platform text of the login header for a platform kind.
    static const char* PlatformText(int kind) {
        switch (kind) {
            case PlatformAndroid:
                return "adr";
            case PlatformIos:
                return "ios";
            case PlatformSymbian:
                return "sbn";
            case PlatformWindowsPhone:
                return "wph";
            default:
                return "ukn";
        }
    }

    // A password of exactly four ASCII digits is also the SMS code.
    static bool IsSmsCode(const std::string& password) {
        return password.size() == 4 && std::all_of(password.begin(), password.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    }

  protected:
    static constexpr int kPasswordTimeout = 30;

    T& Owner() { return static_cast<T&>(*this); }

    // The code a disconnect stands for: a stream error conflict is 20, a login the server
    // refused for now (SASL temporary-auth-failure) 28. Should a transport failure
    // be reported from inside a conflict teardown (a failed stream-close send without TLS; over
    // TLS such a failure is deferred and dropped), the teardown's own report that follows finds
    // the stream error already reset: it keeps the 20.
    int DisconnectCode(gloox::ConnectionError error) {
        ExtendedClient* client = Owner().Session();
        if (client != nullptr && client->streamError() == gloox::StreamErrorConflict) {
            return ConnectionLoggedInElsewhere;
        }
        if (error == gloox::ConnAuthenticationFailed && client != nullptr &&
            client->authError() == gloox::SaslTemporaryAuthFailure) {
            return ConnectionLoginDeferred;
        }
        if (error == gloox::ConnStreamError && !m_online &&
            m_pendingError == ConnectionLoggedInElsewhere) {
            return ConnectionLoggedInElsewhere;
        }
        return error;
    }

    // Steps of the tick that report what the listener and the answer parser stored.
    void DeliverStoredOutcomes() {
        if (!m_online && m_handler != nullptr && m_pendingError != 0) {
            if (m_pendingError != ConnectionSideChannelRefused) {
                Owner().CountDisconnect();
            }
            const int code = m_pendingError;
            m_pendingError = 0;
            m_handler->OnConnectionError(code);
        }
        if (m_reset) {
            m_reset = false;
            if (m_handler != nullptr) {
                m_handler->OnResetPassword(m_resetValue);
            }
            m_resetValue = 0;
        }
        if (!m_serverPassword.empty()) {
            const std::string password = m_serverPassword == " " ? "" : m_serverPassword;
            m_serverPassword.clear();
            if (m_handler != nullptr) {
                m_handler->OnPassword(password.c_str());
            }
        }
        if (m_invalidUser) {
            m_invalidUser = false;
            if (m_handler != nullptr) {
                m_handler->OnInvalidUser();
            }
        }
    }

    // Version and profile hints, the side channel's port, the prt value and a key handed to this
    // device: reported at once. A password handed out with an accepted login (a login with an
    // SMS code) becomes the account's password and is delivered by the tick; the set-password
    // answer's is its exchange's own.
    void HandleAcceptedAnswer(const gloox::Tag* root, const gloox::Tag& answer) {
        const std::string& handedOut = answer.findAttribute("pwd");
        if (answer.xmlns() == "x:a" && !handedOut.empty() && answer.findAttribute("spd") != "1") {
            m_accountPassword = handedOut;
            m_serverPassword = handedOut;
        }
        const std::string& deviceKey = answer.findAttribute("dk");
        if (answer.xmlns() == "x:a" && !deviceKey.empty()) {
            Owner().SetDeviceKey(Owner().UserPart(), deviceKey);
            if (m_handler != nullptr) {
                m_handler->OnDeviceKey(Owner().UserPart().c_str(), deviceKey.c_str());
            }
        }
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

    // Refusal flags, delivered by the tick; the session counts as refused (19), as refused for a
    // void SMS code (27: the number needs a new one), or for now (28: its code was not checked,
    // too many wrong ones were tried).
    void HandleRefusedAnswer(const gloox::Tag& answer) {
        int refusal = ConnectionRefused;
        if (answer.xmlns() == "x:a") {
            if (answer.findAttribute("e") == "2") {
                refusal = ConnectionVoidAuthCode;
            } else if (answer.findAttribute("e") == "3") {
                refusal = ConnectionLoginDeferred;
            }
            m_invalidUser = m_invalidUser || answer.findAttribute("e") == "0";
            m_reset = m_reset || answer.findAttribute("rst") == "1";
            if (answer.findAttribute("fgt") == "1") {
                m_resetValue = 1;
            }
            m_serverPassword = answer.findAttribute("pwd");
        }
        m_online = false;
        m_pendingError = refusal;
        m_lastError = refusal;
    }

    bool m_online = false;
    int m_loginTimeout = 120;
    time_t m_loginStart = 0;
    time_t m_passwordChangeStart = 0;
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
