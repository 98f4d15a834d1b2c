// The STUN step against a STUN server played by a socket on loopback, on a clock the test
// moves: requests, replies taken only from the server asked, the next server after a silent
// window, and a failure the application hears of.
#include "core/voice/StunClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "core/IJingleHandler.h"
#include "tests/support/FakeSession.h"
#include "tests/support/HexBytes.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MockHandlers.h"

using ::testing::_;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The transaction id of a request (empty for a datagram too short to carry one).
std::string TransactionId(const std::string& request) {
    return request.size() >= kStunHeaderSize ? request.substr(4, 16) : std::string();
}

// A Binding Response carrying transactionId whose MAPPED-ADDRESS is address:port (host order).
std::string MappedReply(const std::string& transactionId, uint32_t address, uint16_t port) {
    std::string reply = HexBytes("0101 000c") + transactionId + HexBytes("0001 0008 0001");
    reply += static_cast<char>(port >> 8);
    reply += static_cast<char>(port & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) {
        reply += static_cast<char>((address >> shift) & 0xFF);
    }
    return reply;
}

// A well-formed reply carrying transactionId without a MAPPED-ADDRESS: nothing a call can use.
std::string ReplyWithoutAddress(const std::string& transactionId) {
    return HexBytes("0101 000c") + transactionId + HexBytes("0004 0008 0001 0d96 7f000001");
}

// What a server answers, made from the transaction id of the request it answers.
using Reply = std::function<std::string(const std::string& transactionId)>;

Reply Mapped(uint32_t address, uint16_t port) {
    return [=](const std::string& id) { return MappedReply(id, address, port); };
}

// A STUN server on 127.0.0.1 that answers as the test says.
class ScriptedStunServer {
  public:
    ScriptedStunServer() : m_socket(0) { m_socket.Open(); }

    StunHost Host() const { return {"127.0.0.1", m_socket.BoundPort()}; }

    // The next request (waiting up to five seconds; "" when none came); its sender in from.
    std::string NextRequest(UdpEndpoint* from = nullptr) {
        char buffer[1024];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            const int got = m_socket.Receive(buffer, sizeof buffer, 10000, from);
            if (got > 0) {
                return std::string(buffer, static_cast<size_t>(got));
            }
        }
        return {};
    }
    // Answers the next request with what reply makes of it; false when no request came.
    bool Answer(const Reply& reply) {
        UdpEndpoint from;
        const std::string request = NextRequest(&from);
        return !request.empty() && Send(reply(TransactionId(request)), from);
    }
    bool Send(const std::string& datagram, const UdpEndpoint& to) {
        return m_socket.SendTo(datagram.data(), static_cast<int>(datagram.size()), to) > 0;
    }

    UdpSocket m_socket;
};

// Polls until the result is something other than "nothing received yet" (at most 5 s).
int PollPast(StunClient& stun, time_t now) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int result = stun.Poll(now);
    while (result == StunClient::kNothingYet && std::chrono::steady_clock::now() < end) {
        result = stun.Poll(now);
    }
    return result;
}

class StunClientTest : public ::testing::Test {
  protected:
    UdpSocket socket{0};
    StunClient stun{socket};
    ScriptedStunServer first;
    ScriptedStunServer second;
};

TEST_F(StunClientTest, AsksWithABindingRequestAndTakesTheMappedAddress) {
    EXPECT_EQ(stun.Poll(100), StunClient::kIdle);  // no call, no step
    stun.SetServers({first.Host()});
    stun.Start();
    ASSERT_EQ(stun.Poll(100), StunClient::kRequestSent);
    UdpEndpoint from;
    const std::string request = first.NextRequest(&from);
    ASSERT_EQ(request.size(), kStunHeaderSize);
    EXPECT_EQ(request, BuildStunBindingRequest(TransactionId(request)));
    ASSERT_TRUE(first.Send(MappedReply(TransactionId(request), from.address, from.port), from));

    EXPECT_EQ(PollPast(stun, 101), StunClient::kGotAddress);
    EXPECT_EQ(stun.MappedAddress(), "127.0.0.1");
    EXPECT_EQ(stun.MappedPort(), socket.BoundPort());
    EXPECT_EQ(stun.Poll(102), StunClient::kIdle);
}

TEST_F(StunClientTest, WithoutServersEveryStepSaysSo) {
    stun.Start();
    EXPECT_EQ(stun.Poll(100), StunClient::kNoServers);
    EXPECT_EQ(stun.Poll(200), StunClient::kNoServers);
}

