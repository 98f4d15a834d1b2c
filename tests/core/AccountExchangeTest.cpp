// Account exchanges over a fake transport: the auth-code and set-password headers and their
// answers, time-outs on the injectable clock, the registered-number query and the server list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gloox/base64.h>

#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MockHandlers.h"
#include "tests/support/RecordingConnectionHandler.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StrEq;

namespace {

constexpr const char* kPhone = "13912345678";
const std::string kDomain = FakeSession::kDomain;

// Features that offer only SASL PLAIN. Feeding them after the server's header lets the client move
// past stream setup, either to its code query or to its PLAIN login.
const char* kSaslFeatures =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";

class AccountExchangeTest : public ::testing::Test {
  protected:
    // The recorder and the manual clock are set before any call. Events are then recorded, and
    // time-outs advance only through clock.Advance, never by wall time.
    void SetUp() override {
        client().SetConnectionHandler(&events);
        client().SetClock(&clock);
    }

    CXmppClient& client() { return session.client(); }

    // Each OnTimer is one client tick. Results reach the handler only from a tick, so tests tick
    // after feeding server data.
    void Tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            client().OnTimer();
        }
    }

    // The password a PLAIN authentication just sent carried.
    std::string PlainPassword() {
        // Takes the text between the PLAIN element's '>' and the next '<', base64-decodes it and
        // keeps what follows the last NUL. A payload decoding to "\0user\0pw" gives "pw". Without
        // a PLAIN auth it returns a marker that no expected password equals.
        const std::string sent = session.TakeSent();
        const auto start = sent.find("mechanism='PLAIN'>");
        if (start == std::string::npos) {
            return "<no PLAIN auth>";
        }
        const auto from = sent.find('>', start) + 1;
        const std::string decoded =
            gloox::Base64::decode64(sent.substr(from, sent.find('<', from) - from));
        return decoded.substr(decoded.rfind('\0') + 1);
    }

    FakeSession session;
    ManualClock clock;
    RecordingConnectionHandler events;
};

// A missing phone, server, password or number gives 3. With no connected session, QueryRegistered
// and QueryServerList give 12. None of these calls opens a connection.
TEST_F(AccountExchangeTest, RequestsAreRefusedWithoutPhoneOrServer) {
    EXPECT_EQ(client().RequestAuthCode(nullptr, "id", kDomain.c_str(), 0, "2.3", 2), 3);
    EXPECT_EQ(client().RequestAuthCode(kPhone, "id", nullptr, 0, "2.3", 2), 3);
    EXPECT_EQ(client().RequestPasswordBySms(nullptr, "id", kDomain.c_str(), "2.3"), 3);
    EXPECT_EQ(client().RegisterAccount(kPhone, "", kDomain.c_str()), 3);
    EXPECT_EQ(client().ResetPassword(kPhone, "", "1234", kDomain.c_str()), 3);
    EXPECT_EQ(client().ResetPassword(kPhone, "new", "1234", nullptr), 3);
    EXPECT_EQ(client().QueryRegistered(""), 3);
    EXPECT_EQ(client().QueryRegistered(kPhone), 12);
    EXPECT_EQ(client().QueryServerList(), 12);
    EXPECT_EQ(session.wire(), nullptr);  // no client was made
}

// A server header variant, paired with every event it must yield after one tick, in order.
struct CodeAnswerCase {
    const char* header;  // the server's answer attributes
    std::vector<std::string> expected;
};

