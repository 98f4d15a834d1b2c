// The call socket and the RTP session on real sockets over loopback: voice goes from one
// session to another, and a session takes in voice only from its peer.
#include "core/voice/RtpSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CXmppClient.h"
#include "core/voice/RtpPacket.h"
#include "core/voice/UdpSocket.h"
#include "tests/support/FakeSession.h"
#include "tests/support/MockHandlers.h"

namespace {

// Receives the voice payloads a session hands on; every other event is ignored.
struct VoiceRecorder {
    // Every voice payload given to the mock is copied into payloads, so tests compare what arrived
    // as plain strings. NiceMock keeps the handler's other events from raising warnings.
    VoiceRecorder() {
        ON_CALL(handler, OnVoiceData)
            .WillByDefault([this](const char*, const char* data, int length) {
                payloads.emplace_back(data, static_cast<size_t>(length));
            });
    }
    ::testing::NiceMock<MockJingleHandler> handler;
    std::vector<std::string> payloads;
};

// Runs step until it returns something other than `nothing`; that result, or `nothing` after
// five seconds.
template <class Result>
Result FirstResult(const std::function<Result()>& step, Result nothing) {
    // The step runs once before the deadline is checked. When the deadline passes, the last
    // result, equal to nothing, is returned and the caller's assertion reports the failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Result result = step();
    while (result == nothing && std::chrono::steady_clock::now() < end) {
        result = step();
    }
    return result;
}

// Returns the first result that is not Nothing: Voice, Foreign, NotVoice or Malformed, as the
// tests below expect.
RtpSession::Received PollUntilSomething(RtpSession& session) {
    return FirstResult<RtpSession::Received>([&] { return session.Poll(); },
                                             RtpSession::Received::Nothing);
}

// An open call socket on a port the system picks.
struct OpenSocket {
    // Port 0 asks the system for a free port, and Open binds at once, so BoundPort is known before
    // anything is sent here.
    OpenSocket() : socket(0) { socket.Open(); }
    UdpEndpoint Loopback() const { return {0x7F000001, static_cast<uint16_t>(socket.BoundPort())}; }
    UdpSocket socket;
};

TEST(UdpSocket, SendsAndReceivesBetweenTwoSocketsOnLoopback) {
    UdpSocket sender(0);
    OpenSocket receiver;
    // A socket built from a port setting is not open yet, so BoundPort is 0 and Receive returns -1
    // until the first send opens it.
    EXPECT_EQ(sender.BoundPort(), 0);  // opens at the first send
    char buffer[64];
    EXPECT_EQ(sender.Receive(buffer, sizeof buffer, 1, nullptr), -1);  // no socket yet

    ASSERT_EQ(sender.SendToHost("ping", 4, "127.0.0.1", receiver.Loopback().port), 4);
    ASSERT_NE(sender.BoundPort(), 0);
    UdpEndpoint from;
    // A short wait may return 0 before the datagram lands, so FirstResult retries until a nonzero
    // count.
    const int got = FirstResult<int>(
        [&] { return receiver.socket.Receive(buffer, sizeof buffer, 1000, &from); }, 0);
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from.Dotted(), "127.0.0.1");
    EXPECT_EQ(from.port, sender.BoundPort());
    EXPECT_EQ(receiver.socket.Receive(buffer, sizeof buffer, 1, &from), 0);  // nothing waiting

    // Only dotted addresses are taken: a host name fails with -1 instead of being looked up, and
    // destination port 0 is refused.
    EXPECT_EQ(sender.SendToHost("x", 1, "localhost", receiver.Loopback().port), -1);  // no look-up
    EXPECT_EQ(sender.SendToHost("x", 1, "127.0.0.1", 0), -1);
}

TEST(UdpSocket, TheLocalPortIsASettingTakenAtTheNextOpening) {
    EXPECT_EQ(UdpSocket().LocalPort(), kDefaultCallPort);
    OpenSocket taken;
    // The socket's setting names the port that the other socket already holds.
    UdpSocket socket(taken.socket.BoundPort());
    std::vector<std::pair<int, int>> notices;
    socket.SetPortTakenNotice([&](int wanted, int got) { notices.emplace_back(wanted, got); });
    // The port is in use by another socket: a free one is taken instead, and said so once.
    EXPECT_EQ(socket.SendTo("x", 1, taken.Loopback()), 1);
    ASSERT_NE(socket.BoundPort(), 0);
    EXPECT_NE(socket.BoundPort(), taken.socket.BoundPort());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(taken.socket.BoundPort(), socket.BoundPort()));
    EXPECT_EQ(socket.SendTo("x", 1, taken.Loopback()), 1);
    EXPECT_EQ(notices.size(), 1u);

    // After the reset, BoundPort reads 0 until a send opens the socket again.
    socket.SetLocalPort(0);  // closes the open socket; the next send opens a free port
    EXPECT_EQ(socket.BoundPort(), 0);
    EXPECT_EQ(socket.SendTo("x", 1, taken.Loopback()), 1);
    EXPECT_NE(socket.BoundPort(), 0);
    EXPECT_EQ(notices.size(), 1u);  // a free port asked for is no fallback
    // 70000 is past the 16-bit port range, so OpenBound returns -1.
    EXPECT_EQ(UdpSocket::OpenBound(70000), -1);
}

