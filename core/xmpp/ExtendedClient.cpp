#include "core/xmpp/ExtendedClient.h"

#include <gloox/delayeddelivery.h>
#include <gloox/error.h>
#include <gloox/iq.h>
#include <gloox/vcardupdate.h>

#include <cstdio>
#include <memory>

#include "core/xmpp/StanzaCustom.h"

namespace {

thread_local const gloox::Tag* t_currentStanza = nullptr;

// Keeps the stanza visible to handlers while it is dispatched; restores the outer one.
class StanzaScope {
  public:
    explicit StanzaScope(const gloox::Tag* tag) : m_previous(t_currentStanza) {
        t_currentStanza = tag;
    }
    ~StanzaScope() { t_currentStanza = m_previous; }
    StanzaScope(const StanzaScope&) = delete;
    StanzaScope& operator=(const StanzaScope&) = delete;

  private:
    const gloox::Tag* m_previous;
};

bool IsAnswerType(const std::string& type) {
    return type == "result" || type == "error";
}

// The IQ object the library would have made for tag, with the extensions a tracked answer's
// handler reads: the custom children and the error.
std::unique_ptr<gloox::IQ> MakeAnswer(const gloox::Tag& tag) {
    auto type = tag.findAttribute("type") == "result" ? gloox::IQ::Result : gloox::IQ::Error;
    auto iq = std::make_unique<gloox::IQ>(type, gloox::JID(tag.findAttribute("to")),
                                          tag.findAttribute("id"));
    iq->setFrom(gloox::JID(tag.findAttribute("from")));
    static const gloox::StanzaCustom filter;
    for (const gloox::Tag* matched : tag.findTagList(filter.filterString())) {
        iq->addExtension(new gloox::StanzaCustom(matched));
    }
    if (const gloox::Tag* error = tag.findChild("error")) {
        iq->addExtension(new gloox::Error(error));
    }
    return iq;
}

}  // namespace

ExtendedClient::ExtendedClient(const gloox::JID& jid, const std::string& password, int port)
    : gloox::Client(jid, password, port) {
    registerExtensions();
}

ExtendedClient::ExtendedClient(const std::string& server) : gloox::Client(server) {
    registerExtensions();
}

ExtendedClient::~ExtendedClient() {
    std::lock_guard<std::mutex> lock(m_trackedMutex);
    for (auto& entry : m_tracked) {
        if (entry.second.deleteHandler) {
            delete entry.second.handler;
        }
    }
}

void ExtendedClient::registerExtensions() {
    registerStanzaExtension(new gloox::StanzaCustom());
    registerStanzaExtension(new gloox::DelayedDelivery());
    registerStanzaExtension(new gloox::VCardUpdate());
}

void ExtendedClient::sendTracked(gloox::Tag* tag, gloox::IqHandler* handler, int context,
                                 bool deleteHandler) {
    if (tag == nullptr) {
        return;
    }
    if (handler != nullptr) {
        if (tag->findAttribute("id").empty()) {
            tag->addAttribute("id", makeTrackedId());
        }
        track(tag->findAttribute("id"), handler, context, deleteHandler);
    }
    send(tag->clone());
}

void ExtendedClient::sendRaw(const std::string& text, const std::string& id,
                             gloox::IqHandler* handler, int context, bool deleteHandler) {
    if (handler != nullptr) {
        track(id, handler, context, deleteHandler);
    }
    send(text);
    ++m_rawStanzasSent;
    reportStatistics();
}

std::string ExtendedClient::makeTrackedId() {
    char id[32];
    auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
    std::snprintf(id, sizeof id, "uid:%08x:%08x", address, ++m_nextTrackedId);
    return id;
}

size_t ExtendedClient::trackedCount() const {
    std::lock_guard<std::mutex> lock(m_trackedMutex);
    return m_tracked.size();
}

void ExtendedClient::registerStatisticsHandler(gloox::StatisticsHandler* handler) {
    m_statisticsHandler = handler;
    gloox::Client::registerStatisticsHandler(handler);
}

void ExtendedClient::removeStatisticsHandler() {
    m_statisticsHandler = nullptr;
    gloox::Client::removeStatisticsHandler();
}

const gloox::Tag* ExtendedClient::currentStanza() {
    return t_currentStanza;
}

void ExtendedClient::handleTag(gloox::Tag* tag) {
    StanzaScope scope(tag);
    if (tag != nullptr && routeTrackedAnswer(tag)) {
        return;
    }
    gloox::Client::handleTag(tag);
}

void ExtendedClient::track(const std::string& id, gloox::IqHandler* handler, int context,
                           bool deleteHandler) {
    std::lock_guard<std::mutex> lock(m_trackedMutex);
    m_tracked[id] = {handler, context, deleteHandler};
}

// The library tracks only its own IQ requests; answers to ours are taken out here, before it
// would treat them as unsolicited.
bool ExtendedClient::routeTrackedAnswer(gloox::Tag* tag) {
    if (tag->name() != "iq" || !IsAnswerType(tag->findAttribute("type"))) {
        return false;
    }
    TrackedRequest request{};
    {
        std::lock_guard<std::mutex> lock(m_trackedMutex);
        auto found = m_tracked.find(tag->findAttribute("id"));
        if (found == m_tracked.end()) {
            return false;
        }
        request = found->second;
        m_tracked.erase(found);
    }
    logInstance().dbg(gloox::LogAreaXmlIncoming, tag->xml());
    std::unique_ptr<gloox::IQ> answer = MakeAnswer(*tag);
    request.handler->handleIqID(*answer, request.context);
    if (request.deleteHandler) {
        delete request.handler;
    }
    return true;
}

void ExtendedClient::reportStatistics() {
    if (m_statisticsHandler == nullptr) {
        return;
    }
    gloox::StatisticsStruct stats = getStatistics();
    stats.totalStanzasSent += m_rawStanzasSent;
    m_statisticsHandler->handleStatistics(stats);
}

bool IsCertificateTrusted(const gloox::CertInfo& info) {
    return info.status == gloox::CertOk;
}