// The expected values show exactly one leading blank being dropped from c: " 1234" gives "1234"
// and "  12" gives " 12". std='1' sets the second number and suppresses "reset 0", and e='0' sets
// the third. The sent header must carry n='1' and v='2.3' from the arguments.
TEST_F(AccountExchangeTest, CodeAnswersInTheHeader) {
    const std::vector<CodeAnswerCase> cases = {
        {"c=' 1234'", {"auth-code '1234' 0 0", "reset 0"}},  // one leading blank removed
        {"c='  12'", {"auth-code ' 12' 0 0", "reset 0"}},
        {"c=' 1234' std='1'", {"auth-code '1234' 1 0"}},  // reset demanded: no reset 0
        {"c=' ' e='0'", {"auth-code '' 0 1"}},            // not a user: nothing to type
        {"c=' '", {"auth-code '' 0 0"}},                  // the code went out by SMS
    };
    for (const auto& answer : cases) {
        events.events.clear();
        ASSERT_EQ(client().RequestAuthCode(kPhone, "device-x", kDomain.c_str(), 1, "2.3", 2), 0);
        session.wire()->negotiate();
        const std::string header = session.TakeSent();
        EXPECT_THAT(header, HasSubstr("p='13912345678' i='device-x' n='1' v='2.3' "));
        session.Feed(FakeConnection::ServerStreamHeader(kDomain, answer.header));
        // The stream goes on: the answer is in, so the code is not asked for again.
        session.Feed(kSaslFeatures);
        EXPECT_THAT(session.TakeSent(), Not(HasSubstr("x:g:a")));
        EXPECT_TRUE(events.events.empty());  // told by the tick, not from the stream
        Tick();
        EXPECT_EQ(events.events, answer.expected) << answer.header;
        // Once the answer is delivered, the exchange's client is released. The three further ticks
        // add nothing, so each answer is reported once.
        EXPECT_EQ(client().AuthClient(), nullptr);
        Tick(3);
        EXPECT_EQ(events.events, answer.expected) << answer.header;
    }
}

// With a null version the header has no v= value. The client asks with an iq of id 'ga', and its
// answer yields the same events as an answer in the header.
TEST_F(AccountExchangeTest, CodeAskedOnTheStreamAndAnswered) {
    ASSERT_EQ(client().RequestAuthCode(kPhone, "device-x", kDomain.c_str(), 0, nullptr, 2), 0);
    session.wire()->negotiate();
    EXPECT_THAT(session.TakeSent(), HasSubstr("p='13912345678' i='device-x' version="));
    session.Feed(FakeConnection::ServerStreamHeader(kDomain));
    session.Feed(kSaslFeatures);
    const std::string request = session.TakeSent();
    EXPECT_THAT(request, HasSubstr("id='ga'"));
    EXPECT_THAT(request, HasSubstr("<a xmlns='x:g:a' p='13912345678' i='device-x'/>"));
    session.Feed("<iq type='result' id='ga'><a xmlns='x:g:a' c=' 5678'/></iq>");
    Tick();
    EXPECT_EQ(events.events, (std::vector<std::string>{"auth-code '5678' 0 0", "reset 0"}));
}

// The code query times out at 20 seconds: nothing at 19, error 21 at 20, and still one event 60
// seconds later.
TEST_F(AccountExchangeTest, UnansweredCodeRequestIsReportedOnceAfterTheQueryTimeout) {
    ASSERT_EQ(client().RequestAuthCode(kPhone, "device-x", kDomain.c_str(), 0, "2.3", 2), 0);
    session.Feed(FakeConnection::ServerStreamHeader(kDomain));
    session.Feed(kSaslFeatures);
    clock.Advance(19);
    Tick();
    EXPECT_TRUE(events.events.empty());
    clock.Advance(1);
    Tick(2);
    EXPECT_EQ(events.events, (std::vector<std::string>{"auth-code-error 21"}));
    clock.Advance(60);
    Tick(2);
    EXPECT_EQ(events.events.size(), 1U);
}

// A connection dropped before any stream is reported with the gloox connection error as the
// number.
TEST_F(AccountExchangeTest, LostConnectionBeforeTheAnswerIsAnError) {
    ASSERT_EQ(client().RequestAuthCode(kPhone, "device-x", kDomain.c_str(), 0, "2.3", 2), 0);
    session.wire()->dropConnection(gloox::ConnIoError);
    Tick();
    EXPECT_EQ(events.events,
              (std::vector<std::string>{"auth-code-error " + std::to_string(gloox::ConnIoError)}));
}

