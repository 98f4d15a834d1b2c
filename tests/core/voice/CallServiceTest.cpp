// Calls between logged-in clients through the local service on its own loopback address: the
// call is placed, rings, is answered and finds its direct path, or is declined, or reaches a
// callee that is not logged in as a missed call; a third user cannot end a call not its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/core/files/ClipTestSupport.h"
#include "tests/support/LocalService.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingCallHandler.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

using Call = CJingleT<CXmppClient>;

constexpr const char* kAlice = "13800000061";
constexpr const char* kBob = "13800000062";
constexpr const char* kMallory = "13800000063";
constexpr const char* kCarol = "13800000064";
constexpr const char* kPassword = "call-secret";
// A local address no datagram reaches (TEST-NET-1): a side announcing it cannot be reached
// directly.
constexpr const char* kUnreachable = "192.0.2.1";

constexpr int kRate = 8000;
// What the application captures at a time: 0.4 s of 16-bit mono PCM.
constexpr size_t kCaptureBytes = 6400;
// Rounds of ticks between two captures (a round of ticks every 5 ms or more).
constexpr int kRoundsPerCapture = 8;
// The longest codec delay looked for when aligning what was heard with what was said: 100 ms,
// well beyond the codec's own 20 ms frame and 10 ms look-ahead, so a delay the codec adds is
// found whatever part of it the decoder already takes out.
constexpr int kLongestDelaySamples = 800;
// Least signal-to-noise ratios after alignment. The codec models speech rather than copying its
// wave, so the speech-like voice comes out near 2 dB and the steady tones near 20 dB, while
// silence scores 0 dB and the other side's voice below 0 dB: the bounds leave the codec a margin
// and still fail on lost, repeated, reordered or crossed buffers.
constexpr double kLeastSpeechSnrDb = 1.0;
constexpr double kLeastToneSnrDb = 12.0;

// Two steady tones, a voice the speech-like one cannot be mistaken for.
std::vector<int16_t> ToneSamples(double seconds) {
    std::vector<int16_t> samples;
    for (int n = 0; n < static_cast<int>(kRate * seconds); ++n) {
        const double t = static_cast<double>(n) / kRate;
        samples.push_back(static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * 440 * t) +
                                               3000 * std::sin(2 * std::numbers::pi * 1200 * t)));
    }
    return samples;
}

