#include "core/xmpp/ExtendedClient.h"

#include <gloox/base64.h>
#include <gloox/connectionbase.h>
#include <gloox/connectionlistener.h>
#include <gloox/delayeddelivery.h>
#include <gloox/error.h>
#include <gloox/iq.h>
#include <gloox/message.h>
#include <gloox/compressionbase.h>
#include <gloox/connectiontcpbase.h>
#include <gloox/rostermanager.h>
#include <gloox/tlsbase.h>
#include <gloox/vcardupdate.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "core/LeadingDecimal.h"
#include "core/xmpp/ClientTls.h"
#include "core/xmpp/NonceRandom.h"
#include "core/xmpp/StanzaCustom.h"
#include "core/xmpp/TcpConnectListener.h"

namespace {

thread_local const gloox::Tag* t_currentStanza = nullptr;

// A stanza goes out when it is written: without this a small write waits for the server's
// (delayed) ack of the one before it, which holds a text or its ack request back by tens of ms.
void sendWithoutDelay(const gloox::ConnectionBase* connection) {
    const auto* tcp = dynamic_cast<const gloox::ConnectionTCPBase*>(connection);
    if (tcp != nullptr && tcp->socket() >= 0) {
        const int on = 1;
        setsockopt(tcp->socket(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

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

// A chat message whose children are texts the library reads itself (one body, subject and
// thread each, plain) and delivery stamps: of the registered stanza extensions only the stamps
// can match it.
bool IsPlainText(const gloox::Tag& tag) {
    if (tag.name() != "message" || tag.findAttribute("type") != "chat" ||
        tag.hasAttribute("xml:lang") ||
        !(tag.xmlns().empty() || tag.xmlns() == gloox::XMLNS_CLIENT)) {
        return false;
    }
    for (const gloox::Tag* child : tag.children()) {
        const std::string& name = child->name();
        const bool text = name == "body" || name == "subject" || name == "thread";
        const bool stamp = (name == "delay" && child->xmlns() == gloox::XMLNS_DELAY) ||
                           (name == "x" && child->xmlns() == gloox::XMLNS_X_DELAY);
        const bool plain = child->attributes().empty() && child->children().empty() &&
                           child->prefix().empty() && tag.findChildren(name).size() == 1;
        if (!stamp && !(text && plain)) {
            return false;
        }
    }
    return true;
}

std::string ChildText(const gloox::Tag& tag, const std::string& name) {
    const gloox::Tag* child = tag.findChild(name);
    return child != nullptr ? child->cdata() : std::string();
}

// A plain text as the library's own message made from its element: addresses, id, texts and
// the stamps as extensions (in the library's order: the current form first).
class PlainText : public gloox::Message {
  public:
    explicit PlainText(const gloox::Tag& tag)
        : gloox::Message(gloox::Message::Chat, gloox::JID(tag.findAttribute("to")),
                         ChildText(tag, "body"), ChildText(tag, "subject"),
                         ChildText(tag, "thread")) {
        setFrom(gloox::JID(tag.findAttribute("from")));
        m_id = tag.findAttribute("id");
        for (const std::string& xmlns : {gloox::XMLNS_DELAY, gloox::XMLNS_X_DELAY}) {
            for (const gloox::Tag* child : tag.children()) {
                if (child->xmlns() == xmlns && (child->name() == "delay" || child->name() == "x")) {
                    addExtension(new gloox::DelayedDelivery(child));
                }
            }
        }
    }
};

// The server's answer that binds the session's resource.
bool IsBindResult(const gloox::Tag& tag) {
    return tag.name() == "iq" && tag.findAttribute("type") == "result" &&
           tag.findChild("bind", "xmlns", gloox::XMLNS_STREAM_BIND) != nullptr;
}

// The iteration count of a SCRAM server-first message ("r=...,s=...,i=..."); -1 when text is
// no such message (another mechanism's challenge).
long ScramIterations(const std::string& text) {
    bool nonce = false;
    bool salt = false;
    std::string count;
    bool counted = false;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, end - start);
        nonce = nonce || part.rfind("r=", 0) == 0;
        salt = salt || part.rfind("s=", 0) == 0;
        if (part.rfind("i=", 0) == 0) {
            count = part.substr(2);
            counted = true;
        }
        start = end + 1;
    }
    return nonce && salt && counted ? LeadingDecimal(count) : -1;
}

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
    for (const gloox::Tag* matched : gloox::StanzaCustom::FindMatches(tag)) {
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
    setEncryptionImpl(new ClientTls(this, *this));
}

ExtendedClient::ExtendedClient(const std::string& server) : gloox::Client(server) {
    registerExtensions();
    setEncryptionImpl(new ClientTls(this, *this));
}

ExtendedClient::~ExtendedClient() {
    m_keptRoster.reset();  // it unregisters itself from this client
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
        track(tag->findAttribute("id"), tag->findAttribute("to"), handler, context, deleteHandler);
    }
    send(tag->clone());
}

void ExtendedClient::sendRaw(const std::string& text, const std::string& id, const std::string& to,
                             gloox::IqHandler* handler, int context, bool deleteHandler) {
    if (handler != nullptr) {
        track(id, to, handler, context, deleteHandler);
    }
    sendRawText(text);
    ++m_rawStanzasSent;
    reportStatistics();
}

void ExtendedClient::send(gloox::Tag* tag) {
    if (tag != nullptr && holding()) {
        m_held.push_back({std::unique_ptr<gloox::Tag>(tag), {}});
        return;
    }
    gloox::Client::send(tag);
}

void ExtendedClient::sendRawText(const std::string& text) {
    if (holding()) {
        m_held.push_back({nullptr, text});
        return;
    }
    gloox::Client::send(text);
}

void ExtendedClient::holdUntilLoggedIn() {
    if (!m_holdUntilLoggedIn) {
        m_holdUntilLoggedIn = true;
        gloox::Client::registerConnectionListener(&m_loginWatch);
    }
}

void ExtendedClient::releaseHeld() {
    const WriteBatch oneWrite(*this);
    m_loggedIn = true;
    std::vector<HeldStanza> held;
    held.swap(m_held);
    for (HeldStanza& stanza : held) {
        if (stanza.tag != nullptr) {
            gloox::Client::send(stanza.tag.release());
        } else {
            gloox::Client::send(stanza.text);
        }
    }
}

void ExtendedClient::dropHeld() {
    m_loggedIn = false;
    m_held.clear();
    m_heldAnswers.clear();
    m_ackAsked = false;
}

void ExtendedClient::setAnswersHeld(bool held) {
    m_answersHeld = held;
}

void ExtendedClient::sendAnswer(gloox::Tag* tag) {
    if (tag == nullptr) {
        return;
    }
    if (m_answersHeld || m_acksDropped) {
        // After a drop, answers of this session would report what it received handled.
        if (!m_acksDropped) {
            m_heldAnswers.emplace_back(tag);
        } else {
            delete tag;
        }
        return;
    }
    send(tag);
}

void ExtendedClient::releaseAnswers() {
    const WriteBatch oneWrite(*this);
    m_answersHeld = false;
    std::vector<std::unique_ptr<gloox::Tag>> answers;
    answers.swap(m_heldAnswers);
    for (std::unique_ptr<gloox::Tag>& answer : answers) {
        send(answer.release());
    }
    if (m_ackAsked) {
        m_ackAsked = false;
        sendAck();
    }
}

void ExtendedClient::dropAnswers() {
    m_answersHeld = false;
    m_acksDropped = true;
    m_heldAnswers.clear();
    m_ackAsked = false;
}

bool ExtendedClient::handleIq(const gloox::IQ& iq) {
    if (iq.subtype() != gloox::IQ::Get || iq.findExtension(gloox::ExtPing) == nullptr) {
        return false;
    }
    auto* answer = new gloox::Tag("iq");
    answer->addAttribute("type", "result");
    answer->addAttribute("id", iq.id());
    if (iq.from()) {
        answer->addAttribute("to", iq.from().full());
    }
    sendAnswer(answer);
    return true;
}

// Acks only: nothing of a stream is resumed, so the server keeps no session for it.
void ExtendedClient::enableStreamManagement() {
    if (m_smState != SmState::Offered) {
        return;
    }
    m_smState = SmState::Asked;
    // The count of stanzas sent begins with the request; the request itself is no stanza.
    m_smSentBase = uint64_t(getStatistics().totalStanzasSent) + uint64_t(m_rawStanzasSent);
    gloox::Client::send("<enable xmlns='" + gloox::XMLNS_STREAM_MANAGEMENT + "'/>");
}

void ExtendedClient::startCounting() {
    m_smState = SmState::Enabled;
    m_smReceived = 0;
    m_smSentBase = uint64_t(getStatistics().totalStanzasSent) + uint64_t(m_rawStanzasSent);
}

uint32_t ExtendedClient::sentStanzaCount() const {
    auto& self = const_cast<ExtendedClient&>(*this);  // the library's statistics are not const
    const uint64_t sent =
        uint64_t(self.getStatistics().totalStanzasSent) + uint64_t(m_rawStanzasSent);
    return uint32_t(sent - m_smSentBase);
}

// Each request costs the server an element to handle and an answer to write; with many texts
// in flight, one a text kept it busy with requests whose answers the next one's made moot.
void ExtendedClient::requestServerAck() {
    if (m_smState == SmState::Asked || m_serverAckAsked) {
        m_serverAckWanted = true;
    } else if (streamManagementEnabled()) {
        m_serverAckAsked = true;
        gloox::Client::send("<r xmlns='" + gloox::XMLNS_STREAM_MANAGEMENT + "'/>");
    }
}

void ExtendedClient::requestWantedServerAck() {
    if (m_serverAckWanted) {
        m_serverAckWanted = false;
        requestServerAck();
    }
}

void ExtendedClient::sendAck() {
    if (streamManagementEnabled() && !m_acksDropped) {
        gloox::Client::send("<a xmlns='" + gloox::XMLNS_STREAM_MANAGEMENT + "' h='" +
                            std::to_string(m_smReceived) + "'/>");
    }
}

bool ExtendedClient::handleStreamManagement(const gloox::Tag& tag) {
    if (tag.xmlns() != gloox::XMLNS_STREAM_MANAGEMENT) {
        return false;
    }
    const std::string& name = tag.name();
    if (name == "enabled" && m_smState == SmState::Asked) {
        m_smState = SmState::Enabled;
        m_smReceived = 0;
        requestWantedServerAck();
    } else if (name == "failed" && m_smState == SmState::Asked) {
        m_smState = SmState::Off;
    } else if (name == "r" && streamManagementEnabled()) {
        if (m_answersHeld) {
            m_ackAsked = true;  // answered with the held answers, counting what is stored by then
        } else {
            sendAck();
        }
    } else if (name == "a" && streamManagementEnabled()) {
        m_serverAckAsked = false;
        requestWantedServerAck();
        if (!m_serverAckListener) {
            return true;
        }
        const std::string& handled = tag.findAttribute("h");
        char* end = nullptr;
        const unsigned long count = std::strtoul(handled.c_str(), &end, 10);
        if (!handled.empty() && end != nullptr && *end == '\0') {
            m_serverAckListener(uint32_t(count));
        }
    }
    return true;
}

void ExtendedClient::countReceived(const gloox::Tag& tag) {
    if (!streamManagementEnabled()) {
        return;
    }
    const std::string& name = tag.name();
    if ((name == "message" || name == "iq" || name == "presence") &&
        (tag.xmlns().empty() || tag.xmlns() == gloox::XMLNS_CLIENT)) {
        ++m_smReceived;
    }
}

bool ExtendedClient::LoginWatch::onTLSConnect(const gloox::CertInfo& info) {
    return IsCertificateTrusted(info);
}

void ExtendedClient::expectAnswer(const std::string& id, const std::string& to,
                                  gloox::IqHandler* handler, int context) {
    if (handler != nullptr) {
        track(id, to, handler, context, false);
    }
}

bool ExtendedClient::isAnswerFrom(const std::string& to, const std::string& from) const {
    const std::string& ownServer = m_jid.server();
    const std::string asked = gloox::JID(to).bare();
    const bool toOwnServer = to.empty() || asked == ownServer;
    if (from.empty()) {
        return toOwnServer || asked == m_jid.bare();
    }
    const std::string sender = gloox::JID(from).bare();
    if (sender.empty()) {
        return false;  // not an address
    }
    if (to.empty()) {
        // The server speaks for the account from its bare JID; a resource is another client.
        const std::string full = gloox::JID(from).full();
        return full == ownServer || full == m_jid.bare();
    }
    return sender == asked;
}

void ExtendedClient::handleReceivedData(const gloox::ConnectionBase* /*connection*/,
                                        const std::string& data) {
    // What the client answers to one read leaves in one write once the read is handled, before
    // the transport reads again.
    const WriteBatch oneWrite(*this);
    m_bytesReceived += data.size();
    if (m_encryption != nullptr && m_encryptionActive) {
        m_encryption->decrypt(data);
    } else if (m_compression != nullptr && m_compressionActive) {
        m_compression->decompress(data);
    } else {
        parseSplit(data);
    }
}

void ExtendedClient::handleDecompressedData(const std::string& data) {
    parseSplit(data);
}

void ExtendedClient::handleDecryptedData(const gloox::TLSBase* /*base*/, const std::string& data) {
    if (m_compression != nullptr && m_compressionActive) {
        m_compression->decompress(data);
    } else {
        parseSplit(data);
    }
}

// The library's decompressed-data entry only parses; it is our way into its private parser.
// Each framed stanza is parsed on its own, so its handlers run while its block is the one on
// offer: a block that arrives with a reply nobody waits for any more (a duplicate) goes with
// it instead of waiting for a later request of the same offset and size.
void ExtendedClient::parseSplit(const std::string& data) {
    for (RawBlockSplitter::Piece& piece : m_rawBlocks.splitPieces(data)) {
        if (piece.xml.empty()) {
            continue;
        }
        m_dispatchedBlock = piece.framed ? &piece.block : nullptr;
        m_dispatchedBlockTaken = false;
        gloox::Client::handleDecompressedData(piece.xml);
        m_dispatchedBlock = nullptr;
        if (m_deferredDisconnect || m_retired || state() == gloox::StateDisconnected) {
            break;  // the stream ended (a parse error, a teardown): the rest is not parsed
        }
    }
}

int ExtendedClient::takeBlock(std::string& data, int offset, int size) {
    if (m_dispatchedBlock == nullptr) {
        return 0;
    }
    if (!m_dispatchedBlockTaken && m_dispatchedBlock->offset == offset &&
        m_dispatchedBlock->size == size) {
        data = std::move(m_dispatchedBlock->data);
        m_dispatchedBlockTaken = true;
    }
    return 1;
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

void ExtendedClient::registerMessageHandler(gloox::MessageHandler* handler) {
    if (handler != nullptr) {
        m_messageHandlers.push_back(handler);
    }
    gloox::Client::registerMessageHandler(handler);
}

void ExtendedClient::removeMessageHandler(gloox::MessageHandler* handler) {
    std::erase(m_messageHandlers, handler);
    gloox::Client::removeMessageHandler(handler);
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

bool ExtendedClient::connectLogin(bool block, const std::string& user, const std::string& code,
                                  const std::string& platform, const std::string& deviceId,
                                  const std::string& version, const std::string& deviceKey) {
    m_loginParams = {};
    m_loginParams[ParamUser] = user;
    m_loginParams[ParamSmsCode] = code;
    m_loginParams[ParamCode] = "0000";
    m_loginParams[ParamPlatform] = platform;
    m_loginParams[ParamDevice] = deviceId;
    m_loginParams[ParamVersion] = version;
    m_loginParams[ParamDeviceKey] = deviceKey;
    return connect(block);
}

bool ExtendedClient::connectAuthCode(bool block, const std::string& user,
                                     const std::string& identity, const std::string& mode,
                                     const std::string& version) {
    m_loginParams = {};
    m_loginParams[ParamUser] = user;
    m_loginParams[ParamIdentity] = identity;
    m_loginParams[ParamNewUser] = mode;
    m_loginParams[ParamVersion] = version;
    if (mode == "forgotPassword") {
        m_loginParams[ParamNewUser].clear();
        m_loginParams[ParamForgotten] = "1";
    }
    return connect(block);
}

bool ExtendedClient::connectSetPassword(bool block, const std::string& user,
                                        const std::string& code, const std::string& deviceKey) {
    m_loginParams = {};
    if (!user.empty() && !code.empty()) {
        m_loginParams[ParamUser] = user;
        m_loginParams[ParamSmsCode] = code;
        m_loginParams[ParamSetPassword] = "1";
        m_loginParams[ParamDeviceKey] = deviceKey;
    }
    return connect(block);
}

void ExtendedClient::setTrustedCertificate(const std::string& path) {
    m_trustedCertificates = {path};
    setCACerts(m_trustedCertificates);
}

void ExtendedClient::registerConnectionListener(gloox::ConnectionListener* listener) {
    gloox::Client::registerConnectionListener(listener);
    if (auto* tcp = dynamic_cast<TcpConnectListener*>(listener)) {
        m_tcpConnectListeners.push_back(tcp);
    }
}

void ExtendedClient::removeConnectionListener(gloox::ConnectionListener* listener) {
    gloox::Client::removeConnectionListener(listener);
    if (auto* tcp = dynamic_cast<TcpConnectListener*>(listener)) {
        m_tcpConnectListeners.remove(tcp);
    }
}

void ExtendedClient::disableRoster(bool keepManager) {
    m_rosterManaged = false;
    gloox::Client::disableRoster();
    if (keepManager && !m_keptRoster) {
        m_keptRoster = std::make_unique<gloox::RosterManager>(this);
    }
}

gloox::RosterManager* ExtendedClient::rosterManager() {
    return m_keptRoster ? m_keptRoster.get() : gloox::Client::rosterManager();
}

void ExtendedClient::handleConnect(const gloox::ConnectionBase* connection) {
    sendWithoutDelay(connection);
    const bool outerConnecting = m_connecting;
    m_connecting = true;
    // Whatever was set on this client, no stream of the program logs in without TLS.
    m_tls = gloox::TLSRequired;
    m_tlsVerified = false;
    // The trusted certificates reach the TLS object on each new connection, before any
    // handshake (the credentials for them are loaded once and shared).
    if (!m_trustedCertificates.empty() && encryptionImpl() != nullptr) {
        encryptionImpl()->setCACerts(m_trustedCertificates);
    }
    for (TcpConnectListener* listener : std::list<TcpConnectListener*>(m_tcpConnectListeners)) {
        listener->onTcpConnect();
    }
    sendStreamHeader();  // in clear: without login attributes
    if (m_block && m_connection != nullptr) {
        m_connection->receive();
    }
    m_connecting = outerConnecting;
}

// The opening element of a connection. In clear it has no login attributes; the first one over
// verified TLS carries them, and they are then forgotten (the SMS code and the mode flags stay
// until the next connect variant rewrites them). The library's restart after SASL sends its own
// plain header.
void ExtendedClient::sendStreamHeader() {
    if (m_connection == nullptr || m_connection->state() != gloox::StateConnected) {
        return;
    }
    const std::string head = StreamHeader::Compose(m_jid.server(), m_namespace, m_xmllang,
                                                   m_tlsVerified ? m_loginParams : LoginParams{});
    // Not through the library's send, which may log: the header may hold an SMS code.
    if (!m_tlsVerified) {
        m_connection->send(head);
        return;
    }
    m_encryption->encrypt(head);
    for (int param = ParamUser; param <= ParamNewUser; ++param) {
        m_loginParams[param].clear();
    }
}

void ExtendedClient::handleHandshakeResult(const gloox::TLSBase* /*base*/, bool success,
                                           gloox::CertInfo& info) {
    if (!success) {
        logInstance().err(gloox::LogAreaClassClientbase,
                          "TLS with " + server() + " failed: nothing of the login was sent");
        disconnect(gloox::ConnTlsFailed);
        return;
    }
    if (!notifyOnTLSConnect(info)) {
        logInstance().err(
            gloox::LogAreaClassClientbase,
            "the certificate of " + server() + " is not trusted: nothing of the login was sent");
        disconnect(gloox::ConnTlsFailed);
        return;
    }
    m_tlsVerified = true;
    logInstance().dbg(gloox::LogAreaClassClientbase,
                      "TLS with " + server() + ": " + info.protocol + ", " + info.cipher);
    sendStreamHeader();
}

// Before verified TLS only the stream's own steps count: a stanza is not the server's to send
// yet, and is dropped. Between <proceed/> and the handshake's end nothing may come at all: what
// the parser hands out then followed <proceed/> in clear, where anyone on the way may have put
// it, and the connection ends.
bool ExtendedClient::arrivedBeforeVerifiedTls(const gloox::Tag& tag) {
    if (m_tlsVerified) {
        return false;
    }
    if (m_encryptionActive) {
        logInstance().err(gloox::LogAreaClassClientbase,
                          "stream data from " + server() + " in clear after the TLS start");
        disconnect(gloox::ConnTlsFailed);
        return true;
    }
    const std::string& name = tag.name();
    if (name == "iq" || name == "message" || name == "presence") {
        logInstance().warn(gloox::LogAreaClassClientbase,
                           "a stanza from " + server() + " before TLS dropped");
        return true;
    }
    return false;
}

// A low iteration count makes every password guess against the proof cheap for whoever reads
// the exchange: the login ends before a proof goes out.
bool ExtendedClient::refusesScramChallenge(const gloox::Tag& tag) {
    if (tag.name() != "challenge" || tag.xmlns() != gloox::XMLNS_STREAM_SASL) {
        return false;
    }
    const long iterations = ScramIterations(gloox::Base64::decode64(tag.cdata()));
    if (iterations < 0 || iterations >= kLeastScramIterations) {
        return false;
    }
    logInstance().err(gloox::LogAreaClassClientbase,
                      server() + " asks for " + std::to_string(iterations) +
                          " SCRAM iterations, fewer than " + std::to_string(kLeastScramIterations) +
                          ": the login ends");
    disconnect(gloox::ConnNoSupportedAuth);
    return true;
}

void ExtendedClient::handleTag(gloox::Tag* tag) {
    if (m_deferredDisconnect || m_retired) {
        return;  // the stream is over: what followed the teardown's cause is not dispatched
    }
    StanzaScope scope(tag);
    if (tag != nullptr && (arrivedBeforeVerifiedTls(*tag) || refusesScramChallenge(*tag))) {
        return;
    }
    if (tag != nullptr) {
        if (handleStreamManagement(*tag)) {
            return;
        }
        countReceived(*tag);
        if (isOverfilledStanza(*tag)) {
            return;
        }
        completeErrorAnswer(*tag);
    }
    if (tag != nullptr &&
        (routeTrackedAnswer(tag) || handleServerHeader(tag) || isForeignRosterPush(*tag))) {
        return;
    }
    if (tag != nullptr && tag->name() == "features" &&
        tag->findChild("sm", "xmlns", gloox::XMLNS_STREAM_MANAGEMENT) != nullptr &&
        m_smState == SmState::Off) {
        m_smState = SmState::Offered;
    }
    if (tag != nullptr && tag->name() == "features" && !m_encryptionActive &&
        tag->findChild("starttls", "xmlns", gloox::XMLNS_STREAM_TLS) == nullptr) {
        logInstance().err(gloox::LogAreaClassClientbase,
                          server() + " offers no TLS: nothing of the login was sent");
    }
    if (tag != nullptr && (tag->name() == "features" || tag->xmlns() == gloox::XMLNS_STREAM_SASL)) {
        NonceRandomScope nonces;  // the library starts SASL and answers its challenges here
        gloox::Client::handleTag(tag);
        return;
    }
    if (tag != nullptr && dispatchPlainText(*tag)) {
        return;
    }
    const bool bound = tag != nullptr && IsBindResult(*tag);
    gloox::Client::handleTag(tag);
    if (bound) {
        // As early as it may be asked for: what the server hands the session before it is on
        // would be covered by no ack.
        enableStreamManagement();
    }
}

// The library matches every received stanza against the filter of each registered extension,
// parsing each filter anew, and the custom extension's filter is long: a backlog of texts spent
// most of its receiving there. A plain text is handed out here as the library would: with its
// stamps as extensions, to the message handlers. The core opens no message sessions, the only other
// receivers the library has.
bool ExtendedClient::dispatchPlainText(gloox::Tag& tag) {
    if (!IsPlainText(tag)) {
        return false;
    }
    logInstance().dbg(gloox::LogAreaXmlIncoming, tag.xml());
    const PlainText message(tag);
    // A handler may end the session: the list is not read after a call that did.
    const std::vector<gloox::MessageHandler*> handlers = m_messageHandlers;
    for (gloox::MessageHandler* handler : handlers) {
        handler->handleMessage(message, nullptr);
        if (m_retired || m_deferredDisconnect) {
            return true;
        }
    }
    reportStatistics();
    return true;
}

// The library finds a stanza's extensions by matching each registered filter against it, at a
// cost that grows with the square of the children a filter selects: a stanza of a few hundred
// kilobytes with tens of thousands of like children would hold the program for minutes. No
// stanza of the protocol has more than a handful of children, so one past the bound is dropped
// before anything matches it. It is counted as received all the same, so the server forgets it
// (it is not handed out again at the next login).
bool ExtendedClient::isOverfilledStanza(const gloox::Tag& tag) {
    const std::string& name = tag.name();
    if ((name != "message" && name != "iq" && name != "presence") ||
        tag.children().size() <= kMostStanzaChildren) {
        return false;
    }
    logInstance().warn(gloox::LogAreaClassClientbase,
                       "a " + name + " from " + tag.findAttribute("from") + " with " +
                           std::to_string(tag.children().size()) + " children dropped");
    return true;
}

// The library's own managers read an error answer's error element without checking that there
// is one, so an answer without it would crash them: it gets an undefined condition. The
// service's own refusals are error answers without it and are read by their children alone.
void ExtendedClient::completeErrorAnswer(gloox::Tag& tag) {
    if (tag.name() != "iq" || tag.findAttribute("type") != "error" ||
        tag.findChild("error") != nullptr) {
        return;
    }
    auto* error = new gloox::Tag(&tag, "error");
    error->addAttribute("type", "cancel");
    new gloox::Tag(error, "undefined-condition", "xmlns", gloox::XMLNS_XMPP_STANZAS);
}

// The library merges every roster push; only the account's own server may send one (no from,
// or the account's bare JID). Others are dropped unanswered.
bool ExtendedClient::isForeignRosterPush(const gloox::Tag& tag) {
    if (tag.name() != "iq" || tag.findAttribute("type") != "set" ||
        tag.findChild("query", "xmlns", gloox::XMLNS_ROSTER) == nullptr) {
        return false;
    }
    const std::string& from = tag.findAttribute("from");
    return !from.empty() && gloox::JID(from).bareJID() != jid().bareJID();
}

// Only the server at the other end of verified TLS answers a login: a header answer in clear is
// the library's plain stream start.
bool ExtendedClient::handleServerHeader(gloox::Tag* tag) {
    if (tag->name() != "stream" || tag->xmlns() != gloox::XMLNS_STREAM ||
        !checkStreamVersion(tag->findAttribute("version")) || !m_tlsVerified) {
        return false;
    }
    HeaderAnswer answer = StreamHeader::Interpret(*tag);
    if (answer.iq) {
        // The same road as an IQ from the server: extensions attached, IQ handlers called.
        gloox::Tag* iq = answer.iq.release();
        handleTag(iq);
        delete iq;
    }
    switch (answer.outcome) {
        case HeaderAnswer::StartStream:
            return false;
        case HeaderAnswer::HandledThenDisconnect:
            disconnect(gloox::ConnNoError);
            return true;
        case HeaderAnswer::Handled:
            if (answer.streamManagement && m_smState == SmState::Off) {
                // A header login has acks on from its answer: both sides count from here.
                startCounting();
            }
            if (answer.loggedIn) {
                completeHeaderLogin();
            }
            return true;
    }
    return true;
}

// A login accepted in the header needs no SASL and no resource binding: the server has bound
// the session. What follows is what the library does once it has bound one itself.
void ExtendedClient::completeHeaderLogin() {
    m_authed = true;
    m_resourceBound = true;
    notifyOnResourceBind(m_jid.resource());
    if (m_rosterManaged && rosterManager() != nullptr) {
        rosterManager()->fill();  // the library reports the connection once the roster is in
        return;
    }
    setPresence();
    notifyStreamEvent(gloox::StreamEventFinished);
    notifyOnConnect();
}

void ExtendedClient::track(const std::string& id, const std::string& to, gloox::IqHandler* handler,
                           int context, bool deleteHandler) {
    std::lock_guard<std::mutex> lock(m_trackedMutex);
    m_tracked[id] = {handler, context, deleteHandler, to};
}

// The library tracks only its own IQ requests; answers to ours are taken out here, before it
// would treat them as unsolicited. Ids are easy to guess: an answer under a tracked id from
// anyone but the one asked is dropped, and the request keeps waiting for the real answer.
bool ExtendedClient::routeTrackedAnswer(gloox::Tag* tag) {
    if (tag->name() != "iq" || !IsAnswerType(tag->findAttribute("type"))) {
        return false;
    }
    const std::string& from = tag->findAttribute("from");
    TrackedRequest request{};
    bool forged = false;
    {
        std::lock_guard<std::mutex> lock(m_trackedMutex);
        auto found = m_tracked.find(tag->findAttribute("id"));
        if (found == m_tracked.end()) {
            return false;
        }
        forged = !isAnswerFrom(found->second.to, from);
        if (!forged) {
            request = found->second;
            m_tracked.erase(found);
        }
    }
    logInstance().dbg(gloox::LogAreaXmlIncoming, tag->xml());
    if (forged) {
        logInstance().warn(gloox::LogAreaClassClientbase,
                           "answer from someone not asked dropped: " + from);
        return true;
    }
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

// The library decodes a whole received TLS buffer in one loop and dispatches each record from
// inside it; tearing the stream down there frees the TLS session that loop and the stream-close
// send still use. So the library's receive step runs first, then any teardown it asked for.
// A send that failed since the last step is torn down after the step, which first reads what
// the server said before it closed (a stream error names the reason better than the transport).
gloox::ConnectionError ExtendedClient::recv(int timeout) {
    m_receiving = true;
    const gloox::ConnectionError result = gloox::Client::recv(timeout);
    m_receiving = false;
    runDeferredTeardown();
    return result;
}

void ExtendedClient::disconnect(gloox::ConnectionError reason) {
    if (m_receiving) {
        if (!m_deferredDisconnect) {
            m_deferredDisconnect = reason;
        }
        return;
    }
    // What the library's Client adds to its base (its own override is private).
    m_authed = false;
    m_resourceBound = false;
    m_tlsVerified = false;
    // What was written before goes first; the stream's close is not held behind a batch.
    flushWrites();
    const int batches = std::exchange(m_writeBatchDepth, 0);
    gloox::ClientBase::disconnect(reason);
    m_writeBatchDepth = batches;
    m_deferredTransportError.reset();  // the transport went down with the stream
}

// The TCP transport reports a failed send from inside that send, which over TLS is inside the
// TLS library's record send: the teardown would free the session under it.
void ExtendedClient::handleDisconnect(const gloox::ConnectionBase* /*connection*/,
                                      gloox::ConnectionError reason) {
    if (m_tlsSendDepth > 0 || m_receiving) {
        if (!m_deferredTransportError) {
            m_deferredTransportError = reason;
        }
        return;
    }
    tearDownTransport(reason);
}

void ExtendedClient::handleEncryptedData(const gloox::TLSBase* base, const std::string& data) {
    if (m_writeBatchDepth > 0) {
        m_batchedWrites += data;
        return;
    }
    ++m_tlsSendDepth;
    gloox::Client::handleEncryptedData(base, data);
    --m_tlsSendDepth;
}

void ExtendedClient::flushWrites() {
    if (m_batchedWrites.empty()) {
        return;
    }
    const std::string data = std::exchange(m_batchedWrites, std::string());
    ++m_tlsSendDepth;
    gloox::Client::handleEncryptedData(encryptionImpl(), data);
    --m_tlsSendDepth;
}

// A stream teardown asked for first (its reason is the one to report; it also takes the
// transport down), then a transport failure that is still unreported.
void ExtendedClient::runDeferredTeardown() {
    if (m_retired) {
        m_deferredDisconnect.reset();
        m_deferredTransportError.reset();
        return;
    }
    if (m_deferredDisconnect) {
        const gloox::ConnectionError reason = *m_deferredDisconnect;
        m_deferredDisconnect.reset();
        disconnect(reason);
    }
    if (m_deferredTransportError) {
        const gloox::ConnectionError reason = *m_deferredTransportError;
        m_deferredTransportError.reset();
        if (m_connection != nullptr && m_connection->state() != gloox::StateDisconnected) {
            tearDownTransport(reason);
        }
    }
}

void ExtendedClient::tearDownTransport(gloox::ConnectionError reason) {
    m_deferredTransportError.reset();
    m_batchedWrites.clear();  // the transport that would carry them is gone
    m_tlsVerified = false;
    gloox::Client::handleDisconnect(m_connection, reason);
}

bool IsCertificateTrusted(const gloox::CertInfo& info) {
    return info.status == gloox::CertOk;
}