// An exchange that ended with its connection is over: the request's time-out no longer runs.
TEST_F(AccountExchangeTest, ConnectionEndAfterTheRequestWentOutIsTheOnlyOutcome) {
    // An I/O error gives one error event and a clean close gives none. In both cases a later
    // 60-second advance adds no time-out.
    const std::vector<std::pair<gloox::ConnectionError, std::vector<std::string>>> cases = {
        {gloox::ConnIoError, {"auth-code-error " + std::to_string(gloox::ConnIoError)}},
        {gloox::ConnNoError, {}},
    };
    for (const auto& [reason, expected] : cases) {
        events.events.clear();
        ASSERT_EQ(client().RequestAuthCode(kPhone, "device-x", kDomain.c_str(), 0, "2.3", 2), 0);
        session.Feed(FakeConnection::ServerStreamHeader(kDomain));
        session.Feed(kSaslFeatures);
        ASSERT_THAT(session.TakeSent(), HasSubstr("id='ga'"));
        session.wire()->dropConnection(reason);
        Tick();
        EXPECT_EQ(events.events, expected) << reason;
        clock.Advance(60);
        Tick(2);
        EXPECT_EQ(events.events, expected) << reason;
    }
}

// The forgotten-password header carries f='1' and no n='1'. The answer's rst='1' becomes "reset
// 1", and no auth-code event of any kind follows.
TEST_F(AccountExchangeTest, ForgottenPasswordIsToldThroughTheAccountAnswer) {
    ASSERT_EQ(client().RequestPasswordBySms(kPhone, "device-x", kDomain.c_str(), "2.3"), 0);
    session.wire()->negotiate();
    const std::string header = session.TakeSent();
    EXPECT_THAT(header, HasSubstr("p='13912345678' i='device-x' v='2.3' f='1' "));
    EXPECT_THAT(header, Not(HasSubstr("n='1'")));
    session.Feed(FakeConnection::ServerStreamHeader(kDomain, "f='1' rst='1' fgt='1'"));
    Tick(2);
    EXPECT_TRUE(events.Has("reset 1"));
    for (const auto& event : events.events) {
        EXPECT_THAT(event, Not(HasSubstr("auth-code"))) << event;
    }
}

// The header always sends version 2.1.0, spd='1' and the code as pd. The PLAIN login then uses the
// answer's pwd when there is one, and otherwise the code.
TEST_F(AccountExchangeTest, SetPasswordLogsInWithTheHandedOutPasswordOrTheCode) {
    struct Case {
        const char* answer;
        const char* password;
    } cases[] = {{"spd='1' pwd='handed-out'", "handed-out"}, {"spd='1'", "4321"}};
    for (const auto& c : cases) {
        ASSERT_EQ(client().ResetPassword(kPhone, "new-secret", "4321", kDomain.c_str()), 0);
        session.wire()->negotiate();
        EXPECT_THAT(session.TakeSent(), HasSubstr("p='13912345678' v='2.1.0' spd='1' pd='4321' "));
        session.Feed(FakeConnection::ServerStreamHeader(kDomain, c.answer));
        session.Feed(kSaslFeatures);
        EXPECT_EQ(PlainPassword(), c.password) << c.answer;
    }
}

// With a null code the PLAIN password is the phone's last four digits: 13912345678 gives 5678.
TEST_F(AccountExchangeTest, SetPasswordWithoutCodeSendsAPlainHeaderAndTheLastFourDigits) {
    ASSERT_EQ(client().ResetPassword(kPhone, "new-secret", nullptr, kDomain.c_str()), 0);
    session.wire()->negotiate();
    const std::string header = session.TakeSent();
    EXPECT_THAT(header, Not(HasSubstr("p=")));
    EXPECT_THAT(header, Not(HasSubstr("spd=")));
    session.Feed(FakeConnection::ServerStreamHeader(kDomain));
    session.Feed(kSaslFeatures);
    EXPECT_EQ(PlainPassword(), "5678");
}

