/*
 * Keeps one call's RTP state (the peer endpoint, its timestamp word, and the send and receive
 * sequences) around the shared UdpSocket, and hands received voice to an IJingleHandler sink.
 * SetPeer and ClearPeer re-point the session. SendVoice and SendProbe number and build a packet
 * under the mutex and send it outside the mutex. The receive calls read one datagram at a time
 * with a 1 µs wait. Socket calls never run under m_mutex.
 */
#include "core/voice/RtpSession.h"

#include <string_view>

#include "core/IJingleHandler.h"

int RtpSession::SetPeer(uint32_t timestampWord, int localPortLabel, const std::string& host,
                        int port) {
    UdpEndpoint peer;
    // The endpoint is parsed before the lock is taken, so a bad host leaves the current peer and
    // sequences as they were.
    if (timestampWord == 0 || localPortLabel <= 0 || !UdpEndpoint::FromDotted(host, port, peer)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timestampWord = timestampWord;
    m_sendSequence = 0;
    m_receivedSequence = 0;
    m_peerHost = host;
    m_peer = peer;
    return 1;
}

void RtpSession::ClearPeer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sendSequence = 0;
    m_receivedSequence = 0;
    m_peerHost.clear();
    m_peer = UdpEndpoint{};
}

std::string RtpSession::PeerHost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peerHost;
}

int RtpSession::PeerPort() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peer.port;
}

uint16_t RtpSession::LastReceivedSequence() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receivedSequence;
}

void RtpSession::SetSink(IJingleHandler* sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = sink;
}

// Both senders call this with m_mutex held. The sequence advances only for a packet that was
// built, and it wraps from 65535 to 0 as a uint16_t.
std::string RtpSession::NextPacket(uint32_t timestamp, uint16_t profile,
                                   const std::string& extension, const char* payload, int length) {
    const std::string_view voice = payload != nullptr && length > 0
                                       ? std::string_view(payload, static_cast<size_t>(length))
                                       : std::string_view();
    std::string packet =
        BuildRtpPacket(m_sendSequence, timestamp, kRtpVoicePayloadType, profile, extension, voice);
    if (!packet.empty()) {
        ++m_sendSequence;
    }
    return packet;
}

int RtpSession::SendVoice(const char* payload, int length) {
    std::string packet;
    UdpEndpoint to;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Port 0 marks no peer; ClearPeer and a default UdpEndpoint both leave it.
        if (m_peer.port == 0 || payload == nullptr || length <= 0) {
            return 0;
        }
        packet = NextPacket(m_timestampWord, 0, std::string(), payload, length);
        // The endpoint is copied so the send after the lock goes to the peer the packet was
        // numbered for, even if SetPeer runs meanwhile.
        to = m_peer;
    }
    if (packet.empty()) {
        return 0;
    }
    return m_socket.SendTo(packet.data(), static_cast<int>(packet.size()), to);
}

int RtpSession::SendProbe(uint16_t profile, const std::string& user, const UdpEndpoint& to) {
    std::string packet;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Probes take numbers from the same send sequence as voice, so each probe sent during a
        // call moves the voice numbering on by one.
        packet = NextPacket(m_timestampWord, profile, user, nullptr, 0);
    }
    if (packet.empty()) {
        return 0;
    }
    return m_socket.SendTo(packet.data(), static_cast<int>(packet.size()), to);
}

RtpSession::Received RtpSession::ReceiveFrom(const UdpEndpoint& expected, RtpPacket& packet) {
    char datagram[kRtpReceiveSize];
    UdpEndpoint sender;
    const int got = m_socket.Receive(datagram, sizeof datagram, 1, &sender);
    if (got < 0) {
        return Received::Error;
    }
    if (got == 0) {
        return Received::Nothing;
    }
    // The sender is checked before parsing, so a stranger's datagram is never parsed and never
    // touches m_receivedSequence.
    if (!(sender == expected)) {
        return Received::Foreign;
    }
    if (!ParseRtpPacket(datagram, static_cast<size_t>(got), packet)) {
        return Received::Malformed;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The last accepted sequence is stored as it came, without comparison, so repeated or
    // reordered packets pass through.
    m_receivedSequence = packet.sequence;
    return Received::Packet;
}

RtpSession::Received RtpSession::Poll() {
    UdpEndpoint peer;
    IJingleHandler* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        peer = m_peer;
        sink = m_sink;
    }
    // The copies taken under the lock serve the whole step, so a concurrent ClearPeer or SetSink
    // takes effect from the next Poll.
    if (peer.port == 0 || sink == nullptr) {
        return Received::Nothing;
    }
    RtpPacket packet;
    const Received received = ReceiveFrom(peer, packet);
    if (received != Received::Packet) {
        return received;
    }
    if (packet.payloadType != kRtpVoicePayloadType || packet.payload.empty()) {
        return Received::NotVoice;
    }
    // No peer name goes with the payload; the sink gets only the voice bytes.
    sink->OnVoiceData(nullptr, packet.payload.data(), static_cast<int>(packet.payload.size()));
    return Received::Voice;
}

int RtpSession::ReceiveWaiting() {
    int voice = 0;
    for (int read = 0; read < kRtpReadsPerTick; ++read) {
        const Received received = Poll();
        // Foreign, Malformed and NotVoice keep the loop going, so dropped datagrams are read off
        // up to the limit. For example, 256 reads that include 3 voice packets return 3.
        if (received == Received::Nothing || received == Received::Error) {
            break;
        }
        voice += received == Received::Voice ? 1 : 0;
    }
    return voice;
}

RtpSession::Received RtpSession::ReceiveNextFrom(const UdpEndpoint& expected, RtpPacket& packet) {
    Received received = Received::Nothing;
    for (int read = 0; read < kRtpReadsPerTick; ++read) {
        received = ReceiveFrom(expected, packet);
        // Packet, Nothing and Error stop the loop. If every one of the 256 reads was foreign or
        // malformed, the last of those results is returned.
        if (received != Received::Foreign && received != Received::Malformed) {
            break;
        }
    }
    return received;
}
