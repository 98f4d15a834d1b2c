/*
 * Drives the IQ handling of CXmppClient over a FakeSession whose feeds play the server's side.
 * Each callback object is a strict mock, so a feed with no expectation set asserts that nothing
 * was reported. The tests check who may send which payload: the server domain or a stanza without
 * a from attribute, the current call peer, or a tracked answer with a known context. They also
 * check ping ids and answers, the tick that pumps queued input, and that the log sink receives
 * lines with the secrets the server sends replaced.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/CXmppClient.h"
#include "tests/support/FakeSession.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/MockHandlers.h"

namespace {

using testing::_;
using testing::IsNull;
using testing::StrEq;

constexpr const char* kPeer = "13900000000@mireval.test";
constexpr const char* kStranger = "13700000000@mireval.test";

// A connected session with every callback object set.
class CIqHandlerTest : public testing::Test {
  protected:
    // The sent stanzas are taken after Connect, so later checks see only the traffic each test
    // causes.
    void SetUp() override {
        CXmppClient& client = session.client();
        client.SetConnectionHandler(&connection);
        client.SetMUCRoomHandler(&rooms);
        client.SetJingleHandler(&calls);
        client.SetMessageHandler(&messages);
        session.Connect();
        session.TakeSent();
    }

    // A set IQ from `from` holding `children`.
    static std::string Iq(const std::string& from, const std::string& children,
                          const std::string& type = "set", const std::string& id = "in1") {
        // An empty from leaves out the attribute entirely. Such a stanza is accepted as the
        // server's in HistoryPageEndComesFromTheServerOnly.
        std::string fromAttribute = from.empty() ? "" : " from='" + from + "'";
        return "<iq type='" + type + "' id='" + id + "' to='13800000000@mireval.test/mv'" +
               fromAttribute + ">" + children + "</iq>";
    }

    FakeSession session;
    testing::StrictMock<MockConnectionHandler> connection;
    testing::StrictMock<MockMUCRoomHandler> rooms;
    testing::StrictMock<MockJingleHandler> calls;
    testing::StrictMock<MockMessageHandler> messages;
};

// With e='0' nothing is reported, which the strict mock enforces. With e='1' the room gets one
// OnRoomMessage carrying an empty nick and body, a null time, and 1 and 0 as the last two
// arguments.
TEST_F(CIqHandlerTest, HistoryPageEndOnlyWhenMarked) {
    session.Feed(Iq("mireval.test", "<h xmlns='r:h' e='0' n='room1'/>"));
    EXPECT_CALL(rooms, OnRoomMessage(StrEq("room1"), StrEq(""), StrEq(""), IsNull(), 1, 0));
    session.Feed(Iq("mireval.test", "<h xmlns='r:h' e='1' n='room1'/>"));
}

// Neither a full user jid, a room occupant's jid nor a foreign domain is taken as the server. Only
// the domain itself and the stanza without a from attribute are reported, which gives the two
// expected calls.
TEST_F(CIqHandlerTest, HistoryPageEndComesFromTheServerOnly) {
    const std::string end = "<h xmlns='r:h' e='1' n='room1'/>";
    session.Feed(Iq(std::string(kStranger) + "/mv", end));
    session.Feed(Iq("room1@conference.mireval.test/13700000000", end));
    session.Feed(Iq("evil.example", end));

    EXPECT_CALL(rooms, OnRoomMessage(StrEq("room1"), StrEq(""), StrEq(""), IsNull(), 1, 0))
        .Times(2);
    session.Feed(Iq("mireval.test", end));
    session.Feed(Iq("", end));
}

TEST_F(CIqHandlerTest, OnlyTheFirstMatchingRuleIsTried) {
    // An `a` child of a foreign namespace ends the dispatch: the history end after it is
    // not reported.
    session.Feed(Iq("mireval.test", "<a xmlns='x:other'/><h xmlns='r:h' e='1' n='room1'/>"));
}

// The first decline comes from someone other than the call peer and reaches no callback.
TEST_F(CIqHandlerTest, DeclineWithoutReasonReportsZeroFromTheCallPeerOnly) {
    session.client().Jingle().SetCallPeer(kPeer);
    // Anyone else's decline of this call is refused.
    session.Feed(Iq(std::string(kStranger) + "/mv", "<jingle xmlns='j:d' r='1'/>"));

    EXPECT_CALL(calls, OnCallDeclined(StrEq(kPeer), 0));
    // Without an r attribute the reason is reported as 0. This decline also ends the call, so the
    // peer's next decline is reported only after SetCallPeer starts a new one.
    session.Feed(Iq(std::string(kPeer) + "/mv", "<jingle xmlns='j:d'/>"));
    // The decline ended the call: the peer's next one is no longer about a call of ours.
    session.Feed(Iq(std::string(kPeer) + "/mv", "<jingle xmlns='j:d' r='3'/>"));

    session.client().Jingle().SetCallPeer(kPeer);
    EXPECT_CALL(calls, OnCallDeclined(StrEq(kPeer), 3));
    // The reason is read from the digits that lead the r value, so "3x" gives 3.
    session.Feed(Iq(std::string(kPeer) + "/mv", "<jingle xmlns='j:d' r='3x'/>"));
}

// An error IQ carrying a decline is our own decline bounced back. Whether it comes from the peer's
// full or bare jid, it is not reported, and the call peer stays set, so the later set decline with
// r='2' is reported.
TEST_F(CIqHandlerTest, OurOwnDeclineBouncedByThePeerIsNotThePeers) {
    session.client().Jingle().SetCallPeer(kPeer);
    const std::string bounced =
        "<jingle xmlns='j:d' r='2'/><error type='cancel'><service-unavailable "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>";
    session.Feed(Iq(std::string(kPeer) + "/mv", bounced, "error"));
    session.Feed(Iq(kPeer, bounced, "error"));

    EXPECT_CALL(calls, OnCallDeclined(StrEq(kPeer), 2));
    session.Feed(Iq(std::string(kPeer) + "/mv", "<jingle xmlns='j:d' r='2'/>"));
}

// The notice names the user in its to attribute, not its sender. OnPeerOffline gets the bare jid
// and OnIllegalUser gets the part before '@'. A j:v notice from another user is dropped.
TEST_F(CIqHandlerTest, PeerNoticesComeFromTheServerOnly) {
    const std::string about = "<iq type='set' id='n1' to='" + std::string(kPeer) + "/mv'";
    EXPECT_CALL(calls, OnPeerOffline(StrEq(kPeer)));
    session.Feed(about + " from='mireval.test'><jingle xmlns='j:o'/></iq>");
    EXPECT_CALL(calls, OnIllegalUser(StrEq("13900000000")));
    session.Feed(about + "><jingle xmlns='j:u'/></iq>");

    session.Feed(about + " from='" + kStranger + "/mv'><jingle xmlns='j:v'/></iq>");
}

// The answer is refused from another user and from the conference subdomain. From the domain it
// reports the version (name, the flag f as 1, notes) and the prt value 5.
TEST_F(CIqHandlerTest, ServerAnswerFromAnotherUserIsRefused) {
    const std::string answer = "<a xmlns='x:a' prt='5'/><v n='9.9' f='1' d='new'/>";
    session.Feed(Iq(std::string(kStranger) + "/mv", answer, "result"));
    session.Feed(Iq("conference.mireval.test", answer, "result"));

    EXPECT_CALL(connection, OnVersionInfo(StrEq("9.9"), 1, StrEq("new")));
    EXPECT_CALL(connection, OnPrtValue(5));
    session.Feed(Iq("mireval.test", answer, "result"));
}

TEST_F(CIqHandlerTest, StunListIsTakenFromTheServerOnly) {
    CXmppClient& client = session.client();
    const std::string list =
        "<q xmlns='google:jingleinfo'><stun><server host='stun.mireval.test' udp='3478'/>"
        "<server host='10.0.0.9' udp='19302'/></stun></q>";
    // The query goes out tracked with ContextStunList and with the client's IQ handler base as the
    // receiver, so the answer under the id "rss" reaches the STUN handling. A stranger's answer
    // leaves GetHosts empty. The server's answer yields both hosts in order, with their udp ports.
    auto askAndAnswer = [&](const std::string& from) {
        gloox::Tag query("iq");
        query.addAttribute("type", "get");
        query.addAttribute("id", "rss");
        new gloox::Tag(&query, "q", "xmlns", "google:jingleinfo");
        client.Session()->sendTracked(&query, static_cast<CIqHandlerT<CXmppClient>*>(&client),
                                      ContextStunList);
        session.Feed(Iq(from, list, "result", "rss"));
    };
    askAndAnswer(std::string(kStranger) + "/mv");
    EXPECT_TRUE(client.GetHosts().empty());

    askAndAnswer("mireval.test");
    auto hosts = client.GetHosts();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].host, "stun.mireval.test");
    EXPECT_EQ(hosts[0].port, 3478);
    EXPECT_EQ(hosts[1].port, 19302);
}

// KeepAlive(1) sends the ping with c='1' under id pn0 and records a nonzero LastPingTime. The
// result clears it and announces the version, with the flag 0 when f is absent.
TEST_F(CIqHandlerTest, PingAnswerClearsThePingAndAnnouncesTheVersion) {
    CXmppClient& client = session.client();
    EXPECT_EQ(client.KeepAlive(1), 0);
    std::string sent = session.TakeSent();
    EXPECT_NE(sent.find("<iq type='get' id='pn0'><ping xmlns='urn:xmpp:ping' c='1'/></iq>"),
              std::string::npos)
        << sent;
    EXPECT_NE(client.LastPingTime(), 0);

    EXPECT_CALL(connection, OnVersionInfo(StrEq("2.1"), 0, StrEq("notes")));
    session.Feed("<iq type='result' id='pn0'><v n='2.1' d='notes'/></iq>");
    EXPECT_EQ(client.LastPingTime(), 0);

    // An error answer counts as an answer too.
    EXPECT_EQ(client.KeepAlive(0), 0);
    EXPECT_NE(session.TakeSent().find("id='pn1'"), std::string::npos);
    session.Feed(
        "<iq type='error' id='pn1'><error type='cancel'><service-unavailable "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    EXPECT_EQ(client.LastPingTime(), 0);
}

// A hundred pings use pn0 to pn99, and the next one starts again at pn0.
TEST_F(CIqHandlerTest, PingIdsRunFromZeroToNinetyNine) {
    CXmppClient& client = session.client();
    for (int i = 0; i < 100; ++i) {
        client.KeepAlive(0);
    }
    std::string sent = session.TakeSent();
    EXPECT_NE(sent.find("id='pn99'"), std::string::npos);
    EXPECT_EQ(sent.find("id='pn100'"), std::string::npos);
    client.KeepAlive(0);
    EXPECT_NE(session.TakeSent().find("id='pn0'"), std::string::npos);
}

// None of these contexts is handled. The answer carries version, m and history children, yet
// reaches no strict mock, and its tracking entry is still removed, leaving trackedCount at 0.
TEST_F(CIqHandlerTest, AnswersWithUnknownContextsAreDropped) {
    CXmppClient& client = session.client();
    auto* router = static_cast<CIqHandlerT<CXmppClient>*>(&client);
    for (int context : {0, 65439, 65441, 65464, 99999}) {
        gloox::Tag ping("iq");
        ping.addAttribute("type", "get");
        new gloox::Tag(&ping, "ping", "xmlns", "urn:xmpp:ping");
        client.Session()->sendTracked(&ping, router, context);
        session.Feed("<iq type='result' id='" + ping.findAttribute("id") +
                     "'><v n='3.0'/><m/><h xmlns='r:h' e='1' n='r'/></iq>");
    }
    EXPECT_EQ(client.Session()->trackedCount(), 0u);
}

}  // namespace

namespace {

// Without the fixture, only the room handler is set. The history end queued on the wire is read by
// OnTimer itself and reported before the tick returns.
TEST(CXmppClientTick, TheTickReceivesAndReportsTheOnlineFlag) {
    FakeSession session;
    testing::StrictMock<MockMUCRoomHandler> rooms;
    session.client().SetMUCRoomHandler(&rooms);
    session.Connect();
    session.wire()->queueInput(
        "<iq type='set' id='h1' from='mireval.test'><h xmlns='r:h' e='1' n='room2'/></iq>");

    EXPECT_CALL(rooms, OnRoomMessage(StrEq("room2"), StrEq(""), StrEq(""), IsNull(), 1, 0));
    EXPECT_EQ(session.client().OnTimer(), 0);  // connected, but no login established
    EXPECT_EQ(session.client().PumpOutgoing(), 0);
}

// The line logged before SetLogHandler reaches nothing. Once the sink is set, the level, area and
// text are passed on exactly once.
TEST(CLogHandler, LinesGoToTheSinkWhenOneIsSet) {
    FakeSession session;
    CXmppClient& client = session.client();
    client.handleLog(gloox::LogLevelDebug, gloox::LogAreaXmlIncoming, "ignored without a sink");

    testing::StrictMock<MockLogSink> sink;
    client.SetLogHandler(&sink);
    EXPECT_CALL(sink, OnLog(gloox::LogLevelWarning, gloox::LogAreaClassClient, StrEq("line")));
    client.handleLog(gloox::LogLevelWarning, gloox::LogAreaClassClient, "line");
}

// Each case connects a fresh session without blocking, feeds the server's stream header with the
// case's extra attributes and then the optional stanza. The log must show the hiding mark and must
// not contain the secret.
TEST(CLogHandler, SecretsTheServerSendsNeverReachTheSink) {
    struct Case {
        const char* what;
        std::string header;  // extra attributes of the server's opening element
        std::string stanza;  // then received
        const char* secret;
    };
    const Case cases[] = {
        {"SMS code in the header", "c='4321' e='1'", "", "4321"},
        {"handed-out password in the header", "spd='1' pwd='Handed0ut'", "", "Handed0ut"},
        {"refusal with the password in the header", "f='1' pwd='F0rgotten'", "", "F0rgotten"},
        {"SMS code in an answer", "",
         "<iq type='result' id='ga' from='mireval.test'><a xmlns='x:g:a' c=\"8765\" e='1'/></iq>",
         "8765"},
        {"password in a refusal", "",
         "<iq type='error' id='l1'><a xmlns='x:a' e='1' f='1' pwd='S3cret&amp;x'/></iq>", "S3cret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession session;
        LogRecorder log;
        CXmppClient& client = session.client();
        client.SetLogHandler(&log);
        session.CreateSession();
        client.WatchExchangeClient(*client.Session(), false);
        client.Session()->connect(false);
        session.Feed(FakeConnection::ServerStreamHeader(FakeSession::kDomain, c.header));
        if (!c.stanza.empty()) {
            session.Feed(c.stanza);
        }
        EXPECT_THAT(log.text, testing::HasSubstr("(hidden)"));
        EXPECT_THAT(log.text, testing::Not(testing::HasSubstr(c.secret)));
    }
}

}  // namespace
