// Login, the header on the wire and connection errors, over a scripted transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeConnection.h"
#include "tests/support/FakeSession.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kDomain = "mireval.test";
constexpr const char* kJid = "13800000001@mireval.test";

class ConnectionLifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        client.SetConnectionFactory([this](gloox::ConnectionDataHandler* handler) {
            wire = new FakeConnection(handler);
            return wire;
        });
        client.SetConnectionHandler(&events);
        client.SetLogHandler(&log);
        client.SetClock(&clock);
        client.SetTrustedCertificate(FakeConnection::TrustedAuthority());
    }

    int Login(const char* password) { return client.Login(kJid, password, 2, "dev-9", "2.3", 1); }

    // The server's opening element, then one tick to read it.
    void ServerOpens(const std::string& attributes) {
        wire->queueInput(FakeConnection::ServerStreamHeader(kDomain, attributes));
        client.OnTimer();
    }

    ManualClock clock;
    RecordingConnectionHandler events;
    LogRecorder log;
    CXmppClient client;
    FakeConnection* wire = nullptr;
};

// The first opening element goes before TLS, without login attributes; the login header comes
// once TLS runs.
TEST_F(ConnectionLifecycleTest, LoginSendsTheLoginHeaderOverTlsAfterTellingTheApplication) {
    ASSERT_EQ(Login("secret"), 0);
    EXPECT_EQ(events.events, std::vector<std::string>{"connecting"});
    EXPECT_EQ(wire->sent(),
              "<?xml version='1.0' ?><stream:stream to='mireval.test' xmlns='jabber:client' "
              "xmlns:stream='http://etherx.jabber.org/streams'  xml:lang='en' version='1.0'>");
    wire->negotiate();
    ASSERT_TRUE(wire->secured());
    EXPECT_THAT(wire->sent(),
                HasSubstr("<?xml version='1.0' ?><stream:stream to='mireval.test' "
                          "xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'  "
                          "xml:lang='en' p='13800000001' c='0000' t='ios' m='dev-9' v='2.3' "
                          "version='1.0'>"));
    EXPECT_THAT(wire->sentInClear(), Not(HasSubstr("p=")));
}

TEST_F(ConnectionLifecycleTest, OnlyAFourDigitPasswordIsSentAsTheSmsCode) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"1234", true}, {"12a4", false}, {"12345", false}, {"123", false}, {"０１２３", false}};
    for (const auto& [password, asCode] : cases) {
        ASSERT_EQ(Login(password), 0);
        wire->negotiate();
        const std::string pd = std::string("pd='") + password + "'";
        EXPECT_EQ(wire->sent().find(pd) != std::string::npos, asCode) << password;
        EXPECT_THAT(log.text, Not(HasSubstr(password)));
    }
}

TEST_F(ConnectionLifecycleTest, PlatformKindsBecomeTheirTexts) {
    const std::vector<std::pair<int, const char*>> kinds = {{1, "adr"}, {2, "ios"}, {3, "sbn"},
                                                            {4, "wph"}, {0, "ukn"}, {9, "ukn"}};
    for (const auto& [kind, text] : kinds) {
        ASSERT_EQ(client.Login(kJid, "pw", kind, "d", "v", 1), 0);
        wire->negotiate();
        EXPECT_THAT(wire->sent(), HasSubstr(std::string("t='") + text + "'")) << kind;
    }
}