// The PCM samples of a WAV file written to the test's folder and read back from it.
std::vector<int16_t> ThroughWavFile(const std::string& name, const std::vector<int16_t>& samples) {
    const std::string path = cliptest::PathInTestFolder(name);
    cliptest::WriteFile(path, cliptest::WavBytes(samples, kRate, 1));
    const std::vector<unsigned char> wav = cliptest::ReadFile(path);
    std::vector<int16_t> pcm(static_cast<size_t>(cliptest::WavDataBytes(wav)) / 2);
    std::memcpy(pcm.data(), wav.data() + 44, pcm.size() * 2);
    return pcm;
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Signal-to-noise ratio in dB of heard against said, heard taken `delay` samples late.
double SnrDb(const std::vector<int16_t>& said, const std::vector<int16_t>& heard, int delay) {
    double signal = 0;
    double noise = 0;
    for (size_t n = 0; n + static_cast<size_t>(delay) < heard.size() && n < said.size(); ++n) {
        const double wanted = said[n];
        const double error = heard[n + static_cast<size_t>(delay)] - wanted;
        signal += wanted * wanted;
        noise += error * error;
    }
    return noise > 0 ? 10 * std::log10(signal / noise) : 200;
}

// The best signal-to-noise ratio over the codec delays up to kLongestDelaySamples.
double AlignedSnrDb(const std::vector<int16_t>& said, const std::vector<int16_t>& heard) {
    double best = -200;
    for (int delay = 0; delay <= kLongestDelaySamples; ++delay) {
        best = std::max(best, SnrDb(said, heard, delay));
    }
    return best;
}

// A user whose call events are recorded; the recorder outlives the client that points at it.
struct CallUser {
    explicit CallUser(std::string number) : number(std::move(number)) {
        EXPECT_EQ(user.client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
        EXPECT_EQ(user.client.SetJingleHandler(&calls), 0);
    }
    Call& call() { return user.client.Jingle(); }

    std::string number;
    RecordingCallHandler calls;
    TestPeer user;
};

class CallServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        for (const char* number : {kAlice, kBob, kMallory, kCarol}) {
            ASSERT_TRUE(service.addAccount(number, kPassword));
        }
    }

    // Logs the user in and waits until its STUN servers are known.
    void LogIn(CallUser& user) {
        ASSERT_TRUE(user.user.LogIn(service.jid(user.number), kPassword)) << service.log();
        ASSERT_TRUE(PumpUntil({&user.user}, [&] {
            return !user.user.client.ResolvedHosts().empty();
        })) << service.log();
    }
    std::string Full(const CallUser& user) const { return service.jid(user.number) + "/mv"; }
    std::string Bare(const CallUser& user) const { return service.jid(user.number); }

    // alice calls bob, announcing local, and bob's screen rings.
    void Ring(const char* local = "127.0.0.1") {
        ASSERT_EQ(alice.user.client.StartCall(Full(bob).c_str(), 8000, 1, local), 0);
        ASSERT_TRUE(PumpUntil({&alice.user, &bob.user}, [&] {
            return bob.calls.Has("request " + Bare(alice) + " 8000 1");
        })) << service.log();
    }

    // alice calls bob, bob answers, and both find the direct path.
    void Connect() {
        LogIn(alice);
        LogIn(bob);
        Ring();
        ASSERT_EQ(bob.user.client.AcceptCall(Full(alice).c_str(), 8000, 1, "127.0.0.1"), 0);
        WaitForVoiceReady();
    }

    // As Connect, but both announce a local address nobody reaches: once the direct check ran
    // out of time, the caller asks the service for its relay and both sides go through it.
    void ConnectThroughRelay() {
        LogIn(alice);
        LogIn(bob);
        alice.user.client.SetClock(&clock);
        bob.user.client.SetClock(&clock);
        Ring(kUnreachable);
        ASSERT_EQ(bob.user.client.AcceptCall(Full(alice).c_str(), 8000, 1, kUnreachable), 0);
        ASSERT_TRUE(PumpUntil({&alice.user, &bob.user}, [&] {
            return alice.call().CallState() == Call::kLinkChecking &&
                   bob.call().CallState() == Call::kLinkChecking;
        })) << service.log();
        clock.Advance(Call::kCheckLimitSeconds);
        WaitForVoiceReady();
        EXPECT_EQ(alice.call().Rtp().PeerHost(), service.address());
        EXPECT_EQ(bob.call().Rtp().PeerHost(), service.address());
        EXPECT_NE(alice.call().Rtp().PeerPort(), bob.user.client.CallSocket().BoundPort());
        EXPECT_NE(bob.call().Rtp().PeerPort(), alice.user.client.CallSocket().BoundPort());
    }

    void WaitForVoiceReady() {
        ASSERT_TRUE(PumpUntil(
            {&alice.user, &bob.user},
            [&] {
                return alice.calls.Has("voice-ready " + Full(bob)) &&
                       bob.calls.Has("voice-ready " + Full(alice));
            },
            20))
            << service.log();
    }

    // alice says a speech-like WAV while bob plays tones, each in capture-sized buffers every
    // few rounds of ticks, until each has heard as many bytes as the other said.
    void TalkBothWays() {
        const std::vector<int16_t> aliceSays =
            ThroughWavFile("alice.wav", cliptest::SpeechLikeSamples(kRate, 1, 2.0));
        const std::vector<int16_t> bobSays = ThroughWavFile("bob.wav", ToneSamples(2.0));
        const size_t bytes = aliceSays.size() * 2;
        ASSERT_EQ(bytes % kCaptureBytes, 0U);
        size_t pushed = 0;
        int round = 0;
        ASSERT_TRUE(PumpUntil(
            {&alice.user, &bob.user},
            [&] {
                if (round++ % kRoundsPerCapture == 0 && pushed < bytes) {
                    const char* from = reinterpret_cast<const char*>(aliceSays.data()) + pushed;
                    EXPECT_EQ(alice.user.client.PushCallAudio("v", from, kCaptureBytes), 0);
                    from = reinterpret_cast<const char*>(bobSays.data()) + pushed;
                    EXPECT_EQ(bob.user.client.PushCallAudio("v", from, kCaptureBytes), 0);
                    pushed += kCaptureBytes;
                }
                return bob.calls.Voice().size() >= bytes && alice.calls.Voice().size() >= bytes;
            },
            30))
            << "bob heard " << bob.calls.Voice().size() << ", alice heard "
            << alice.calls.Voice().size() << " of " << bytes << " bytes\n"
            << service.log();

        // Each capture comes out as one buffer of its own length; the codec's delay is taken
        // out by aligning, and what is left of the difference is the codec's coding noise.
        EXPECT_EQ(bob.calls.Voice().size(), bytes);
        EXPECT_EQ(alice.calls.Voice().size(), bytes);
        EXPECT_EQ(bob.calls.VoiceBuffers(), static_cast<int>(bytes / kCaptureBytes));
        EXPECT_EQ(alice.calls.VoiceBuffers(), static_cast<int>(bytes / kCaptureBytes));
        const std::vector<int16_t> bobHeard = Samples(bob.calls.Voice());
        const std::vector<int16_t> aliceHeard = Samples(alice.calls.Voice());
        EXPECT_GE(AlignedSnrDb(aliceSays, bobHeard), kLeastSpeechSnrDb);
        EXPECT_GE(AlignedSnrDb(bobSays, aliceHeard), kLeastToneSnrDb);
        EXPECT_LT(AlignedSnrDb(bobSays, bobHeard), kLeastSpeechSnrDb);  // nobody hears itself
    }

    // ender hangs up the call with other; both end it, and neither saw it fail.
    void HangUp(CallUser& ender, CallUser& other) {
        ASSERT_EQ(ender.user.client.HangUpCall(Full(other).c_str()), 0);
        ASSERT_TRUE(PumpUntil({&alice.user, &bob.user}, [&] {
            return other.calls.Has("hang-up " + Bare(ender));
        })) << service.log();
        EXPECT_EQ(ender.call().CallState(), Call::kLinkIdle);
        EXPECT_EQ(other.call().CallState(), Call::kLinkIdle);
        EXPECT_EQ(alice.calls.Find("failed"), "");
        EXPECT_EQ(bob.calls.Find("failed"), "");
    }

    ManualClock clock{std::time(nullptr)};
    LocalService service;
    LogRecorder aliceLog;  // outlives alice, which may log into it as it goes
    CallUser alice{kAlice};
    CallUser bob{kBob};
    CallUser mallory{kMallory};
    CallUser carol{kCarol};
};