// Each refused row breaks exactly one rule of SetPeer: a zero path word, a zero port label, port
// 0, an empty host, or a name that is not a dotted address. PeerHost echoes the host only when
// SetPeer returned 1.
TEST(RtpSession, SetPeerTable) {
    UdpSocket socket(0);
    RtpSession session(socket);
    struct Case {
        uint32_t word;
        int label;
        const char* host;
        int port;
        int result;
    } cases[] = {
        {kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", 4000, 1},
        {kRtpRelayedPath, kRtpRelayPortLabel, "10.1.2.3", 65535, 1},
        {0, kRtpDirectPortLabel, "127.0.0.1", 4000, 0},
        {kRtpDirectPath, 0, "127.0.0.1", 4000, 0},
        {kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", 0, 0},
        {kRtpDirectPath, kRtpDirectPortLabel, "", 4000, 0},
        {kRtpDirectPath, kRtpDirectPortLabel, "peer.example", 4000, 0},
    };
    for (const Case& c : cases) {
        // The peer is cleared before each row, so a refused row shows an empty PeerHost and not
        // the host kept from the row before.
        session.ClearPeer();
        EXPECT_EQ(session.SetPeer(c.word, c.label, c.host, c.port), c.result) << c.host << c.port;
        EXPECT_EQ(session.PeerHost(), c.result == 1 ? c.host : "");
    }
    session.ClearPeer();
    // SendVoice returns 0 without a peer, as it does for an empty payload.
    EXPECT_EQ(session.SendVoice("voice", 5), 0);  // no peer: nothing built, nothing sent
}

// Two sessions on their own loopback sockets, each pointed at the other's port. Only bob has a
// sink, so only what bob receives is recorded.
class RtpPairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(alice.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1",
                                bobSocket.Loopback().port),
                  1);
        ASSERT_EQ(bob.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1",
                              aliceSocket.Loopback().port),
                  1);
        bob.SetSink(&bobHears.handler);
    }

    OpenSocket aliceSocket;
    OpenSocket bobSocket;
    // Members are built in declaration order, so each socket exists before the session that refers
    // to it and is destroyed after that session.
    RtpSession alice{aliceSocket.socket};
    RtpSession bob{bobSocket.socket};
    VoiceRecorder bobHears;
};

TEST_F(RtpPairTest, VoiceReachesThePeerInOrderWithItsSequence) {
    // SendVoice returns a positive count for each packet sent. The empty payload returns 0 and
    // sends nothing, so bob gets only two datagrams.
    ASSERT_GT(alice.SendVoice("first", 5), 0);
    ASSERT_GT(alice.SendVoice("second", 6), 0);
    EXPECT_EQ(alice.SendVoice("", 0), 0);
    ASSERT_EQ(PollUntilSomething(bob), RtpSession::Received::Voice);
    ASSERT_EQ(PollUntilSomething(bob), RtpSession::Received::Voice);
    EXPECT_EQ(bobHears.payloads, (std::vector<std::string>{"first", "second"}));
    // Sequences count from 0 after each SetPeer, so the second packet carries 1.
    EXPECT_EQ(bob.LastReceivedSequence(), 1);

    // Pointing the session again starts the sequence at 0.
    ASSERT_EQ(
        alice.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", bobSocket.Loopback().port),
        1);
    ASSERT_GT(alice.SendVoice("third", 5), 0);
    ASSERT_EQ(PollUntilSomething(bob), RtpSession::Received::Voice);
    // Pointing alice again restarted her count, so the third packet carries 0 even though two were
    // sent before it.
    EXPECT_EQ(bob.LastReceivedSequence(), 0);
}