// The key the server hands the device at a login of an account goes to the application and is
// shown at that account's next logins, never at another's; the application hands back the keys
// it keeps with the key setting.
TEST_F(ConnectionLifecycleTest, AKeyHandedToTheDeviceIsShownAtItsAccountsNextLogins) {
    const auto keyShown = [this](const char* jid) {
        client.Login(jid, "secret", 2, "d", "v", 1);
        wire->negotiate();
        const std::string sent = wire->sent();
        const auto at = sent.find(" dk='");
        return at == std::string::npos ? std::string()
                                       : sent.substr(at + 5, sent.find('\'', at + 5) - at - 5);
    };
    EXPECT_EQ(keyShown(kJid), "");
    ServerOpens("a='1' dk='k-1'");
    EXPECT_EQ(events.deviceKeys, (std::map<std::string, std::string>{{"13800000001", "k-1"}}));
    EXPECT_EQ(keyShown(kJid), "k-1");
    EXPECT_EQ(keyShown("13800000002@mireval.test"), "");
    EXPECT_THAT(log.text, Not(HasSubstr("k-1")));

    const std::vector<std::pair<const char*, int>> settings = {
        {"13800000002 k-2", 0}, {"13800000001", 0}, {"", 3}, {" k-3", 3}};
    for (const auto& [setting, result] : settings) {
        EXPECT_EQ(client.SetTimeout(IXmppClient::kDeviceKeySetting, setting), result) << setting;
    }
    EXPECT_EQ(keyShown(kJid), "");
    EXPECT_EQ(keyShown("13800000002@mireval.test"), "k-2");
}

TEST_F(ConnectionLifecycleTest, ALaterConnectWithoutAVariantSendsAPlainHeader) {
    ASSERT_EQ(Login("1234"), 0);
    wire->negotiate();
    ExtendedClient& session = *client.Session();
    EXPECT_TRUE(session.loginParams()[ParamUser].empty());
    wire->dropConnection(gloox::ConnStreamClosed);
    wire->takeSent();
    session.connect(false);
    wire->negotiate();
    EXPECT_TRUE(wire->secured());
    EXPECT_THAT(wire->sent(), Not(HasSubstr("p='")));
}

struct BrokenServer {
    const char* what;
    std::string input;
    int code;
    bool closesTransport = false;
};

