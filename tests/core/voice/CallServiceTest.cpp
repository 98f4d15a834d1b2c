// Calls between logged-in clients through the local service on its own loopback address: the
// call is placed, rings, is answered and finds its direct path, or is declined, or reaches a
// callee that is not logged in as a missed call; a third user cannot end a call not its own.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "core/CXmppClient.h"
#include "tests/support/LocalService.h"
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

    // alice calls bob, and bob's screen rings.
    void Ring() {
        ASSERT_EQ(alice.user.client.StartCall(Full(bob).c_str(), 8000, 1, "127.0.0.1"), 0);
        ASSERT_TRUE(PumpUntil({&alice.user, &bob.user}, [&] {
            return bob.calls.Has("request " + Bare(alice) + " 8000 1");
        })) << service.log();
    }

    LocalService service;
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
    ASSERT_TRUE(PumpUntil(
        {&alice.user, &bob.user},
        [&] {
            return alice.calls.Has("voice-ready " + Full(bob)) &&
                   bob.calls.Has("voice-ready " + Full(alice));
        },
        20))
        << service.log();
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
