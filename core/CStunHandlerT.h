#pragma once

#include <gloox/gloox.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/IHostHandler.h"
#include "core/LeadingDecimal.h"
#include "core/ResolveHostIPv4.h"
#include "core/voice/StunClient.h"
#include "core/voice/UdpSocket.h"

// The STUN side of calls: the server list the XMPP server names, resolved on a thread of its
// own, and the STUN step that runs on every tick over the one UDP socket of calls (which the
// RTP session shares). The resolver never touches this object: it hands its list over through
// a shared record that the tick collects, so the object may go while a look-up still runs.
template <class T>
class CStunHandlerT : public IHostHandler {
  public:
    // What the STUN step does with the address once it has it (or has failed).
    enum PendingAction { NoAction = 0, SendRequest = 1, SendAcceptance = 2 };

    CStunHandlerT() {
        m_callSocket.SetPortTakenNotice([this](int wanted, int taken) {
            Owner().handleLog(gloox::LogLevelWarning, gloox::LogAreaUser,
                              "the call port " + std::to_string(wanted) +
                                  " is held by another program: calls use port " +
                                  std::to_string(taken));
        });
    }
    ~CStunHandlerT() override {
        if (m_resolution != nullptr) {
            m_resolution->stop = true;  // a look-up still running skips the hosts left
        }
    }
    CStunHandlerT(const CStunHandlerT&) = delete;
    CStunHandlerT& operator=(const CStunHandlerT&) = delete;

    std::vector<StunHost> GetHosts() override {
        std::lock_guard<std::mutex> lock(m_listMutex);
        return m_configured;
    }
    void SetResolvedHosts(const std::vector<StunHost>& hosts) override {
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_resolved = hosts;
    }
    std::vector<StunHost> ResolvedHosts() {
        std::lock_guard<std::mutex> lock(m_listMutex);
        return m_resolved;
    }

    // The answer to the STUN list query (65457): the q element's stun/server children with a
    // host and a udp port; a non-empty list is resolved on a thread.
    void HandleStunList(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* query = stanza.findChild("q", "xmlns", "google:jingleinfo");
        const gloox::Tag* stun = query != nullptr ? query->findChild("stun") : nullptr;
        if (stun == nullptr) {
            return;
        }
        std::vector<StunHost> hosts;
        for (const gloox::Tag* server : stun->findChildren("server")) {
            const std::string& host = server->findAttribute("host");
            const std::string& udp = server->findAttribute("udp");
            if (!host.empty() && !udp.empty()) {
                hosts.push_back({host, LeadingDecimal(udp)});
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_listMutex);
            m_configured = hosts;
        }
        if (!hosts.empty()) {
            StartResolver();
        }
    }

    // Whether the server list is still to be asked of `server`: none named yet, or the one
    // known was named by another server. A list lasts across logins to the server that named
    // it; another server's STUN servers may be its own and gone with it (a host that failed and
    // made the login move on to the next one).
    bool NeedsStunList(const std::string& server) {
        std::lock_guard<std::mutex> lock(m_listMutex);
        return m_configured.empty() || server != m_listServer;
    }
    // The list is being asked of `server`: until it answers, a call uses no list another server
    // named, and a look-up still running for one is dropped.
    void AskingForStunList(const std::string& server) {
        {
            std::lock_guard<std::mutex> lock(m_listMutex);
            if (server == m_listServer) {
                return;
            }
            m_listServer = server;
            m_configured.clear();
            m_resolved.clear();
        }
        if (m_resolution != nullptr) {
            m_resolution->stop = true;
            m_resolution.reset();
        }
    }

    // A call starts its STUN step: the address is asked for again, and action follows once it
    // is known or every server was tried.
    void StartStun(PendingAction action) {
        m_pendingAction = action;
        m_stun.Start();
    }
    // The call ended before its STUN step did: the step stops and its action is dropped.
    void CancelStun() {
        m_pendingAction = NoAction;
        m_stun.Stop();
    }
    PendingAction Pending() const { return m_pendingAction; }
    StunClient& Stun() { return m_stun; }
    // The one UDP socket of calls.
    UdpSocket& CallSocket() { return m_callSocket; }

    // Periodic STUN step, run by the tick before the call step: takes a freshly resolved server
    // list, then one STUN step; when it ends (address or failure) the pending action goes to
    // the call engine. Returns the step's result.
    int Tick() {
        CollectResolvedHosts();
        m_stun.SetServers(ResolvedHosts());
        const int result = m_stun.Poll(Owner().Now());
        if ((result == StunClient::kGotAddress || result == StunClient::kAllTried) &&
            m_pendingAction != NoAction) {
            const PendingAction action = m_pendingAction;
            m_pendingAction = NoAction;
            Owner().Jingle().OnStunFinished(action == SendRequest ? "j:r" : "j:a",
                                            m_stun.MappedAddress(), m_stun.MappedPort());
        }
        return result;
    }

    // Whether the STUN step has work: a look-up to collect, a request under way, or an address
    // the call engine awaits.
    bool StunWaiting() const {
        return ResolverRunning() || m_pendingAction != NoAction ||
               m_stun.state() == StunClient::Started || m_stun.state() == StunClient::Waiting;
    }

    // Whether a resolver thread has run and its list has not been collected yet.
    bool ResolverRunning() const { return m_resolution != nullptr; }

  protected:
    std::mutex m_listMutex;
    std::vector<StunHost> m_configured;
    std::vector<StunHost> m_resolved;
    std::string m_listServer;  // the server that named m_configured

  private:
    struct Resolution {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        bool done = false;
        std::vector<StunHost> resolved;
    };

    T& Owner() { return static_cast<T&>(*this); }

    void StartResolver() {
        auto resolution = std::make_shared<Resolution>();
        m_resolution = resolution;
        std::thread([resolution, hosts = GetHosts()] {
            std::vector<StunHost> resolved;
            for (const StunHost& host : hosts) {
                if (resolution->stop) {
                    break;
                }
                std::string address = ResolveHostIPv4(host.host);
                if (!address.empty()) {
                    resolved.push_back({address, host.port});
                }
            }
            std::lock_guard<std::mutex> lock(resolution->mutex);
            resolution->resolved = std::move(resolved);
            resolution->done = true;
        }).detach();
    }

    void CollectResolvedHosts() {
        if (m_resolution == nullptr) {
            return;
        }
        std::vector<StunHost> resolved;
        {
            std::lock_guard<std::mutex> lock(m_resolution->mutex);
            if (!m_resolution->done) {
                return;
            }
            resolved = std::move(m_resolution->resolved);
        }
        m_resolution.reset();
        if (!resolved.empty()) {
            SetResolvedHosts(resolved);
        }
    }

    UdpSocket m_callSocket;
    StunClient m_stun{m_callSocket};
    PendingAction m_pendingAction = NoAction;
    std::shared_ptr<Resolution> m_resolution;
};
