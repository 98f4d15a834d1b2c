// The call engine of the client object over a scripted connection and a clock that stands
// still: what each call operation and each signal sends and reports in each state of a call,
// with a real UDP socket standing in for the peer's side of the connectivity check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "core/voice/RtpPacket.h"
#include "core/voice/UdpSocket.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MockHandlers.h"
#include "tests/support/RecordingCallHandler.h"

namespace {

constexpr const char* kPeer = "13900000000@mireval.test";
constexpr const char* kPeerFull = "13900000000@mireval.test/mv";
constexpr const char* kStrangerFull = "13700000000@mireval.test/mv";
constexpr const char* kOwnUser = "13800000000";
constexpr const char* kMapped = "203.0.113.7";

using Call = CJingleT<CXmppClient>;

// The peer's call socket on loopback: it reads our probes and answers them.
struct PeerSocket {
    PeerSocket() : socket(0) { socket.Open(); }
    int Port() const { return socket.BoundPort(); }
    std::string Candidate() const {
        return "<t i='127.0.0.1' p='" + std::to_string(Port()) + "'/>";
    }
    // The next datagram within a few seconds, parsed; false when none came or it is no packet.
    bool Read(RtpPacket& packet, UdpEndpoint* from = nullptr) {
        char buffer[kRtpReceiveSize];
        const int got = socket.Receive(buffer, sizeof buffer, 5000000, from);
        return got > 0 && ParseRtpPacket(buffer, static_cast<size_t>(got), packet);
    }
    // Whether nothing is waiting (a datagram sent on loopback is waiting when its send returns).
    bool Quiet() {
        char buffer[kRtpReceiveSize];
        return socket.Receive(buffer, sizeof buffer, 1000, nullptr) == 0;
    }
    void Send(uint16_t profile, const std::string& payload, const UdpEndpoint& to) {
        const std::string packet =
            BuildRtpPacket(1, kRtpDirectPath, payload.empty() ? 0 : kRtpVoicePayloadType, profile,
                           payload.empty() ? std::string("13900000000") : std::string(), payload);
        ASSERT_GT(socket.SendTo(packet.data(), static_cast<int>(packet.size()), to), 0);
    }
    UdpSocket socket;
};

// One side of a call: the client object on a scripted connection and a standing clock, and the
// peer's call socket. The states below are reached as a user would reach them.
class CallSide {
  public:
    CallSide() {
        CXmppClient& client = session.client();
        EXPECT_EQ(client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
        client.SetClock(&clock);
        client.SetJingleHandler(&calls);
        client.SetMessageHandler(&messages);
        session.ConnectConfigured();
    }

    CXmppClient& client() { return session.client(); }
    Call& call() { return client().Jingle(); }
    UdpEndpoint OwnEnd() {
        return {0x7F000001, static_cast<uint16_t>(client().CallSocket().BoundPort())};
    }

    static std::string Iq(const std::string& from, const std::string& children,
                          const std::string& type = "set") {
        return "<iq type='" + type + "' id='in1' to='13800000000@mireval.test/mv' from='" + from +
               "'>" + children + "</iq>";
    }
    static std::string Message(const std::string& from, const std::string& children) {
        return "<message type='chat' id='m1' to='13800000000@mireval.test/mv' from='" + from +
               "'>" + children + "</message>";
    }
    std::string Offer(const char* kind) const {
        return std::string("<jingle xmlns='") + kind + "' m='a' s='8000' c='1'>" +
               peer.Candidate() + "</jingle>";
    }

    // A call request of the peer rings here.
    void Ringing() {
        session.Feed(Message(kPeerFull, Offer("j:r")));
        session.TakeSent();
    }
    // Our request went out once the STUN step found the mapped address.
    void Calling() {
        ASSERT_EQ(client().StartCall(kPeerFull, 8000, 1, "127.0.0.1"), 0);
        call().OnStunFinished("j:r", kMapped, 40000);
        session.TakeSent();
    }
    // The peer accepted: the check probes its candidate.
    void Checking() {
        Calling();
        session.Feed(Iq(kPeerFull, Offer("j:a")));
    }
    // The peer answered our probe.
    void Connected() {
        Checking();
        call().Tick();
        RtpPacket probe;
        ASSERT_TRUE(peer.Read(probe));
        peer.Send(kRtpProbeAnswerProfile, "", OwnEnd());
        TickUntil([&] { return call().CallState() == Call::kCallConnected; });
    }
    void TickUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            call().Tick();
        }
        ASSERT_TRUE(done());
    }