TEST_F(CallServiceTest, ACallIsAnsweredFindsItsPathIgnoresAThirdUserAndIsHungUp) {
    LogIn(alice);
    LogIn(bob);
    LogIn(mallory);
    Ring();
    ASSERT_EQ(bob.user.client.AcceptCall(Full(alice).c_str(), 8000, 1, "127.0.0.1"), 0);
    WaitForVoiceReady();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(alice.calls.Has("accepted " + Bare(bob) + " 8000 1"));
    EXPECT_EQ(alice.call().Rtp().PeerPort(), bob.user.client.CallSocket().BoundPort());
    EXPECT_EQ(bob.call().Rtp().PeerPort(), alice.user.client.CallSocket().BoundPort());

    // A third user's hang-up and relay data, then a text that arrives after them.
    ASSERT_EQ(mallory.user.client.HangUpCall(Full(bob).c_str()), 0);
    gloox::Tag* forged = new gloox::Tag("message");
    forged->addAttribute("type", "chat");
    forged->addAttribute("to", Full(bob));
    auto* rtp = new gloox::Tag(forged, "rtp");
    rtp->addAttribute("ip", "127.0.0.1");
    rtp->addAttribute("port", "9");
    rtp->addAttribute("pass", "p");
    mallory.user.client.Session()->send(forged);
    ASSERT_EQ(mallory.user.client.SendChatText(Bare(bob).c_str(), "after"), 0);
    ASSERT_TRUE(PumpUntil({&bob.user, &mallory.user}, [&] {
        return bob.user.messages.HasMessage(Bare(mallory), "after");
    })) << service.log();
    EXPECT_EQ(bob.call().CallState(), Call::kCallConnected);
    EXPECT_EQ(bob.call().Rtp().PeerPort(), alice.user.client.CallSocket().BoundPort());
    EXPECT_EQ(bob.calls.Find("hang-up"), "");

    ASSERT_EQ(alice.user.client.HangUpCall(Full(bob).c_str()), 0);
    ASSERT_TRUE(PumpUntil({&alice.user, &bob.user}, [&] {
        return bob.calls.Has("hang-up " + Bare(alice));
    })) << service.log();
    EXPECT_EQ(alice.call().CallState(), Call::kLinkIdle);
    EXPECT_EQ(bob.call().CallState(), Call::kLinkIdle);
    EXPECT_EQ(bob.call().Rtp().PeerPort(), 0);
    EXPECT_EQ(alice.calls.Find("failed"), "");
    EXPECT_EQ(bob.calls.Find("failed"), "");
}

