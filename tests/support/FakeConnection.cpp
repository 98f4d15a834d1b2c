/*
 * An in-memory gloox transport that plays the server's side of a connection for a test. connect()
 * resets the negotiation. Each send() records what the client wrote, in clear or decrypted through
 * a FakeTlsServer. While still in clear, send() lets answerInClear() put the server's stream
 * header, STARTTLS offer and proceed into m_pending. pump() hands those pending server bytes to
 * the handler ahead of any scripted input, so deliver() and recv() pass scripted input only once
 * the phase is Secured, unless the connection is Plain. Scripted input is encrypted by onTheWire()
 * as it is taken, and recv() can split it into buffers of a set size.
 */
#include "tests/support/FakeConnection.h"

#include <gloox/connectiondatahandler.h>

#include <algorithm>

#include "tests/support/FakeTlsServer.h"
#include "tests/support/TestAuthority.h"

namespace {

constexpr const char* kTlsFeatures =
    "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
    "</stream:features>";
constexpr const char* kProceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
// Steps of the handshake and of the stream starts that follow one another at most.
constexpr int kMostSteps = 64;

// The value of the attribute `name` in the first opening stream element of text ("" if none).
std::string StreamAttribute(const std::string& text, const std::string& name) {
    const size_t stream = text.find("<stream:stream");
    // When there is no opening stream element, npos is carried into end, so the single check below
    // covers both misses.
    const size_t end = stream == std::string::npos ? stream : text.find('>', stream);
    if (end == std::string::npos) {
        return {};
    }
    const std::string head = text.substr(stream, end - stream);
    // Single quotes are tried before double ones, and the key needs a leading blank: for
    // "<stream:stream to='d' version='1.0'" and name "to" the key " to='" matches and "d" is
    // returned. A value with no closing quote runs to the end of the head, since substr clamps the
    // npos-based length.
    for (const char quote : {'\'', '"'}) {
        const std::string key = " " + name + "=" + quote;
        const size_t at = head.find(key);
        if (at != std::string::npos) {
            const size_t from = at + key.size();
            return head.substr(from, head.find(quote, from) - from);
        }
    }
    return {};
}

}  // namespace

FakeConnection::FakeConnection(gloox::ConnectionDataHandler* handler, Security security)
    : gloox::ConnectionBase(handler), m_security(security) {}

std::string FakeConnection::TrustedAuthority() {
    return mireval::test::TestAuthority::Trusted().certificatePath();
}

FakeConnection::~FakeConnection() {
    if (m_onDeleted) {
        m_onDeleted(this);
    }
}

gloox::ConnectionError FakeConnection::connect() {
    // A failure set by failNextConnect() is spent by this one call, so the connect after it goes
    // through.
    if (m_failConnect) {
        m_failConnect = false;
        return gloox::ConnConnectionRefused;
    }
    m_state = gloox::StateConnected;
    // Each connection negotiates anew.
    m_phase = Opening;
    m_tls.reset();
    m_pending.clear();
    // m_clear keeps growing across connections; answerInClear() searches only from this mark, so a
    // header sent on an earlier connection cannot set off the offer again.
    m_clearSinceConnect = m_clear.size();
    if (m_handler != nullptr) {
        m_handler->handleConnect(this);
    }
    return gloox::ConnNoError;
}

// Queued input goes on the wire as it is taken (encrypted once TLS runs), and is handed over
// in buffers of the size set, as a socket's reads hand it over.
gloox::ConnectionError FakeConnection::recv(int /*timeout*/) {
    ++m_recvCalls;
    if (m_state != gloox::StateConnected) {
        return gloox::ConnNotConnected;
    }
    pump();
    // With StartTls, queued input stays in m_input until the handshake is done, so the client
    // never sees scripted stanzas in clear.
    if (m_phase != Secured && m_security != Plain && m_state == gloox::StateConnected) {
        return gloox::ConnNoError;  // scripted input waits for the secured stream
    }
    // Every queued item is turned into wire bytes before anything is handed over, so once Secured
    // the items become records in queue order.
    while (!m_input.empty()) {
        m_wireInput += onTheWire(m_input.front());
        m_input.pop_front();
    }
    // With a buffer size set, one recv() hands over at most that many bytes and leaves the rest:
    // 10 bytes with size 4 go out as 4, 4 and 2 over three calls. With size 0 the first pass takes
    // everything and the second finds nothing and stops.
    do {
        const size_t taken =
            m_bufferSize > 0 ? std::min(m_bufferSize, m_wireInput.size()) : m_wireInput.size();
        // The handler may disconnect while handling a buffer; the loop then stops and the rest
        // stays in m_wireInput.
        if (taken == 0 || m_state != gloox::StateConnected) {
            break;
        }
        const std::string buffer = m_wireInput.substr(0, taken);
        m_wireInput.erase(0, taken);
        handOver(buffer);
    } while (m_bufferSize == 0);
    return gloox::ConnNoError;
}