    PeerSocket peer;
    RecordingCallHandler calls;  // these outlive the client object that points at them
    testing::NiceMock<MockMessageHandler> messages;
    ManualClock clock;
    FakeSession session;
};

class CallSignallingTest : public testing::Test, protected CallSide {};

const std::string kAccepted = std::string("accepted ") + kPeer + " 8000 1";
const std::string kRequest = std::string("request ") + kPeer + " 8000 1";

TEST_F(CallSignallingTest, TheOfferGoesOutWhenTheStunStepEndsWithTheAddressesReallyUsed) {
    ASSERT_EQ(client().StartCall(kPeerFull, 8000, 1, "192.168.1.5"), 0);
    EXPECT_EQ(session.TakeSent(), "");  // nothing before the STUN step has the address
    EXPECT_EQ(client().Pending(), CXmppClient::SendRequest);
    call().OnStunFinished("j:r", kMapped, 40000);
    const std::string bound = std::to_string(client().CallSocket().BoundPort());
    ASSERT_NE(bound, "0");
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='13900000000@mireval.test/mv'>"
              "<jingle xmlns='j:r' m='a' s='8000' c='1'><t i='192.168.1.5' p='" +
                  bound + "'/><t i='203.0.113.7' p='40000'/></jingle></message>");
    EXPECT_EQ(call().CallState(), Call::kLinkIdle);  // the caller waits for the acceptance

    // The callee, whose local address is its mapped one, announces that address once and
    // starts checking the caller's pruned list at once.
    session.Feed(Message(kStrangerFull,
                         "<jingle xmlns='j:r' s='8000' c='1'><t i='10.0.0.9' "
                         "p='13570'/><t i='203.0.113.7' p='41000'/></jingle>"));
    ASSERT_EQ(client().AcceptCall(kStrangerFull, 8000, 1, kMapped), 0);
    call().OnStunFinished("j:a", kMapped, 40000);
    EXPECT_EQ(session.TakeSent(),
              "<iq type='result' id='m1'><m/></iq>"
              "<iq type='set' to='13700000000@mireval.test/mv'>"
              "<jingle xmlns='j:a' m='a' s='8000' c='1'><t i='203.0.113.7' p='40000'/>"
              "</jingle></iq>");
    EXPECT_EQ(call().CallState(), Call::kLinkChecking);
    // Both behind the same public address: the caller's local address is the one probed.
    EXPECT_EQ(call().CandidatesOf(kStrangerFull),
              (std::vector<Call::Candidate>{{"10.0.0.9", 13570}}));
    EXPECT_EQ(calls.Take(), std::vector<std::string>{"request 13700000000@mireval.test 8000 1"});
}

TEST_F(CallSignallingTest, NoStunAddressFailsTheCallAndSendsNothing) {
    ASSERT_EQ(client().StartCall(kPeerFull, 8000, 1, nullptr), 0);
    call().OnStunFinished("j:r", "", 0);
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_EQ(calls.Take(), std::vector<std::string>{"failed 2"});
}

