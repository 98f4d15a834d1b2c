#pragma once

#include <gloox/connectionbase.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace mireval::test {
class FakeTlsServer;
}

// A transport for tests: records every byte the client sends and feeds it scripted server
// input, so a library client runs without a network. As a server does, it first offers
// STARTTLS and takes the client through TLS with a certificate of the trusted test authority
// (TrustedAuthority(), which the client must trust): the scripted input is then the server's
// side of the secured stream, and sent() what the server reads there.
//
//     auto client = std::make_unique<ExtendedClient>(gloox::JID("1@d/mv"), "pw");
//     client->setTrustedCertificate(FakeConnection::TrustedAuthority());
//     auto* wire = new FakeConnection(client.get());
//     client->setConnectionImpl(wire);   // the client owns it
//     client->connect(false);            // "connected"; the stream header is in wire->sent()
//     wire->deliver(FakeConnection::ServerStreamHeader("d"));  // after STARTTLS and TLS
//     wire->queueInput("<iq .../>");     // delivered by the client's next recv()
class FakeConnection : public gloox::ConnectionBase {
  public:
    enum Security {
        StartTls,  // offers STARTTLS with a certificate of the trusted test authority
        Plain,     // offers nothing by itself: the script answers the client's first header
    };

    explicit FakeConnection(gloox::ConnectionDataHandler* handler, Security security = StartTls);
    ~FakeConnection() override;

    gloox::ConnectionError connect() override;
    // Delivers the queued input.
    gloox::ConnectionError recv(int timeout) override;
    bool send(const std::string& data) override;
    gloox::ConnectionError receive() override;
    void disconnect() override;
    void getStatistics(long int& totalIn, long int& totalOut) override;
    gloox::ConnectionBase* newInstance() const override;

    // Server input, handed to the client now (after the STARTTLS and TLS steps still due).
    void deliver(const std::string& data);
    // Takes the client through the STARTTLS and TLS steps that are due, and no further.
    void negotiate() { pump(); }
    // Server input, handed to the client by its next recv().
    void queueInput(const std::string& data);
    // Makes each recv() hand over at most `bytes` of the queued input, as a socket read into a
    // buffer of that size does (0, the default: everything queued at once).
    void serveInBuffersOf(size_t bytes) { m_bufferSize = bytes; }
    // Queued input not yet handed over, in bytes.
    size_t waitingBytes() const;
    // How many times recv() was called.
    int recvCalls() const { return m_recvCalls; }
    // How many times send() was called while connected: each one a write to a socket.
    int sendCalls() const { return m_sendCalls; }
    // The connection drops as if the server closed it.
    void dropConnection(gloox::ConnectionError reason);
    // Makes the next connect() fail.
    void failNextConnect() { m_failConnect = true; }

    // Calls gone with this connection when the library deletes it.
    void onDeleted(std::function<void(FakeConnection*)> gone) { m_onDeleted = std::move(gone); }

    // Also appends everything sent to log, which outlives this connection.
    void mirrorTo(std::shared_ptr<std::string> log) { m_mirror = std::move(log); }

    // Everything sent so far as the server reads it (decrypted once TLS runs), and the same
    // with the record emptied.
    const std::string& sent() const { return m_sent; }
    std::string takeSent();
    // What the client sent before TLS ran: what anyone on the way could read.
    const std::string& sentInClear() const { return m_clear; }
    // Whether the stream runs over TLS.
    bool secured() const { return m_phase == Secured; }

    // The PEM certificate of the authority whose certificates the StartTls connections present.
    static std::string TrustedAuthority();

    // An opening stream element as a server sends it (version 1.0, which the library needs).
    static std::string ServerStreamHeader(const std::string& domain,
                                          const std::string& extraAttributes = "");

  private:
    enum Phase { Opening, TlsOffered, Handshake, Secured };

    // Hands the client the server's steps of STARTTLS and TLS that are due.
    void pump();
    // Hands bytes to the client as they travel.
    void handOver(const std::string& bytes);
    // The server's automatic answers to what the client sent in clear.
    void answerInClear();
    // Server input as it travels: encrypted once TLS runs.
    std::string onTheWire(const std::string& data);

    Security m_security;
    Phase m_phase = Opening;
    std::unique_ptr<mireval::test::FakeTlsServer> m_tls;
    std::string m_pending;  // server bytes due to the client before any scripted input
    std::string m_clear;
    size_t m_clearSinceConnect = 0;  // where the clear bytes of this connection start
    std::string m_wireInput;         // queued input as it travels, not handed over yet
    std::string m_sent;
    std::shared_ptr<std::string> m_mirror;
    std::function<void(FakeConnection*)> m_onDeleted;
    std::deque<std::string> m_input;
    long int m_bytesIn = 0;
    long int m_bytesOut = 0;
    bool m_failConnect = false;
    size_t m_bufferSize = 0;
    int m_recvCalls = 0;
    int m_sendCalls = 0;
};
