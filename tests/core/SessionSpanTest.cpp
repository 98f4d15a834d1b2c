// Sessions one after the other on the same client object, over a scripted transport: what a
// session leaves waiting (a ping, a login timer, texts, friend requests) never reaches the next.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeConnection.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"
#include "tests/support/SocialEventRecorder.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kDomain = "mireval.test";
constexpr const char* kJid = "13800000001@mireval.test";
constexpr const char* kOtherJid = "13800000002@mireval.test";
constexpr const char* kPeer = "13900000009@mireval.test";

const char* kSaslFeatures =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";

class SessionSpanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        client.SetConnectionHandler(&events);
        client.SetMessageHandler(&messages);
        client.SetRosterHandler(&social);
        client.SetClock(&clock);
    }

    // Logs jid in through the server's header answer; with the roster on, the roster request
    // is answered too.
    void LogIn(const char* jid, int rosterFlag = 0) {
        ASSERT_EQ(client.Login(jid, "secret", 2, "d", "v", rosterFlag), 0);
        session.wire()->queueInput(FakeConnection::ServerStreamHeader(kDomain, "a='1'"));
        client.OnTimer();
        if (rosterFlag != 0) {
            const std::string id = IdOfLastSentIqWith(session.wire()->sent(), "jabber:iq:roster");
            session.wire()->queueInput("<iq type='result' id='" + id +
                                       "'><query xmlns='jabber:iq:roster'/></iq>");
        }
        ASSERT_EQ(client.OnTimer(), 1) << events.Describe();
    }

    void Tick(int times = 2) {
        for (int i = 0; i < times; ++i) {
            client.OnTimer();
        }
    }

    ManualClock clock;
    RecordingConnectionHandler events;
    RecordingMessageHandler messages;
    SocialEventRecorder social;
    FakeSession session;
    CXmppClient& client = session.client();
};

// A login that does not fetch the roster (every login after the first one of an installation,
// reconnections too) still hears friend requests and may ask for friends.
TEST_F(SessionSpanTest, ALoginWithoutTheRosterFetchStillHandlesFriends) {
    LogIn(kJid, 0);
    EXPECT_THAT(session.wire()->sent(), Not(HasSubstr("jabber:iq:roster")));
    session.wire()->queueInput("<presence type='subscribe' from='" + std::string(kPeer) +
                               "'><status>Lily</status></presence>");
    Tick();
    EXPECT_EQ(social.events, std::vector<std::string>{"request " + std::string(kPeer) + " Lily -"});
    EXPECT_EQ(client.AddFriend(kOtherJid, nullptr, 0), 0);
}

TEST_F(SessionSpanTest, AnEndedSessionsPingIsNeverReportedUnanswered) {
    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"connection lost, login again",
         [&] {
             session.wire()->dropConnection(gloox::ConnIoError);
             Tick();
             LogIn(kJid);
         }},
        {"logout, login again",
         [&] {
             client.Logout();
             LogIn(kJid);
         }},
        {"login again", [&] { LogIn(kJid); }},
        {"another account", [&] { LogIn(kOtherJid); }},
        {"logout", [&] { client.Logout(); }},
        {"unavailable presence", [&] { client.SetPresence(5); }},
    };
    for (const auto& [what, end] : ends) {
        LogIn(kJid);
        ASSERT_EQ(client.KeepAlive(0), 0);
        ASSERT_THAT(session.wire()->sent(), HasSubstr("urn:xmpp:ping"));
        end();
        events.events.clear();
        clock.Advance(41);
        Tick();
        EXPECT_FALSE(events.Has("error 24")) << what << ": " << events.Describe();
        client.Logout();
    }
}

TEST_F(SessionSpanTest, AFailedLoginIsReportedOnceByItsError) {
    ASSERT_EQ(client.Login(kJid, "wrong", 2, "d", "v", 0), 0);
    session.wire()->queueInput(FakeConnection::ServerStreamHeader(kDomain) + kSaslFeatures);
    Tick(1);
    session.wire()->queueInput(
        "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>");
    Tick();
    clock.Advance(200);
    Tick();
    EXPECT_EQ(events.events, (std::vector<std::string>{"connecting", "error 16"}));
}

TEST_F(SessionSpanTest, UnavailablePresenceEndsTheSessionForTheTickToo) {
    LogIn(kJid);
    ASSERT_EQ(client.SetPresence(5), 0);
    EXPECT_EQ(client.OnTimer(), 0);
    EXPECT_EQ(client.PumpOutgoing(), 0);
    EXPECT_EQ(client.IsConnected(), ResultNotConnected);
    EXPECT_EQ(events.events.back(), "logged-in");
}

// An outcome of the session that the tick had not delivered yet is not told after the logout.
TEST_F(SessionSpanTest, APasswordChangeAnsweredBeforeTheLogoutIsNotToldAfterIt) {
    LogIn(kJid);
    ASSERT_EQ(client.ChangePassword("new-secret", "secret"), 0);
    session.wire()->queueInput("<iq type='result' id='" +
                               IdOfLastSentIqWith(session.wire()->sent(), "iq:register") + "'/>");
    client.Session()->recv(0);
    ASSERT_EQ(client.Logout(), 0);
    clock.Advance(40);
    Tick();
    EXPECT_EQ(events.events.back(), "logged-in");
}