size_t FakeConnection::waitingBytes() const {
    // Queued items are counted before encryption, so once Secured this can differ from the number
    // of bytes later handed over.
    size_t bytes = m_wireInput.size();
    for (const std::string& data : m_input) {
        bytes += data.size();
    }
    return bytes;
}

bool FakeConnection::send(const std::string& data) {
    if (m_state != gloox::StateConnected) {
        return false;
    }
    ++m_sendCalls;
    m_bytesOut += static_cast<long int>(data.size());
    std::string read = data;
    // From the proceed on, everything the client writes goes through the TLS server. Handshake
    // bytes yield no plain text, and the server's handshake answers wait in m_pending for pump().
    if (m_phase == Handshake || m_phase == Secured) {
        read = m_tls->fromClient(data);
        m_pending += m_tls->takeToClient();
        // A failed handshake never reaches this point, so the phase stays Handshake and scripted
        // input is held back.
        if (m_tls->handshakeDone()) {
            m_phase = Secured;
        }
    } else {
        m_clear += data;
    }
    m_sent += read;
    if (m_mirror) {
        *m_mirror += read;
    }
    // This check comes after the phase update, so the client's TLS bytes are never scanned as
    // clear text.
    if (m_phase == Opening || m_phase == TlsOffered) {
        answerInClear();
    }
    return true;
}

void FakeConnection::answerInClear() {
    if (m_security == Plain) {
        return;
    }
    const std::string clear = m_clear.substr(m_clearSinceConnect);
    // The domain in the client's 'to' attribute chooses the certificate the TLS server presents.
    if (m_phase == Opening && clear.find("<stream:stream") != std::string::npos) {
        const std::string domain = StreamAttribute(clear, "to");
        m_pending += ServerStreamHeader(domain) + kTlsFeatures;
        m_tls = std::make_unique<mireval::test::FakeTlsServer>(
            mireval::test::TestAuthority::Trusted().credentialsFor(domain));
        m_phase = TlsOffered;
    }
    // Both steps can happen in one call when the header and starttls came together, because the
    // phase has just moved to TlsOffered.
    if (m_phase == TlsOffered && clear.find("<starttls") != std::string::npos) {
        m_pending += kProceed;
        m_phase = Handshake;
    }
}

void FakeConnection::pump() {
    // Handing bytes over can make the client send, and send() can add to m_pending again; the loop
    // keeps delivering those answers, at most kMostSteps times.
    for (int step = 0; step < kMostSteps && !m_pending.empty(); ++step) {
        if (m_state != gloox::StateConnected) {
            m_pending.clear();
            return;
        }
        std::string bytes;
        // Swapping empties m_pending before the handler runs, so bytes added by the client's reply
        // are kept for the next step and not overwritten.
        bytes.swap(m_pending);
        handOver(bytes);
    }
}

void FakeConnection::handOver(const std::string& bytes) {
    m_bytesIn += static_cast<long int>(bytes.size());
    if (m_handler != nullptr) {
        m_handler->handleReceivedData(this, bytes);
    }
}

std::string FakeConnection::onTheWire(const std::string& data) {
    if (m_phase != Secured) {
        return data;
    }
    m_tls->toClient(data);
    return m_tls->takeToClient();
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
    // The new instance shares only the handler and has the default StartTls security; no other
    // state is carried over.
    return new FakeConnection(m_handler);
}

void FakeConnection::deliver(const std::string& data) {
    pump();
    if (m_phase != Secured && m_security != Plain) {
        return;  // the client left before TLS ran: nothing of the script reaches it
    }
    // pump() runs again afterwards to deliver any server bytes that the client's reply to this
    // input made due.
    handOver(onTheWire(data));
    pump();
}

void FakeConnection::queueInput(const std::string& data) {
    m_input.push_back(data);
}

void FakeConnection::dropConnection(gloox::ConnectionError reason) {
    // The state changes before the handler is told, so a send() from inside handleDisconnect
    // returns false.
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
    // Extra attributes get a separating blank only when some are given.
    return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
           "xmlns:stream='http://etherx.jabber.org/streams' id='fake-stream' from='" +
           domain + "' version='1.0'" + (extraAttributes.empty() ? "" : " " + extraAttributes) +
           ">";
}