// The forger aims at bob's port but sends from another source port, so bob reports Foreign and its
// sink gets nothing.
TEST_F(RtpPairTest, DatagramsFromAnyoneButThePeerAreDropped) {
    OpenSocket mallory;
    RtpSession forger(mallory.socket);
    ASSERT_EQ(
        forger.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", bobSocket.Loopback().port),
        1);
    ASSERT_GT(forger.SendVoice("forged", 6), 0);
    EXPECT_EQ(PollUntilSomething(bob), RtpSession::Received::Foreign);

    // From the peer: a probe and a packet that is no RTP are dropped, voice goes on.
    ASSERT_GT(alice.SendProbe(kRtpProbeProfile, "13800000001", bobSocket.Loopback()), 0);
    // A probe from the peer parses but carries no voice, so it counts as NotVoice. Five raw bytes
    // are shorter than the 12-byte header, so they count as Malformed.
    EXPECT_EQ(PollUntilSomething(bob), RtpSession::Received::NotVoice);
    ASSERT_EQ(aliceSocket.socket.SendTo("short", 5, bobSocket.Loopback()), 5);
    EXPECT_EQ(PollUntilSomething(bob), RtpSession::Received::Malformed);
    ASSERT_GT(alice.SendVoice("genuine", 7), 0);
    EXPECT_EQ(PollUntilSomething(bob), RtpSession::Received::Voice);
    // Only the genuine packet reached the sink, so neither the forged packet nor the peer's
    // non-voice datagrams were handed on.
    EXPECT_EQ(bobHears.payloads, std::vector<std::string>{"genuine"});
}

TEST_F(RtpPairTest, ProbesCarryTheUserName) {
    ASSERT_GT(alice.SendProbe(kRtpProbeAnswerProfile, "13800000001", bobSocket.Loopback()), 0);
    RtpPacket packet;
    // ReceiveFrom with the expected source returns Packet with the parsed fields filled in,
    // instead of handing voice on, so the probe's extension can be inspected.
    const auto received = FirstResult<RtpSession::Received>(
        [&] { return bob.ReceiveFrom(aliceSocket.Loopback(), packet); },
        RtpSession::Received::Nothing);
    ASSERT_EQ(received, RtpSession::Received::Packet);
    EXPECT_TRUE(packet.hasExtension);
    EXPECT_EQ(packet.extensionProfile, kRtpProbeAnswerProfile);
    EXPECT_EQ(packet.extension, "13800000001");
    EXPECT_EQ(packet.payload, "");
    // The timestamp field carries the path word that alice's SetPeer was given.
    EXPECT_EQ(packet.timestamp, kRtpDirectPath);
}

// alice sends on a second thread while the loop polls both sessions. Each round also checks that
// alice's peer port still reads bob's port during the sends.
TEST_F(RtpPairTest, TheEncoderSendsWhileTheTickReceives) {
    constexpr int kPackets = 100;
    std::thread encoder([this] {
        for (int i = 0; i < kPackets; ++i) {
            const std::string payload = std::to_string(i);
            alice.SendVoice(payload.data(), static_cast<int>(payload.size()));
        }
    });
    // Meanwhile the tick side reads the session and receives on its own socket.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop ends when all 100 payloads are heard or after ten seconds; the assertion after join
    // tells the two apart.
    while (bobHears.payloads.size() < kPackets && std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(alice.PeerPort(), bobSocket.Loopback().port);
        alice.Poll();
        bob.Poll();
    }
    encoder.join();
    ASSERT_EQ(bobHears.payloads.size(), static_cast<size_t>(kPackets));
    // Payloads are expected in send order at their own index, and the last sequence is kPackets -
    // 1, that is 99.
    for (int i = 0; i < kPackets; ++i) {
        EXPECT_EQ(bobHears.payloads[i], std::to_string(i));
    }
    EXPECT_EQ(bob.LastReceivedSequence(), kPackets - 1);
}

// The call-port setting applies to a client without a connected session. The table runs in order,
// so each refused value (result 3) leaves the last accepted port, 65535, in place.
TEST(CallPortSetting, IsTakenWithOrWithoutASessionWithinThePortRange) {
    FakeSession session;
    CXmppClient& client = session.client();
    EXPECT_EQ(client.CallSocket().LocalPort(), kDefaultCallPort);
    const struct {
        const char* value;
        int result;
        int port;
    } cases[] = {
        {"13571", 0, 13571}, {"0", 0, 0},          {"65535", 0, 65535}, {"65536", 3, 65535},
        {"-1", 3, 65535},    {"13570x", 3, 65535}, {"", 3, 65535},      {"abc", 3, 65535},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client.SetTimeout(CXmppClient::kCallPortSetting, c.value), c.result) << c.value;
        EXPECT_EQ(client.CallSocket().LocalPort(), c.port) << c.value;
    }
    // A null value is refused in the same way as a malformed one.
    EXPECT_EQ(client.SetTimeout(CXmppClient::kCallPortSetting, nullptr), 3);
    EXPECT_EQ(client.SetTimeout(1, "5"), 12);  // the other kinds still need the session
}