TEST_F(StunClientTest, AReplyFromAnotherAddressIsDropped) {
    stun.SetServers({first.Host()});
    stun.Start();
    ASSERT_EQ(stun.Poll(100), StunClient::kRequestSent);
    UdpEndpoint client;
    const std::string id = TransactionId(first.NextRequest(&client));
    // The forger's reply comes first, even with the request's id; the step goes on waiting for
    // the server's.
    ASSERT_TRUE(second.Send(MappedReply(id, 0x01020304, 1234), client));
    ASSERT_TRUE(first.Send(MappedReply(id, kLoopback, 4444), client));
    EXPECT_EQ(PollPast(stun, 100), StunClient::kGotAddress);
    EXPECT_EQ(stun.MappedAddress(), "127.0.0.1");
    EXPECT_EQ(stun.MappedPort(), 4444);
}

TEST_F(StunClientTest, EachRequestHasAFreshIdAndOnlyAReplyCarryingItCounts) {
    stun.SetServers({first.Host()});
    stun.Start();
    ASSERT_EQ(stun.Poll(100), StunClient::kRequestSent);
    UdpEndpoint client;
    const std::string earlier = TransactionId(first.NextRequest(&client));
    ASSERT_TRUE(first.Send(ReplyWithoutAddress(earlier), client));
    ASSERT_EQ(PollPast(stun, 100), StunClient::kUnusableReply);
    ASSERT_EQ(stun.Poll(101), StunClient::kRequestSent);
    const std::string id = TransactionId(first.NextRequest());
    ASSERT_EQ(id.size(), 16U);
    EXPECT_NE(id, earlier);

    // Replies from the server's own address that carry another id come first: each is
    // dropped, and the step takes the server's reply to the request really outstanding.
    std::string oneBitOff = id;
    oneBitOff[15] = static_cast<char>(oneBitOff[15] ^ 1);
    const std::string forgedIds[] = {
        HexBytes("010203 00000000000000000000000000"),  // a fixed id
        earlier,                                        // a late reply to an earlier request
        oneBitOff,
    };
    for (const std::string& forged : forgedIds) {
        ASSERT_TRUE(first.Send(MappedReply(forged, 0x01020304, 1234), client));
    }
    ASSERT_TRUE(first.Send(MappedReply(id, kLoopback, 4444), client));
    EXPECT_EQ(PollPast(stun, 101), StunClient::kGotAddress);
    EXPECT_EQ(stun.MappedAddress(), "127.0.0.1");
    EXPECT_EQ(stun.MappedPort(), 4444);
}

TEST_F(StunClientTest,
       ASilentServerIsLeftAfterSevenSecondsAndTheNextCallStartsWithTheOneThatAnswered) {
    stun.SetServers({first.Host(), second.Host()});
    stun.Start();
    ASSERT_EQ(stun.Poll(100), StunClient::kRequestSent);
    ASSERT_FALSE(first.NextRequest().empty());
    EXPECT_EQ(stun.Poll(107), StunClient::kNothingYet);  // 7 s: still the first server's window
    ASSERT_EQ(stun.Poll(108), StunClient::kRequestSent);
    EXPECT_EQ(stun.ServerIndex(), 1U);
    ASSERT_TRUE(second.Answer(Mapped(kLoopback, 5555)));
    ASSERT_EQ(PollPast(stun, 108), StunClient::kGotAddress);

    stun.Start();
    EXPECT_EQ(stun.MappedAddress(), "");
    ASSERT_EQ(stun.Poll(200), StunClient::kRequestSent);
    EXPECT_TRUE(second.Answer(Mapped(kLoopback, 5555)));
    EXPECT_EQ(PollPast(stun, 200), StunClient::kGotAddress);
}

