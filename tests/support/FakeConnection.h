#pragma once

#include <gloox/connectionbase.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

// A transport for tests: records every byte the client sends and feeds it scripted server
// input, so a library client runs without a network.
//
//     auto client = std::make_unique<ExtendedClient>(gloox::JID("1@d/mv"), "pw");
//     auto* wire = new FakeConnection(client.get());
//     client->setConnectionImpl(wire);   // the client owns it
//     client->connect(false);            // "connected"; the stream header is in wire->sent()
//     wire->deliver(FakeConnection::ServerStreamHeader("d"));
//     wire->queueInput("<iq .../>");     // delivered by the client's next recv()
class FakeConnection : public gloox::ConnectionBase {
  public:
    explicit FakeConnection(gloox::ConnectionDataHandler* handler);
    ~FakeConnection() override;

    gloox::ConnectionError connect() override;
    // Delivers the queued input.
    gloox::ConnectionError recv(int timeout) override;
    bool send(const std::string& data) override;
    gloox::ConnectionError receive() override;
    void disconnect() override;
    void getStatistics(long int& totalIn, long int& totalOut) override;
    gloox::ConnectionBase* newInstance() const override;

    // Server input, handed to the client now.
    void deliver(const std::string& data);
    // Server input, handed to the client by its next recv().
    void queueInput(const std::string& data);
    // Makes each recv() hand over at most `bytes` of the queued input, as a socket read into a
    // buffer of that size does (0, the default: everything queued at once).
    void serveInBuffersOf(size_t bytes) { m_bufferSize = bytes; }
    // Queued input not yet handed over, in bytes.
    size_t waitingBytes() const;
    // How many times recv() was called.
    int recvCalls() const { return m_recvCalls; }
    // The connection drops as if the server closed it.
    void dropConnection(gloox::ConnectionError reason);
    // Makes the next connect() fail.
    void failNextConnect() { m_failConnect = true; }

    // Calls gone with this connection when the library deletes it.
    void onDeleted(std::function<void(FakeConnection*)> gone) { m_onDeleted = std::move(gone); }

    // Also appends everything sent to log, which outlives this connection.
    void mirrorTo(std::shared_ptr<std::string> log) { m_mirror = std::move(log); }

    // Everything sent so far, and the same with the record emptied.
    const std::string& sent() const { return m_sent; }
    std::string takeSent();

    // An opening stream element as a server sends it (version 1.0, which the library needs).
    static std::string ServerStreamHeader(const std::string& domain,
                                          const std::string& extraAttributes = "");

  private:
    std::string m_sent;
    std::shared_ptr<std::string> m_mirror;
    std::function<void(FakeConnection*)> m_onDeleted;
    std::deque<std::string> m_input;
    long int m_bytesIn = 0;
    long int m_bytesOut = 0;
    bool m_failConnect = false;
    size_t m_bufferSize = 0;
    int m_recvCalls = 0;
};