// The tick's receive step in the client: only while the call is connected, only from the peer.
TEST(CallReceiveStep, TheTickTakesVoiceOnlyFromThePeerOfAConnectedCall) {
    FakeSession session;
    CXmppClient& client = session.client();
    VoiceRecorder application;
    VoiceRecorder voiceData;
    // Setting 0 binds the client's call socket to a free port, so the test does not depend on the
    // default port being free.
    ASSERT_EQ(client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
    ASSERT_EQ(client.SetJingleHandler(&application.handler), 0);
    RtpSession& rtp = client.Jingle().Rtp();
    // The RTP sink and the application handler are separate recorders, so the test can show that
    // voice goes to the sink and never to the application.
    rtp.SetSink(&voiceData.handler);

    OpenSocket peerSocket;
    OpenSocket stranger;
    ASSERT_EQ(
        rtp.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", peerSocket.Loopback().port),
        1);
    // This first send opens the client's call socket, so clientEnd gets a real bound port for the
    // peer and the forger to aim at.
    ASSERT_GT(rtp.SendVoice("open", 4), 0);  // opens the client's call socket
    const UdpEndpoint clientEnd{0x7F000001, static_cast<uint16_t>(client.CallSocket().BoundPort())};
    RtpSession peer(peerSocket.socket);
    RtpSession forger(stranger.socket);
    ASSERT_EQ(peer.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", clientEnd.port), 1);
    ASSERT_EQ(forger.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", clientEnd.port), 1);

    // Not connected yet: the tick reads nothing.
    ASSERT_GT(forger.SendVoice("forged", 6), 0);
    ASSERT_GT(peer.SendVoice("voice", 5), 0);
    // The call is not yet marked connected, so the tick leaves the socket unread and both
    // datagrams stay queued.
    client.Jingle().Tick();
    EXPECT_TRUE(voiceData.payloads.empty());

    // Setting the state directly skips signalling. The next ticks read the queued datagrams, and
    // only the peer's reaches the sink.
    client.Jingle().SetCallState(CJingleT<CXmppClient>::kCallConnected);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (voiceData.payloads.empty() && std::chrono::steady_clock::now() < end) {
        client.Jingle().Tick();
    }
    // The forged datagram, sent first, was read past and dropped.
    EXPECT_EQ(voiceData.payloads, std::vector<std::string>{"voice"});
    EXPECT_TRUE(application.payloads.empty());
}

// Captured audio handed to the client leaves, encoded on the codec thread, as RTP voice to the
// call's peer.
TEST(CallSendPath, CapturedAudioReachesThePeerAsOneSpeexStreamPerBuffer) {
    FakeSession session;
    CXmppClient& client = session.client();
    VoiceRecorder application;
    // Port setting 0 again gives the client a free call port.
    ASSERT_EQ(client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
    ASSERT_EQ(client.SetJingleHandler(&application.handler), 0);
    OpenSocket peerSocket;
    RtpSession& rtp = client.Jingle().Rtp();
    ASSERT_EQ(
        rtp.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1", peerSocket.Loopback().port),
        1);
    // The "open" packet opens the call socket and reaches the peer first, which is why two
    // payloads are expected below.
    ASSERT_GT(rtp.SendVoice("open", 4), 0);  // opens the client's call socket
    RtpSession peer(peerSocket.socket);
    VoiceRecorder heard;
    peer.SetSink(&heard.handler);
    // The peer session points back at the client's call port, so it accepts datagrams from that
    // port and none from others.
    ASSERT_EQ(peer.SetPeer(kRtpDirectPath, kRtpDirectPortLabel, "127.0.0.1",
                           client.CallSocket().BoundPort()),
              1);

    const std::string pcm(6400, '\0');  // 0.4 s of silence at 8000 Hz, 16-bit mono
    // PushCallAudio returns 0 once the buffer is handed over, and encoding runs on the codec
    // thread, so the test polls for arrival. The voice reaches the RTP session's peer even though
    // the name passed is "peer@example".
    ASSERT_EQ(client.PushCallAudio("peer@example", pcm.data(), static_cast<int>(pcm.size())), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (heard.payloads.size() < 2 && std::chrono::steady_clock::now() < end) {
        peer.Poll();
    }
    // Exactly one encoded packet follows "open", so the 6400-byte buffer left as one payload.
    ASSERT_EQ(heard.payloads.size(), 2u);
    EXPECT_EQ(heard.payloads[0], "open");
    // The encoded payload begins with the Ogg capture pattern "OggS".
    EXPECT_EQ(heard.payloads[1].substr(0, 4), "OggS");
}

}  // namespace
