/*
 * Stands in for a network connection. Input queued with queueInput reaches the data handler on
 * recv, sent data collects for takeSent, and byte counts are kept both ways. dropConnection mimics
 * the server closing the link and tells the handler, while disconnect only changes the state.
 */
#include "core/xmpp/FakeConnection.h"

#include <gloox/connectiondatahandler.h>

FakeConnection::FakeConnection(gloox::ConnectionDataHandler* handler)
    : gloox::ConnectionBase(handler) {}

gloox::ConnectionError FakeConnection::connect() {
    // A set m_failConnect makes only the next connect fail, and then clears itself.
    if (m_failConnect) {
        m_failConnect = false;
        return gloox::ConnConnectionRefused;
    }
    m_state = gloox::StateConnected;
    if (m_handler != nullptr) {
        m_handler->handleConnect(this);
    }
    return gloox::ConnNoError;
}

gloox::ConnectionError FakeConnection::recv(int timeout) {
    if (m_state != gloox::StateConnected) {
        return gloox::ConnNotConnected;
    }
    // The timeout is ignored, and all queued input is delivered in order. If a handler drops the
    // connection while handling one chunk, the rest stays queued.
    while (!m_input.empty() && m_state == gloox::StateConnected) {
        std::string data = std::move(m_input.front());
        m_input.pop_front();
        deliver(data);
    }
    return gloox::ConnNoError;
}

bool FakeConnection::send(const std::string& data) {
    if (m_state != gloox::StateConnected) {
        return false;
    }
    m_sent += data;
    if (m_mirror) {
        *m_mirror += data;
    }
    m_bytesOut += static_cast<long int>(data.size());
    return true;
}

gloox::ConnectionError FakeConnection::receive() {
    return recv(0);
}

void FakeConnection::disconnect() {
    m_state = gloox::StateDisconnected;
}

void FakeConnection::getStatistics(long int& totalIn, long int& totalOut) {
    totalIn = m_bytesIn;
    totalOut = m_bytesOut;
}

gloox::ConnectionBase* FakeConnection::newInstance() const {
    // Only the handler is passed on to the new connection.
    return new FakeConnection(m_handler);
}

void FakeConnection::deliver(const std::string& data) {
    m_bytesIn += static_cast<long int>(data.size());
    if (m_handler != nullptr) {
        m_handler->handleReceivedData(this, data);
    }
}

void FakeConnection::queueInput(const std::string& data) {
    m_input.push_back(data);
}

void FakeConnection::dropConnection(gloox::ConnectionError reason) {
    m_state = gloox::StateDisconnected;
    if (m_handler != nullptr) {
        m_handler->handleDisconnect(this, reason);
    }
}

std::string FakeConnection::takeSent() {
    std::string sent;
    sent.swap(m_sent);
    return sent;
}

std::string FakeConnection::ServerStreamHeader(const std::string& domain,
                                               const std::string& extraAttributes) {
    // Non-empty extraAttributes follow version after one space. For example, "a='1'" ends the
    // header with version='1.0' a='1'>.
    return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
           "xmlns:stream='http://etherx.jabber.org/streams' id='fake-stream' from='" +
           domain + "' version='1.0'" + (extraAttributes.empty() ? "" : " " + extraAttributes) +
           ">";
}
