#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/IHostHandler.h"
#include "core/LeadingDecimal.h"

// The STUN host lists for calls. The resolver thread reads and fills them through IHostHandler,
// so both lists are guarded by one mutex.
template <class T>
class CStunHandlerT : public IHostHandler {
  public:
    CStunHandlerT() = default;
    ~CStunHandlerT() override { StopFlag() = true; }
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

    // The answer to the STUN list query (65457): the q element's stun/server children.
    void HandleStunList(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* query = stanza.findChild("q", "xmlns", "google:jingleinfo");
        const gloox::Tag* stun = query != nullptr ? query->findChild("stun") : nullptr;
        if (stun == nullptr) {
            return;
        }
        std::vector<StunHost> hosts;
        for (const gloox::Tag* server : stun->findChildren("server")) {
            hosts.push_back(
                {server->findAttribute("host"), LeadingDecimal(server->findAttribute("udp"))});
        }
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_configured = hosts;
    }

    // Periodic STUN step, run by the tick before the call step.
    void Tick() {}

    // Set at process exit so that a running resolver thread stops.
    static std::atomic<bool>& StopFlag() {
        static std::atomic<bool> stop{false};
        return stop;
    }

  protected:
    std::mutex m_listMutex;
    std::vector<StunHost> m_configured;
    std::vector<StunHost> m_resolved;
};