// The requests of a session that ended with a logout are not answered, and not reported either.
TEST_F(SessionSpanTest, RequestsLeftUnansweredAreNotReportedAfterTheLogout) {
    client.SetUserinfoHandler(&social);
    LogIn(kJid, 1);
    ASSERT_EQ(client.QueryRegistered("13900000001"), 0);
    ASSERT_EQ(client.SearchOnlineUsers(0, 10, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0),
              0);
    ASSERT_EQ(client.AddToBlackList(kPeer), 0);
    ASSERT_EQ(client.AddFriend(kPeer, "Peer", 0), 0);
    social.events.clear();  // the roster of the login
    ASSERT_EQ(client.Logout(), 0);
    clock.Advance(60);
    Tick();
    EXPECT_TRUE(social.events.empty()) << social.events.front();
}

// Unacknowledged texts and unanswered friend requests belong to their account: a login of the
// same account resends the texts, another account's session neither sends nor reports them.
TEST_F(SessionSpanTest, WaitingTextsAndRequestsStayWithTheirAccount) {
    LogIn(kJid, 1);
    ASSERT_EQ(client.SendChatText(kPeer, "left over"), 0);
    ASSERT_EQ(client.AddFriend(kPeer, "Peer", 0), 0);
    LogIn(kOtherJid, 1);
    clock.Advance(40);
    for (int i = 0; i < 3; ++i) {
        client.PumpOutgoing();
        Tick(1);
    }
    EXPECT_THAT(session.wire()->sent(), Not(HasSubstr("left over")));
    EXPECT_TRUE(messages.events.empty()) << messages.events.front();
    EXPECT_FALSE(social.HasPrefix("add-failed"));

    LogIn(kJid);
    ASSERT_EQ(client.SendChatText(kPeer, "kept"), 0);
    session.wire()->dropConnection(gloox::ConnIoError);
    Tick();
    LogIn(kJid);
    clock.Advance(10);
    client.PumpOutgoing();
    EXPECT_THAT(session.wire()->sent(), HasSubstr("kept"));
}

// Nothing of the core's own goes out before the login is complete (the server would end the
// login for it); it goes out once the session is logged in, or never when the login fails.
TEST_F(SessionSpanTest, TextsPingsAndSignalsWaitForTheLogin) {
    ASSERT_EQ(client.Login(kJid, "secret", 2, "d", "v", 0), 0);
    session.wire()->queueInput(FakeConnection::ServerStreamHeader(kDomain) + kSaslFeatures);
    Tick(1);
    ASSERT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.SendChatText(kPeer, "early"), 0);
    EXPECT_EQ(client.SendChatState(kPeer, 0, nullptr), 0);
    EXPECT_EQ(client.SendVibrate(kPeer), 0);
    EXPECT_EQ(client.KeepAlive(0), 0);
    clock.Advance(41);  // a slow login: the ping has not gone out, so it is not late
    Tick();
    EXPECT_FALSE(events.Has("error 24"));
    const std::string beforeLogin = session.wire()->takeSent();
    EXPECT_THAT(beforeLogin, Not(HasSubstr("<message")));
    EXPECT_THAT(beforeLogin, Not(HasSubstr("urn:xmpp:ping")));

    session.wire()->queueInput("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    Tick(1);
    session.wire()->queueInput(FakeConnection::ServerStreamHeader(kDomain) +
                               "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
                               "</stream:features>");
    Tick(1);
    EXPECT_THAT(session.wire()->sent(), Not(HasSubstr("<message")));
    const std::string bind = IdOfLastSentIqWith(session.wire()->sent(), "xmpp-bind");
    session.wire()->queueInput("<iq type='result' id='" + bind +
                               "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>" + kJid +
                               "/mv</jid></bind></iq>");
    ASSERT_EQ(client.OnTimer(), 1) << events.Describe() << session.wire()->sent();
    const std::string afterLogin = session.wire()->takeSent();
    EXPECT_THAT(afterLogin, HasSubstr("early"));
    EXPECT_THAT(afterLogin, HasSubstr("<i/>"));
    EXPECT_THAT(afterLogin, HasSubstr("<v/>"));
    EXPECT_THAT(afterLogin, HasSubstr("urn:xmpp:ping"));

    ASSERT_EQ(client.Login(kJid, "secret", 2, "d", "v", 0), 0);
    session.wire()->queueInput(FakeConnection::ServerStreamHeader(kDomain) + kSaslFeatures);
    Tick(1);
    EXPECT_EQ(client.SendVibrate(kPeer), 0);
    session.wire()->dropConnection(gloox::ConnIoError);
    Tick();
    EXPECT_THAT(session.wire()->sent(), Not(HasSubstr("<v/>")));
}

}  // namespace