// A server that is not the service behind verified TLS logs nobody in: its login answer in clear
// is a plain stream start, its stanzas in clear reach no handler, a stream without STARTTLS ends
// with 14, and what it slips in behind <proceed/> before the handshake ends the connection (13).
TEST_F(ConnectionLifecycleTest, NothingInClearLogsInOrReachesTheHandlers) {
    const std::string text =
        "<message from='13800000002@mireval.test' type='chat' id='m1'><body>hello</body>"
        "</message>";
    const std::string tls =
        "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features>";
    const std::string sasl =
        "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
        "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";
    const struct {
        const char* what;
        std::string input;
        int error;
    } cases[] = {
        {"a login accepted in clear, then no TLS",
         FakeConnection::ServerStreamHeader(kDomain, "a='1' pwd='handed-out' nn='1'") + text + sasl,
         gloox::ConnTlsNotAvailable},
        {"a text behind <proceed/>",
         FakeConnection::ServerStreamHeader(kDomain) + tls +
             "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>" + text,
         gloox::ConnTlsFailed},
    };
    RecordingMessageHandler messages;
    client.SetMessageHandler(&messages);
    client.SetConnectionFactory([this](gloox::ConnectionDataHandler* handler) {
        wire = new FakeConnection(handler, FakeConnection::Plain);
        return wire;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        ASSERT_EQ(Login("1234"), 0);
        wire->queueInput(c.input);
        client.OnTimer();
        client.OnTimer();
        EXPECT_EQ(events.events,
                  (std::vector<std::string>{"connecting", "error " + std::to_string(c.error)}));
        EXPECT_TRUE(messages.events.empty()) << messages.events.front();
        EXPECT_THAT(wire->sent(), Not(HasSubstr("1234")));
        EXPECT_THAT(wire->sent(), Not(HasSubstr("<auth")));
    }
}

TEST_F(ConnectionLifecycleTest, BrokenServersEndInAClearErrorCode) {
    const std::string header = FakeConnection::ServerStreamHeader(kDomain);
    const std::vector<BrokenServer> cases = {
        {"header without version",
         "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
         "xmlns:stream='http://etherx.jabber.org/streams' a='1'>",
         gloox::ConnStreamVersionError},
        {"closes mid-login", header + "</stream:stream>", gloox::ConnStreamClosed, true},
        {"garbage", "\x01\x02<<>>&&;not xml", gloox::ConnParseError},
        {"garbage after the header", header + "<a><b></a>", gloox::ConnParseError},
        {"stream error",
         header + "<stream:error><host-unknown "
                  "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>",
         gloox::ConnStreamError},
        {"conflict",
         header + "<stream:error><conflict "
                  "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>",
         20},
    };
    for (const auto& c : cases) {
        events.events.clear();
        ASSERT_EQ(Login("secret"), 0);
        wire->queueInput(c.input);
        client.OnTimer();  // reads the input
        if (c.closesTransport) {
            wire->dropConnection(gloox::ConnStreamClosed);
        }
        client.OnTimer();  // delivers the stored error
        EXPECT_EQ(events.events,
                  (std::vector<std::string>{"connecting", "error " + std::to_string(c.code)}))
            << c.what;
        EXPECT_EQ(client.IsConnected(), 12) << c.what;
    }
}

TEST_F(ConnectionLifecycleTest, OddHeaderAttributesTakeTheSaslRoad) {
    ASSERT_EQ(Login("secret"), 0);
    ServerOpens("a='2' f='yes' rst='' spd='' c='' p='x' n='1.0'");
    client.OnTimer();
    EXPECT_EQ(events.events, std::vector<std::string>{"connecting"});
    EXPECT_EQ(client.IsConnected(), 0);  // the transport is still up, waiting for features
}

struct HeaderOutcome {
    std::string attributes;  // on the server's opening element
    std::vector<std::string> reported;
    bool loggedIn;
};

TEST_F(ConnectionLifecycleTest, EachServerHeaderAnswerIsReportedAsItsOwn) {
    const std::vector<HeaderOutcome> cases = {
        {"", {"connecting"}, false},
        {"a='1'", {"connecting", "logged-in"}, true},
        {"a='1' n='2.5' f='0' d='notes'", {"connecting", "version 2.5 0 notes", "logged-in"}, true},
        // An empty n makes no v element at all, so the profile flags still count.
        {"a='1' n='' nn='1' ns='1' p='9'", {"connecting", "profile-incomplete", "logged-in"}, true},
        {"a='1' nn='1'", {"connecting", "profile-incomplete", "logged-in"}, true},
        // A login with an SMS code may be given the account's password for later logins.
        {"a='1' pwd='handed-out'", {"connecting", "logged-in", "password handed-out"}, true},
        {"f='1' e='0'", {"connecting", "error 19", "invalid-user"}, false},
        {"f='1' e='1'", {"connecting", "error 19"}, false},
        // The number's SMS code is void: told apart from a wrong code or an unknown number.
        {"f='1' e='2'", {"connecting", "error 27"}, false},
        // The code was not checked, too many wrong ones were tried: refused for now.
        {"f='1' e='3'", {"connecting", "error 28"}, false},
        {"f='1' pwd='handed-out'", {"connecting", "error 19", "password handed-out"}, false},
        {"f='1' pwd=' '", {"connecting", "error 19", "password "}, false},
        {"rst='1' fgt='1'", {"connecting", "error 19", "reset 1"}, false},
        {"rst='1'", {"connecting", "error 19", "reset 0"}, false},
        {"spd='1' pwd='x' f='1'", {"connecting"}, false},
    };
    for (const auto& c : cases) {
        events.events.clear();
        ASSERT_EQ(client.Login(kJid, "secret", 2, "d", "v", 0), 0);
        ServerOpens(c.attributes);
        client.OnTimer();
        EXPECT_EQ(events.events, c.reported) << c.attributes;
        EXPECT_EQ(client.Session()->authed(), c.loggedIn) << c.attributes;
    }
}

// The refusal itself is reported (19) before its flags: the clean disconnect that ends the
// stream does not hide it, so the application knows the login is over.
TEST_F(ConnectionLifecycleTest, HeaderRefusalIsReportedWithItsFlags) {
    ASSERT_EQ(Login("secret"), 0);
    ServerOpens("f='1' e='0' rst='1' fgt='1' pwd='given'");
    client.OnTimer();
    EXPECT_EQ(events.events, (std::vector<std::string>{"connecting", "error 19", "reset 1",
                                                       "password given", "invalid-user"}));
    EXPECT_EQ(client.IsConnected(), 12);
}

TEST_F(ConnectionLifecycleTest, HeaderLoginAcceptedIsAnEstablishedSession) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1' p='40000' n='2.5' d='better' ns='1'");
    EXPECT_EQ(events.events, (std::vector<std::string>{"connecting", "version 2.5 0 better",
                                                       "profile-incomplete", "logged-in"}));
    EXPECT_EQ(client.SideChannel().ServerPort(), 40000);
    EXPECT_EQ(client.OnTimer(), 1);
    EXPECT_TRUE(client.Session()->authed());
    EXPECT_EQ(client.KeepAlive(0), 0);
}

