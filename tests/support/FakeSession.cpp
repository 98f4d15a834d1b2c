/*
 * Wraps a CXmppClient whose connection factory builds a FakeConnection each time the library asks
 * for one. The session keeps a pointer to the newest connection and has each connection mirror
 * what it sends into one shared log, which outlives it. A deletion callback clears the pointer
 * only while it still names the deleted connection. Connect() builds on CreateSession(), and
 * Feed() needs a live connection. The free functions pick IQ ids out of the sent text.
 */
#include "tests/support/FakeSession.h"

#include <regex>

FakeSession::FakeSession() : m_client(std::make_unique<CXmppClient>()) {
    m_client->SetTrustedCertificate(FakeConnection::TrustedAuthority());
    m_client->SetConnectionFactory([this](gloox::ConnectionDataHandler* handler) {
        m_wire = new FakeConnection(handler);
        m_wire->mirrorTo(m_sent);
        m_wire->onDeleted([this](FakeConnection* gone) {
            // An older connection deleted after a newer one was made leaves the pointer to the
            // newer one in place.
            if (m_wire == gone) {
                m_wire = nullptr;
            }
        });
        return m_wire;
    });
}

// Members would be destroyed in reverse order, m_wire before m_client; resetting the client first
// lets the deletion callbacks run while m_wire still exists.
FakeSession::~FakeSession() {
    // The client deletes its connections, which tell this session.
    m_client.reset();
}

void FakeSession::CreateSession() {
    m_client->SetAccount(kDomain, kUser);
    std::string jid = std::string(kUser) + "@" + kDomain + "/mv";
    m_client->InstallSession(m_client->NewLibraryClient(gloox::JID(jid), "secret"));
    m_client->RouteCustomIqs(*m_client->Session());
}

void FakeSession::Connect() {
    CreateSession();
    m_client->Session()->connect(false);
    // deliver() first runs the pending STARTTLS and TLS steps, so the header reaches the client
    // over the secured stream.
    m_wire->deliver(FakeConnection::ServerStreamHeader(kDomain));
}

void FakeSession::ConnectConfigured() {
    Connect();
    m_client->ConfigureSession(*m_client->Session(), 1);
    TakeSent();
}

void FakeSession::Feed(const std::string& xml) {
    m_wire->deliver(xml);
}

std::string FakeSession::TakeSent() {
    std::string sent;
    sent.swap(*m_sent);
    return sent;
}

std::vector<std::string> SentIqIds(const std::string& sent) {
    std::vector<std::string> ids;
    // Only single-quoted ids in an opening <iq tag are matched: "<iq type='get' id='a1'>" yields
    // "a1".
    const std::regex iq("<iq [^>]*id='([^']+)'");
    for (auto it = std::sregex_iterator(sent.begin(), sent.end(), iq); it != std::sregex_iterator();
         ++it) {
        ids.push_back((*it)[1]);
    }
    return ids;
}

std::string IdOfLastSentIqWith(const std::string& sent, const std::string& text) {
    const size_t at = sent.rfind(text);
    // The id returned is the first id=' after the last <iq that begins before the text. If either
    // search fails, npos is carried through to the single check below.
    const size_t iq = at == std::string::npos ? at : sent.rfind("<iq", at);
    const size_t id = iq == std::string::npos ? iq : sent.find("id='", iq);
    if (id == std::string::npos) {
        return "";
    }
    return sent.substr(id + 4, sent.find('\'', id + 4) - id - 4);
}
