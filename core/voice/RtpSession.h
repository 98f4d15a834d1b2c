#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/voice/RtpPacket.h"
#include "core/voice/UdpSocket.h"

class IJingleHandler;

// The timestamp word of every packet: which path the voice takes.
constexpr uint32_t kRtpDirectPath = 10;
constexpr uint32_t kRtpRelayedPath = 20;
// The local port labels SetPeer checks (all traffic leaves from the one socket).
constexpr int kRtpDirectPortLabel = 13570;
constexpr int kRtpRelayPortLabel = 13580;
// The largest datagram read.
constexpr int kRtpReceiveSize = 8192;
// The most datagrams one tick reads: enough to empty the socket's buffer of a stranger's flood
// while the peer's packets still get through, and little enough not to hold up the tick.
constexpr int kRtpReadsPerTick = 256;

// The RTP voice session of a call over the shared socket: sends packets to the voice peer (a
// chosen candidate or the relay) and takes in packets only from that peer. The encoder thread
// sends while the tick thread receives and re-points the session; the peer and the send
// sequence are kept under one mutex.
class RtpSession {
  public:
    // What one receive step did.
    enum class Received {
        Nothing,    // no peer or sink, or no datagram waiting
        Packet,     // ReceiveFrom: a packet from the expected sender was read
        Voice,      // Poll: a voice payload went to the sink
        Error,      // the socket failed
        Foreign,    // a datagram from anyone but the expected sender, dropped
        Malformed,  // a datagram that is no packet, dropped
        NotVoice,   // a packet without voice (a probe), dropped
    };

    explicit RtpSession(UdpSocket& socket) : m_socket(socket) {}
    RtpSession(const RtpSession&) = delete;
    RtpSession& operator=(const RtpSession&) = delete;

    // Points the session at the voice peer: 0 (nothing changed) when the word is 0, the label
    // or the port is not positive, or the host is no dotted IPv4 address; else both sequences
    // start again at 0 and 1 is returned.
    int SetPeer(uint32_t timestampWord, int localPortLabel, const std::string& host, int port);
    // Forgets the peer (hang-up): no host, port 0, both sequences 0.
    void ClearPeer();
    // The dotted peer host ("" when none) and its port.
    std::string PeerHost() const;
    int PeerPort() const;
    uint16_t LastReceivedSequence() const;

    // Where received voice payloads go (the core's voice data); null stops the receive step.
    void SetSink(IJingleHandler* sink);

    // Sends one encoded voice payload to the peer as a packet of payload type 1: the codec
    // thread's send. 0 when there is no peer or nothing to send, else the send result.
    int SendVoice(const char* payload, int length);
    // Sends a probe (profile 161, or 162 to answer) carrying user to the given endpoint; the
    // send result, 0 when nothing could be built.
    int SendProbe(uint16_t profile, const std::string& user, const UdpEndpoint& to);

    // One datagram of a connected call, waiting a microsecond: a voice packet from the peer goes
    // to the sink, anything else is dropped.
    Received Poll();
    // The receive step of a connected call, once per tick: polls until the socket is empty, at
    // most kRtpReadsPerTick datagrams. The number of voice payloads handed to the sink.
    int ReceiveWaiting();
    // Reads at most one datagram into packet, accepted only from expected (the candidate a
    // connectivity check probes, or the peer).
    Received ReceiveFrom(const UdpEndpoint& expected, RtpPacket& packet);
    // The connectivity check's receive step, once per tick: reads past what anyone else sent
    // and what is no packet until a packet from expected or an empty socket, at most
    // kRtpReadsPerTick datagrams; the last read's result.
    Received ReceiveNextFrom(const UdpEndpoint& expected, RtpPacket& packet);

  private:
    // A packet with the next send sequence, or "" when none can be built.
    std::string NextPacket(uint32_t timestamp, uint16_t profile, const std::string& extension,
                           const char* payload, int length);

    UdpSocket& m_socket;
    mutable std::mutex m_mutex;
    uint32_t m_timestampWord = 0;
    uint16_t m_sendSequence = 0;
    uint16_t m_receivedSequence = 0;
    std::string m_peerHost;
    UdpEndpoint m_peer;
    IJingleHandler* m_sink = nullptr;
};