// The password handed out with a login by SMS code is the account's password from then on.
TEST_F(ConnectionLifecycleTest, APasswordHandedOutWithTheLoginIsTheAccountsPassword) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1' pwd='handed-out'");
    EXPECT_EQ(client.ChangePassword("new-pw", "1234"), 3);
    EXPECT_EQ(client.ChangePassword("new-pw", "handed-out"), 0);
    EXPECT_THAT(log.text, Not(HasSubstr("handed-out")));
}

TEST_F(ConnectionLifecycleTest, LoginTimeOutCanBeChangedAndSwitchedOff) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1'");
    ASSERT_EQ(client.SetTimeout(2, "0"), 0);
    ASSERT_EQ(Login("secret"), 0);  // a new login that never finishes
    clock.Advance(100000);
    client.OnTimer();
    EXPECT_FALSE(events.Has("error 22"));
}

TEST_F(ConnectionLifecycleTest, DisconnectsAreReportedOnTheNextTickOnly) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1'");
    wire->dropConnection(gloox::ConnIoError);
    EXPECT_FALSE(events.Has("error 7"));
    EXPECT_EQ(client.OnTimer(), 0);
    EXPECT_TRUE(events.Has("error 7"));
    EXPECT_EQ(client.ChangePassword("new", "1234"), 3);  // the account password is forgotten
}

TEST_F(ConnectionLifecycleTest, AfterLogoutNothingIsOnlineAndNothingIsReported) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1'");
    ASSERT_EQ(client.OnTimer(), 1);
    EXPECT_EQ(client.Logout(), 0);
    EXPECT_EQ(client.OnTimer(), 0);

    ASSERT_EQ(Login("secret"), 0);  // logging out while the login is still under way
    EXPECT_EQ(client.Logout(), 0);
    const size_t reported = events.events.size();
    clock.Advance(200);
    EXPECT_EQ(client.OnTimer(), 0);
    EXPECT_EQ(events.events.size(), reported);
}

TEST_F(ConnectionLifecycleTest, OnConnectTwiceReportsTheLoginOnce) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1'");
    client.CConnectionHandlerT<CXmppClient>::onConnect();
    EXPECT_EQ(std::count(events.events.begin(), events.events.end(), "logged-in"), 1);
}

TEST_F(ConnectionLifecycleTest, PasswordChangeIsReportedOnTheTick) {
    ASSERT_EQ(client.Login(kJid, "1234", 2, "d", "v", 0), 0);
    ServerOpens("a='1'");
    EXPECT_EQ(client.ChangePassword("new-pw", "wrong"), 3);
    ASSERT_EQ(client.ChangePassword("new-pw", "1234"), 0);
    const std::string id = IdOfLastSentIqWith(wire->sent(), "jabber:iq:register");
    EXPECT_THAT(log.text, Not(HasSubstr("new-pw")));
    wire->queueInput("<iq type='result' id='" + id + "'/>");
    client.OnTimer();
    EXPECT_FALSE(events.Has("set-password-ok"));
    client.OnTimer();
    EXPECT_TRUE(events.Has("set-password-ok"));
    EXPECT_EQ(client.ChangePassword("newer", "new-pw"), 0);  // the new one is the account's now
    clock.Advance(30);
    client.OnTimer();
    EXPECT_FALSE(events.Has("set-password-failed"));
    clock.Advance(1);
    client.OnTimer();
    EXPECT_TRUE(events.Has("set-password-failed"));
}

}  // namespace