TEST_F(StunClientTest, UnusableRepliesDoNotKeepTheStepWaitingForever) {
    stun.SetServers({first.Host()});
    stun.Start();
    ASSERT_EQ(stun.Poll(100), StunClient::kRequestSent);
    ASSERT_TRUE(first.Answer(ReplyWithoutAddress));
    EXPECT_EQ(PollPast(stun, 101), StunClient::kUnusableReply);
    EXPECT_EQ(stun.LastRefusal(), StunReplyCheck::NoMappedAddress);
    // Asked again within the same window...
    ASSERT_EQ(stun.Poll(104), StunClient::kRequestSent);
    ASSERT_TRUE(first.Answer([](const std::string& id) { return ReplyWithoutAddress(id) + '\0'; }));
    EXPECT_EQ(PollPast(stun, 105), StunClient::kUnusableReply);
    EXPECT_EQ(stun.LastRefusal(), StunReplyCheck::WrongLength);
    ASSERT_EQ(stun.Poll(107), StunClient::kRequestSent);
    // ...which ends 7 s after the first request: every server was tried.
    EXPECT_EQ(stun.Poll(108), StunClient::kAllTried);
    EXPECT_EQ(stun.state(), StunClient::AllTried);
    EXPECT_EQ(stun.ServerIndex(), 0U);
    EXPECT_EQ(stun.Poll(109), StunClient::kIdle);
}

// In the client: the STUN step of a call on every tick, and its end handed to the call engine.
class CallStunStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        client.SetClock(&clock);
        ASSERT_EQ(client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
        ASSERT_EQ(client.SetJingleHandler(&handler), 0);
        client.SetResolvedHosts({server.Host()});
    }
    int Tick() { return client.CStunHandlerT<CXmppClient>::Tick(); }
    int TickPast() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int result = Tick();
        while (result == StunClient::kNothingYet && std::chrono::steady_clock::now() < end) {
            result = Tick();
        }
        return result;
    }

    FakeSession session;
    CXmppClient& client = session.client();
    ManualClock clock;
    ::testing::StrictMock<MockJingleHandler> handler;
    ScriptedStunServer server;
};

TEST_F(CallStunStepTest, AStepThatGetsNoUsableAddressFailsTheCallOnce) {
    EXPECT_EQ(Tick(), StunClient::kIdle);
    client.StartStun(CXmppClient::SendRequest);
    ASSERT_EQ(Tick(), StunClient::kRequestSent);
    ASSERT_TRUE(server.Answer(ReplyWithoutAddress));
    ASSERT_EQ(TickPast(), StunClient::kUnusableReply);
    ASSERT_EQ(Tick(), StunClient::kRequestSent);

    clock.Advance(8);
    EXPECT_CALL(handler, OnCallFailed(2));
    EXPECT_EQ(Tick(), StunClient::kAllTried);
    EXPECT_EQ(client.Pending(), CXmppClient::NoAction);
    EXPECT_EQ(Tick(), StunClient::kIdle);
}

TEST_F(CallStunStepTest, AnAddressEndsTheStepWithoutAFailure) {
    client.StartStun(CXmppClient::SendAcceptance);
    ASSERT_EQ(Tick(), StunClient::kRequestSent);
    ASSERT_TRUE(server.Answer(Mapped(kLoopback, 6000)));
    EXPECT_EQ(TickPast(), StunClient::kGotAddress);
    EXPECT_EQ(client.Pending(), CXmppClient::NoAction);
    EXPECT_EQ(client.Stun().MappedPort(), 6000);
}

TEST(CallStunList, AskedOnlyWhileNoServerIsKnownAndOnlyServersWithHostAndPortAreKept) {
    FakeSession session;
    session.ConnectConfigured();
    CXmppClient& client = session.client();
    ASSERT_EQ(client.RequestStunList(), 0);
    EXPECT_NE(session.TakeSent().find("<iq type='get' id='rss' to='mireval.test'>"
                                      "<q xmlns='google:jingleinfo'/></iq>"),
              std::string::npos);
    session.Feed(
        "<iq type='result' id='rss' from='mireval.test'><q xmlns='google:jingleinfo'><stun>"
        "<server host='127.0.0.1' udp='3478'/><server host='' udp='3478'/>"
        "<server host='127.0.0.9'/><relay host='127.0.0.1'/></stun></q></iq>");
    const std::vector<StunHost> hosts = client.GetHosts();
    ASSERT_EQ(hosts.size(), 1U);
    EXPECT_EQ(hosts[0].host, "127.0.0.1");
    EXPECT_EQ(hosts[0].port, 3478);

    ASSERT_EQ(client.RequestStunList(), 0);
    EXPECT_EQ(session.TakeSent().find("google:jingleinfo"), std::string::npos);

    // The resolver's list reaches the STUN step on a later tick.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.ResolvedHosts().empty() && std::chrono::steady_clock::now() < end) {
        client.CStunHandlerT<CXmppClient>::Tick();
    }
    ASSERT_EQ(client.ResolvedHosts().size(), 1U);
    EXPECT_EQ(client.Stun().Servers().size(), 1U);
}

}  // namespace