// A SASL not-authorized failure during set-password must surface as register-error 16.
TEST_F(AccountExchangeTest, RefusedCodeIsAnErrorNotASuccess) {
    ASSERT_EQ(client().ResetPassword(kPhone, "new-secret", "9999", kDomain.c_str()), 0);
    session.Feed(FakeConnection::ServerStreamHeader(kDomain));
    session.Feed(kSaslFeatures);
    session.Feed("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>");
    Tick();
    EXPECT_EQ(events.events, (std::vector<std::string>{"register-error 16"}))
        << "a refused code must not read as a set password";
}

// Both exchanges time out at 30 seconds: nothing at 29, register-failed at 30, after which the
// registration client is released. The set-password time-out reports its own event.
TEST_F(AccountExchangeTest, UnansweredRegistrationAndPasswordFailAfter30Seconds) {
    ASSERT_EQ(client().RegisterAccount(kPhone, "secret", kDomain.c_str()), 0);
    clock.Advance(29);
    Tick();
    EXPECT_FALSE(events.Has("register-failed"));
    clock.Advance(1);
    Tick();
    EXPECT_TRUE(events.Has("register-failed"));
    EXPECT_EQ(client().RegistrationClient(), nullptr);

    events.events.clear();
    ASSERT_EQ(client().ResetPassword(kPhone, "new-secret", "4321", kDomain.c_str()), 0);
    clock.Advance(30);
    Tick();
    EXPECT_TRUE(events.Has("set-password-failed"));
    EXPECT_FALSE(events.Has("register-failed"));
}

// The client fetches the register form, then sends username as the phone together with the
// password. IdOfLastSentIqWith picks the id of each request, so the fed reply matches it. The
// final result gives register-ok and releases the registration client.
TEST_F(AccountExchangeTest, InBandRegistrationSucceeds) {
    ASSERT_EQ(client().RegisterAccount(kPhone, "secret", kDomain.c_str()), 0);
    EXPECT_THAT(session.TakeSent(), Not(HasSubstr("p=")));
    session.Feed(FakeConnection::ServerStreamHeader(kDomain));
    session.Feed(kSaslFeatures);  // no user: the library asks for nothing and reports the stream
    std::string sent = session.TakeSent();
    std::string id = IdOfLastSentIqWith(sent, "jabber:iq:register");
    session.Feed("<iq type='result' id='" + id +
                 "'><query xmlns='jabber:iq:register'>"
                 "<username/><password/></query></iq>");
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<username>13912345678</username>"));
    EXPECT_THAT(sent, HasSubstr("<password>secret</password>"));
    id = IdOfLastSentIqWith(sent, "jabber:iq:register");
    session.Feed("<iq type='result' id='" + id + "'/>");
    Tick();
    EXPECT_EQ(events.events, (std::vector<std::string>{"register-ok"}));
    EXPECT_EQ(client().RegistrationClient(), nullptr);
}

// Every connection made by this factory fails to connect, so no stream ever starts. At the
// 30-second time-out this is reported as register-error 26 rather than register-failed.
TEST_F(AccountExchangeTest, ExchangeWhoseTransportNeverCameUpIsReportedAs26) {
    client().SetConnectionFactory([](gloox::ConnectionDataHandler* handler) {
        auto* wire = new FakeConnection(handler);
        wire->failNextConnect();
        return wire;
    });
    ASSERT_EQ(client().RegisterAccount(kPhone, "secret", kDomain.c_str()), 0);
    clock.Advance(30);
    Tick();
    EXPECT_EQ(events.events, (std::vector<std::string>{"register-error 26"}));
}

// The same setup with the main session connected. Its login traffic is discarded, so each test
// sees only its own stanzas.
class ConnectedAccountTest : public AccountExchangeTest {
  protected:
    void SetUp() override {
        AccountExchangeTest::SetUp();
        client().SetUserinfoHandler(&userinfo);
        session.Connect();
        session.TakeSent();
    }

    MockUserinfoHandler userinfo;
};