// Another program on this machine (another user's) holds the call port first: the call goes
// through a free port, which the log names, and still connects and carries voice.
TEST_F(CallServiceTest, ACallConnectsThroughAFreePortWhileAnotherProgramHoldsTheCallPort) {
    const int held = UdpSocket::OpenBound(0);
    ASSERT_GE(held, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    const int heldPort = ntohs(bound.sin_port);
    ASSERT_EQ(alice.user.client.SetTimeout(CXmppClient::kCallPortSetting,
                                           std::to_string(heldPort).c_str()),
              0);
    ASSERT_EQ(alice.user.client.SetLogHandler(&aliceLog), 0);
    Connect();
    TalkBothWays();
    const int taken = alice.user.client.CallSocket().BoundPort();
    EXPECT_NE(taken, 0);
    EXPECT_NE(taken, heldPort);
    EXPECT_EQ(bob.call().Rtp().PeerPort(), taken);
    EXPECT_NE(
        aliceLog.text.find("the call port " + std::to_string(heldPort) +
                           " is held by another program: calls use port " + std::to_string(taken)),
        std::string::npos)
        << aliceLog.text;
    HangUp(alice, bob);
    close(held);
}

TEST_F(CallServiceTest, VoiceGoesBothWaysAndTheCallerHangsUp) {
    Connect();
    TalkBothWays();
    HangUp(alice, bob);
}

TEST_F(CallServiceTest, VoiceGoesBothWaysAndTheCalleeHangsUp) {
    Connect();
    TalkBothWays();
    HangUp(bob, alice);
}

TEST_F(CallServiceTest, TheRelayCarriesVoiceBothWaysWhenTheDirectPathFails) {
    ConnectThroughRelay();
    TalkBothWays();
    HangUp(bob, alice);
}

TEST_F(CallServiceTest, ADeclinedCallEndsAtTheCaller) {
    LogIn(alice);
    LogIn(bob);
    Ring();
    ASSERT_EQ(bob.user.client.DeclineCall(Full(alice).c_str(), 0), 0);
    ASSERT_TRUE(PumpUntil({&alice.user, &bob.user}, [&] {
        return alice.calls.Has("declined " + Bare(bob) + " 0");
    })) << service.log();
    EXPECT_EQ(alice.call().CallPeer(), "");
    EXPECT_EQ(alice.calls.Find("accepted"), "");
}

TEST_F(CallServiceTest, ACallToAnOfflineCalleeIsAMissedCallWithItsTimeAtItsLogin) {
    LogIn(alice);
    const time_t before = std::time(nullptr);
    ASSERT_EQ(alice.user.client.StartCall(Full(carol).c_str(), 8000, 1, "127.0.0.1"), 0);
    ASSERT_TRUE(PumpUntil({&alice.user}, [&] { return alice.calls.Has("offline " + Bare(carol)); }))
        << service.log();
    const time_t after = std::time(nullptr);

    LogIn(carol);
    ASSERT_TRUE(PumpUntil({&carol.user}, [&] {
        return !carol.calls.Find("request " + Bare(alice) + " 8000 1 ").empty();
    })) << service.log();
    const std::string request = carol.calls.Find("request ");
    const std::string stamp = request.substr(request.rfind(' ') + 1);
    std::tm parts{};
    ASSERT_NE(strptime(stamp.c_str(), "%Y%m%dT%H:%M:%S", &parts), nullptr) << stamp;
    const time_t sent = timegm(&parts);
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);

    // Asked whether it still calls, the caller (which no longer does) says no: a missed call.
    ASSERT_EQ(alice.user.client.HangUpCall(Full(carol).c_str()), 0);
    ASSERT_EQ(carol.user.client.AskIsCalling(Full(alice).c_str()), 0);
    ASSERT_TRUE(PumpUntil({&alice.user, &carol.user}, [&] {
        return alice.calls.Has("is-calling " + std::string(kCarol));
    })) << service.log();
    ASSERT_EQ(alice.user.client.ReplyIsCalling(Full(carol).c_str(), 0), 0);
    ASSERT_TRUE(PumpUntil({&alice.user, &carol.user}, [&] {
        return carol.calls.Has("missed " + std::string(kAlice));
    })) << service.log();
}

}  // namespace
