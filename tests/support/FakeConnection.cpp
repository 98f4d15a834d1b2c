#include "tests/support/FakeConnection.h"

#include <gloox/connectiondatahandler.h>

#include <algorithm>

FakeConnection::FakeConnection(gloox::ConnectionDataHandler* handler)
    : gloox::ConnectionBase(handler) {}

FakeConnection::~FakeConnection() {
    if (m_onDeleted) {
        m_onDeleted(this);
    }
}

gloox::ConnectionError FakeConnection::connect() {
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
    ++m_recvCalls;
    if (m_state != gloox::StateConnected) {
        return gloox::ConnNotConnected;
    }
    if (m_bufferSize > 0) {
        std::string buffer;
        while (!m_input.empty() && buffer.size() < m_bufferSize) {
            std::string& next = m_input.front();
            const size_t taken = std::min(next.size(), m_bufferSize - buffer.size());
            buffer += next.substr(0, taken);
            next.erase(0, taken);
            if (next.empty()) {
                m_input.pop_front();
            }
        }
        if (!buffer.empty()) {
            deliver(buffer);
        }
        return gloox::ConnNoError;
    }
    while (!m_input.empty() && m_state == gloox::StateConnected) {
        std::string data = std::move(m_input.front());
        m_input.pop_front();
        deliver(data);
    }
    return gloox::ConnNoError;
}

size_t FakeConnection::waitingBytes() const {
    size_t bytes = 0;
    for (const std::string& data : m_input) {
        bytes += data.size();
    }
    return bytes;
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
    return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
           "xmlns:stream='http://etherx.jabber.org/streams' id='fake-stream' from='" +
           domain + "' version='1.0'" + (extraAttributes.empty() ? "" : " " + extraAttributes) +
           ">";
}