// Queries use ids qu0, qu1 and qu2 in order. A result reports the number with its registered
// value, while an error iq reports null and 0. Answered queries then never time out.
TEST_F(ConnectedAccountTest, RegisteredQueryAndItsAnswers) {
    EXPECT_CALL(userinfo, OnRegisteredQueryResult(StrEq(kPhone), 1));
    EXPECT_CALL(userinfo, OnRegisteredQueryResult(StrEq("13900000000"), 0));
    EXPECT_CALL(userinfo, OnRegisteredQueryResult(nullptr, 0));  // an error answer

    ASSERT_EQ(client().QueryRegistered(kPhone), 0);
    EXPECT_THAT(session.TakeSent(),
                HasSubstr("id='qu0' to='mireval.test'><query xmlns='xmpp:user:registered' "
                          "value='13912345678'/>"));
    session.Feed(
        "<iq type='result' id='qu0'><query xmlns='xmpp:user:registered' "
        "value='13912345678' registered='1'/></iq>");
    ASSERT_EQ(client().QueryRegistered("13900000000"), 0);
    session.Feed(
        "<iq type='result' id='qu1'><query xmlns='xmpp:user:registered' "
        "value='13900000000' registered='0'/></iq>");
    ASSERT_EQ(client().QueryRegistered("13900000001"), 0);
    session.Feed(
        "<iq type='error' id='qu2'><error type='modify'><bad-request "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    clock.Advance(60);
    Tick(2);  // answered queries do not time out
}

// Ids run from qu0 to qu999, and the 1001st query starts again at qu0.
TEST_F(ConnectedAccountTest, RegisteredQueryIdsWrapAfter999) {
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(client().QueryRegistered(kPhone), 0);
    }
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='qu999'"));
    ASSERT_EQ(client().QueryRegistered(kPhone), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='qu0'"));
}

// At 20 seconds the query is not yet reported. At 21 it is reported once with null and 0, and
// later ticks do not repeat it.
TEST_F(ConnectedAccountTest, UnansweredRegisteredQueryIsReportedOnceAfter20Seconds) {
    EXPECT_CALL(userinfo, OnRegisteredQueryResult(nullptr, 0)).Times(0);
    ASSERT_EQ(client().QueryRegistered(kPhone), 0);
    clock.Advance(20);
    Tick();
    ::testing::Mock::VerifyAndClearExpectations(&userinfo);

    EXPECT_CALL(userinfo, OnRegisteredQueryResult(nullptr, 0)).Times(1);
    clock.Advance(1);
    Tick(3);
    clock.Advance(60);
    Tick(3);
}

// Only s elements with a non-empty u are kept, in their order. The x element, the s without u and
// the empty one are dropped. A list with no usable host gives no event at all.
TEST_F(ConnectedAccountTest, ServerListKeepsTheUsableHostsInOrder) {
    ASSERT_EQ(client().QueryServerList(), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='rs' to='mireval.test'><q xmlns='x:r:s'/></iq>"));
    session.Feed(
        "<iq type='result' id='rs'><q xmlns='x:r:s'><s u='a.example'/><s u=''/>"
        "<x u='no'/><s/><s u='b.example'/></q></iq>");
    EXPECT_EQ(events.events, (std::vector<std::string>{"server-list a.example b.example"}));

    events.events.clear();
    ASSERT_EQ(client().QueryServerList(), 0);
    session.Feed("<iq type='result' id='rs'><q xmlns='x:r:s'><s u=''/></q></iq>");
    EXPECT_TRUE(events.events.empty());
}

// An answer from any sender other than the server is ignored, even when its id and content match a
// pending query.
TEST_F(ConnectedAccountTest, ServerAnswersFromElsewhereAreIgnored) {
    EXPECT_CALL(userinfo, OnRegisteredQueryResult(testing::_, testing::_)).Times(0);
    ASSERT_EQ(client().QueryRegistered(kPhone), 0);
    session.Feed(
        "<iq type='result' id='qu0' from='13700000000@mireval.test/mv'><query "
        "xmlns='xmpp:user:registered' value='13912345678' registered='1'/></iq>");
    ASSERT_EQ(client().QueryServerList(), 0);
    session.Feed(
        "<iq type='result' id='rs' from='evil.example'><q xmlns='x:r:s'>"
        "<s u='evil.example'/></q></iq>");
    EXPECT_TRUE(events.events.empty());
}

}  // namespace