// Signals by state: who may steer or end which call.
TEST_F(CallSignallingTest, SignalsCountOnlyFromThePeerOfTheCallAndOnlyOnceItWasAnswered) {
    struct Case {
        const char* name;
        void (CallSide::*state)();
        const char* from;
        std::string stanza;  // "iq:" or "msg:" followed by the children
        std::vector<std::string> events;
        int linkAfter;
        bool peerKept;
    };
    const std::string rtpBridge = "msg:<rtp ip='127.0.0.1' port='4000' pass='x'/>";
    // Candidates carried in the table are never probed: each row's own peer socket is.
    const std::string acceptance =
        "<jingle xmlns='j:a' s='8000' c='1'><t i='127.0.0.1' p='9'/></jingle>";
    const Case cases[] = {
        {"ringing, caller cancels",
         &CallSide::Ringing,
         kPeerFull,
         "iq:<jingle xmlns='j:d'/>",
         {"declined 13900000000@mireval.test 0"},
         0,
         false},
        {"ringing, forged cancel",
         &CallSide::Ringing,
         kStrangerFull,
         "iq:<jingle xmlns='j:h'/>",
         {},
         0,
         false},
        {"ringing, relay data before the answer",
         &CallSide::Ringing,
         kPeerFull,
         rtpBridge,
         {},
         0,
         false},
        {"calling, forged acceptance",
         &CallSide::Calling,
         kStrangerFull,
         "iq:" + acceptance,
         {},
         0,
         true},
        {"calling, relay ready before the answer",
         &CallSide::Calling,
         kPeerFull,
         "msg:<rtp rd='1'/>",
         {},
         0,
         true},
        {"calling, relay data before the answer",
         &CallSide::Calling,
         kPeerFull,
         rtpBridge,
         {},
         0,
         true},
        {"calling, acceptance",
         &CallSide::Calling,
         kPeerFull,
         "iq:" + acceptance,
         {kAccepted},
         Call::kLinkChecking,
         true},
        {"checking, forged hang-up",
         &CallSide::Checking,
         kStrangerFull,
         "iq:<jingle xmlns='j:h'/>",
         {kAccepted},
         Call::kLinkChecking,
         true},
        {"checking, peer declines",
         &CallSide::Checking,
         kPeerFull,
         "iq:<jingle xmlns='j:d' r='2'/>",
         {kAccepted, "declined 13900000000@mireval.test 2"},
         0,
         false},
        {"checking, relay data",
         &CallSide::Checking,
         kPeerFull,
         rtpBridge,
         {kAccepted, "voice-ready 13900000000@mireval.test/mv"},
         Call::kCallConnected,
         true},
        {"connected, forged hang-up",
         &CallSide::Connected,
         kStrangerFull,
         "iq:<jingle xmlns='j:h'/>",
         {kAccepted, "voice-ready 13900000000@mireval.test/mv"},
         Call::kCallConnected,
         true},
        {"connected, forged relay data",
         &CallSide::Connected,
         kStrangerFull,
         rtpBridge,
         {kAccepted, "voice-ready 13900000000@mireval.test/mv"},
         Call::kCallConnected,
         true},
        {"connected, hang-up",
         &CallSide::Connected,
         kPeerFull,
         "iq:<jingle xmlns='j:h'/>",
         {kAccepted, "voice-ready 13900000000@mireval.test/mv", "hang-up " + std::string(kPeer)},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallSide side;
        (side.*c.state)();
        if (c.state == &CallSide::Ringing) {
            ASSERT_EQ(side.calls.Take(), std::vector<std::string>{kRequest});
        }
        const int rtpPortBefore = side.call().Rtp().PeerPort();
        const bool isIq = c.stanza.rfind("iq:", 0) == 0;
        const std::string children = c.stanza.substr(isIq ? 3 : 4);
        side.session.Feed(isIq ? Iq(c.from, children) : Message(c.from, children));
        EXPECT_EQ(side.calls.Take(), c.events);
        EXPECT_EQ(side.call().CallState(), c.linkAfter);
        EXPECT_EQ(!side.call().CallPeer().empty(), c.peerKept);
        if (c.linkAfter == 0) {
            EXPECT_EQ(side.call().Rtp().PeerPort(), 0);
        } else if (std::string(c.from) == kStrangerFull) {
            EXPECT_EQ(side.call().Rtp().PeerPort(), rtpPortBefore);
        }
    }
}

TEST_F(CallSignallingTest, ACancelOrDeclineDuringTheStunStepIsFinal) {
    const struct {
        const char* name;
        std::function<int(CXmppClient&)> start;
        std::function<int(CXmppClient&)> end;
        std::string sent;
    } cases[] = {
        {"caller cancels", [](CXmppClient& c) { return c.StartCall(kPeerFull, 8000, 1, nullptr); },
         [](CXmppClient& c) { return c.DeclineCall(kPeerFull, 0); },
         "<iq type='set' to='13900000000@mireval.test/mv'><jingle xmlns='j:d'/></iq>"},
        {"caller hangs up", [](CXmppClient& c) { return c.StartCall(kPeerFull, 8000, 1, nullptr); },
         [](CXmppClient& c) { return c.HangUpCall(kPeerFull); },
         "<iq type='set' to='13900000000@mireval.test/mv'><jingle xmlns='j:h'/></iq>"},
        {"callee declines after answering",
         [](CXmppClient& c) { return c.AcceptCall(kPeerFull, 8000, 1, nullptr); },
         [](CXmppClient& c) { return c.DeclineCall(kPeerFull, 3); },
         "<iq type='set' to='13900000000@mireval.test/mv'><jingle xmlns='j:d' r='3'/></iq>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.start(client()), 0);
        ASSERT_EQ(c.end(client()), 0);
        EXPECT_EQ(session.TakeSent(), c.sent);
        EXPECT_EQ(client().Pending(), CXmppClient::NoAction);
        EXPECT_EQ(client().Stun().state(), StunClient::Idle);
        // An answer of the peer that crossed the cancel finds no call.
        session.Feed(Iq(kPeerFull, Offer("j:a")));
        EXPECT_EQ(call().CallState(), Call::kLinkIdle);
        EXPECT_TRUE(calls.Take().empty());
    }
}

TEST_F(CallSignallingTest, DecliningASecondCallerLeavesTheCurrentCallAlone) {
    Calling();
    ASSERT_EQ(client().DeclineCall(kStrangerFull, 1), 0);
    EXPECT_EQ(session.TakeSent(),
              "<iq type='set' to='13700000000@mireval.test/mv'><jingle xmlns='j:d' r='1'/></iq>");
    session.Feed(Iq(kPeerFull, Offer("j:a")));
    EXPECT_EQ(calls.Take(), std::vector<std::string>{kAccepted});
}

TEST_F(CallSignallingTest, ANewCallStartsWithoutTheLastCallsVoicePath) {
    Connected();
    ASSERT_EQ(call().Rtp().PeerPort(), peer.Port());
    ASSERT_EQ(client().StartCall(kStrangerFull, 8000, 1, "127.0.0.1"), 0);
    EXPECT_EQ(call().CallState(), Call::kLinkIdle);
    EXPECT_EQ(call().Rtp().PeerPort(), 0);
    EXPECT_EQ(client().Pending(), CXmppClient::SendRequest);

    // A datagram that arrives now (a STUN reply, say) is left for the STUN step, not taken as
    // voice of the last call.
    peer.Send(0, "late voice", OwnEnd());
    char buffer[64];
    call().Tick();
    EXPECT_GT(client().CallSocket().Receive(buffer, sizeof buffer, 5000000, nullptr), 0);
}

TEST_F(CallSignallingTest, ALostConnectionEndsTheCall) {
    Connected();
    // As a login registers it.
    client().Session()->registerConnectionListener(
        static_cast<CConnectionHandlerT<CXmppClient>*>(&client()));
    session.wire()->dropConnection(gloox::ConnIoError);
    EXPECT_EQ(call().CallState(), Call::kLinkIdle);
    EXPECT_EQ(call().CallPeer(), "");
    EXPECT_EQ(call().Rtp().PeerPort(), 0);
}

TEST_F(CallSignallingTest, TheCheckProbesAnswersThePeersProbeAndTakesVoiceAsSuccess) {
    Checking();
    calls.Take();
    call().Tick();
    RtpPacket probe;
    UdpEndpoint from;
    ASSERT_TRUE(peer.Read(probe, &from));
    EXPECT_EQ(from, OwnEnd());
    EXPECT_EQ(probe.extensionProfile, kRtpProbeProfile);
    EXPECT_EQ(probe.extension, kOwnUser);
    EXPECT_TRUE(probe.payload.empty());

    // Within 2 s no probe is sent again; the peer's own probe is answered with 162.
    peer.Send(kRtpProbeProfile, "", OwnEnd());
    TickUntil([&] { return call().CallState() == Call::kLinkPeerProbeSeen; });
    call().Tick();
    ASSERT_TRUE(peer.Read(probe));
    EXPECT_EQ(probe.extensionProfile, kRtpProbeAnswerProfile);

    // The peer's first voice packet ends the check.
    peer.Send(0, "voice", OwnEnd());
    TickUntil([&] { return call().CallState() == Call::kCallConnected; });
    EXPECT_EQ(calls.Take(), std::vector<std::string>{"voice-ready " + std::string(kPeerFull)});
    EXPECT_EQ(call().Rtp().PeerPort(), peer.Port());
}

TEST_F(CallSignallingTest, AFailedCheckAsksForTheRelayAndARelayThatNeverAnswersFailsTheCall) {
    Checking();
    calls.Take();
    call().Tick();  // the first probe, never answered
    session.TakeSent();
    clock.Advance(Call::kCheckLimitSeconds);
    call().Tick();
    EXPECT_EQ(call().CallState(), Call::kLinkFailed);
    EXPECT_EQ(session.TakeSent(),
              "<iq type='get' id='cand' to='rtpbridge.mireval.test'>"
              "<rtpbridge xmlns='x:rtp:bridge' sid='session1'><candidate/></rtpbridge></iq>");

    // Answers with a port 0, or from another user, change nothing.
    session.Feed(Iq("rtpbridge.mireval.test",
                    "<rtpbridge xmlns='x:rtp:bridge'><candidate porta='0' portb='5' "
                    "pass='p'/></rtpbridge>",
                    "result"));
    session.Feed(Iq(kStrangerFull,
                    "<rtpbridge xmlns='x:rtp:bridge'><candidate porta='4' portb='5' "
                    "pass='p'/></rtpbridge>",
                    "result"));
    clock.Advance(Call::kRelayWaitSeconds - 1);
    call().Tick();
    EXPECT_TRUE(calls.Take().empty());
    clock.Advance(1);
    call().Tick();
    call().Tick();
    EXPECT_EQ(calls.Take(), std::vector<std::string>{"failed 1"});
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(CallSignallingTest, TheCalleeTakesTheCallersRelayPresentsItsPassAndSaysItIsReady) {
    Ringing();
    calls.Take();
    ASSERT_EQ(client().AcceptCall(kPeerFull, 8000, 1, "127.0.0.1"), 0);
    call().OnStunFinished("j:a", "127.0.0.1", 40000);
    session.TakeSent();
    call().Tick();
    clock.Advance(Call::kCheckLimitSeconds);
    call().Tick();
    EXPECT_EQ(call().CallState(), Call::kLinkFailed);
    EXPECT_EQ(session.TakeSent(), "");  // the callee waits for the caller's relay

    PeerSocket relay;
    session.Feed(Message(kPeerFull, "<rtp ip='127.0.0.1' port='" + std::to_string(relay.Port()) +
                                        "' pass='f00dcafe'/>"));
    EXPECT_EQ(calls.Take(), std::vector<std::string>{"voice-ready " + std::string(kPeerFull)});
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='13900000000@mireval.test/mv'><rtp rd='1'/></message>");
    EXPECT_EQ(call().Rtp().PeerPort(), relay.Port());

    // The relay takes this side by the pass, presented in a probe at once and again every
    // probe interval until voice comes through it.
    for (int presentation = 0; presentation < 2; ++presentation) {
        RtpPacket probe;
        UdpEndpoint from;
        ASSERT_TRUE(relay.Read(probe, &from)) << presentation;
        EXPECT_EQ(from, OwnEnd());
        EXPECT_EQ(probe.extensionProfile, kRtpProbeProfile);
        EXPECT_EQ(probe.extension, "f00dcafe");
        EXPECT_EQ(probe.timestamp, kRtpRelayedPath);
        EXPECT_TRUE(probe.payload.empty());
        clock.Advance(Call::kProbeIntervalSeconds - 1);
        call().Tick();
        EXPECT_TRUE(relay.Quiet());
        clock.Advance(1);
        call().Tick();
    }
    ASSERT_FALSE(relay.Quiet());
    relay.Send(0, "voice", OwnEnd());
    TickUntil([&] { return call().Rtp().LastReceivedSequence() == 1; });
    clock.Advance(Call::kProbeIntervalSeconds);
    call().Tick();
    EXPECT_TRUE(relay.Quiet());

    clock.Advance(Call::kRelayWaitSeconds);
    call().Tick();
    EXPECT_TRUE(calls.Take().empty());
}

// A stranger's flood on the call port holds up neither the check nor the call: each tick reads
// past it to the peer's packets.
TEST_F(CallSignallingTest, EachTickReadsPastAStrangersFloodToThePeersPackets) {
    constexpr int kFlood = 100;
    constexpr int kVoicePackets = 5;
    PeerSocket stranger;
    const auto flood = [&] {
        for (int n = 0; n < kFlood; ++n) {
            if (n % 2 == 0) {
                stranger.Send(0, "forged voice", OwnEnd());
            } else {
                ASSERT_EQ(stranger.socket.SendTo("junk", 4, OwnEnd()), 4);
            }
        }
    };
    // The ticks it takes until done, or -1 when it is not done within five seconds.
    const auto ticksUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int ticks = 0;
        while (!done() && std::chrono::steady_clock::now() < end) {
            call().Tick();
            ++ticks;
        }
        return done() ? ticks : -1;
    };

    Checking();
    call().Tick();
    RtpPacket probe;
    ASSERT_TRUE(peer.Read(probe));
    flood();
    peer.Send(kRtpProbeAnswerProfile, "", OwnEnd());
    const int checkTicks = ticksUntil([&] { return call().CallState() == Call::kCallConnected; });
    EXPECT_GE(checkTicks, 1);
    EXPECT_LE(checkTicks, kFlood / 10);

    testing::NiceMock<MockJingleHandler> voiceData;
    std::vector<std::string> heard;
    ON_CALL(voiceData, OnVoiceData).WillByDefault([&](const char*, const char* data, int length) {
        heard.emplace_back(data, static_cast<size_t>(length));
    });
    call().Rtp().SetSink(&voiceData);
    std::vector<std::string> said;
    for (int n = 0; n < kVoicePackets; ++n) {
        flood();
        said.push_back("voice " + std::to_string(n));
        peer.Send(0, said.back(), OwnEnd());
        const int voiceTicks = ticksUntil([&] { return heard.size() == said.size(); });
        EXPECT_GE(voiceTicks, 1) << n;
        EXPECT_LE(voiceTicks, kFlood / 10) << n;
    }
    EXPECT_EQ(heard, said);
}

TEST_F(CallSignallingTest, AnUnansweredStillCallingQuestionIsAMissedCallAfterTwentySeconds) {
    ASSERT_EQ(client().AskIsCalling(kPeerFull), 0);
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='13900000000@mireval.test/mv'><ic/></message>");
    clock.Advance(Call::kAskLimitSeconds - 1);
    call().Tick();
    EXPECT_TRUE(calls.Take().empty());
    clock.Advance(1);
    call().Tick();
    call().Tick();
    EXPECT_EQ(calls.Take(), std::vector<std::string>{"missed 13900000000"});

    ASSERT_EQ(client().ReplyIsCalling(kPeerFull, 2), 0);
    ASSERT_EQ(client().ReplyIsCalling(kPeerFull, 0), 0);
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='13900000000@mireval.test/mv'><cl/></message>"
              "<message type='chat' to='13900000000@mireval.test/mv'><nc/></message>");
}

}  // namespace
