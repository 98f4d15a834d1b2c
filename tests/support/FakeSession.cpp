#include "tests/support/FakeSession.h"

FakeSession::FakeSession() : m_client(std::make_unique<CXmppClient>()) {
    m_client->SetConnectionFactory([this](gloox::ConnectionDataHandler* handler) {
        m_wire = new FakeConnection(handler);
        m_wire->mirrorTo(m_sent);
        return m_wire;
    });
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
    m_wire->deliver(FakeConnection::ServerStreamHeader(kDomain));
}

void FakeSession::Feed(const std::string& xml) {
    m_wire->deliver(xml);
}

std::string FakeSession::TakeSent() {
    std::string sent;
    sent.swap(*m_sent);
    return sent;
}
