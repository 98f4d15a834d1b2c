// The application may end the session (a logout, another account's login) from inside any
// callback: from the send pump, from each step of the tick and from inside the library's
// dispatch. Nothing the core or the library does afterwards may touch the ended session's
// objects (run under AddressSanitizer), and the new state holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeConnection.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/SocialEventRecorder.h"

namespace {

constexpr const char* kDomain = "mireval.test";
constexpr const char* kJid = "13800000001@mireval.test";
constexpr const char* kOtherJid = "13800000002@mireval.test";
constexpr const char* kPeer = "13900000009@mireval.test";
constexpr const char* kRoomPresence =
    "<presence from='r1@conference.mireval.test/13900000009'><x "
    "xmlns='http://jabber.org/protocol/muc#user'><item role='participant'/></x></presence>";

// Ends the session from inside the first callback whose event starts with trigger.
struct SessionEnder {
    // Prefix matched against the newest recorded event; an empty trigger never matches, so
    // assigning `{}` disarms the ender.
    std::string trigger;
    std::function<void()> end;
    // Once set, later matching events do not call `end` again, so each arming ends at most one
    // session.
    bool fired = false;

    // Each override calls this right after its base class has appended the event, so
    // `events.back()` is the event of the running callback. `rfind(trigger, 0) == 0` is a prefix
    // test: the trigger "message" also matches an event such as "message r1 ...".
    void Heard(const std::vector<std::string>& events) {
        if (!fired && !trigger.empty() && events.back().rfind(trigger, 0) == 0) {
            fired = true;
            end();
        }
    }
};

// Each override records through the base class first and only then lets the ender act. The session
// therefore ends from inside the very callback the core is still running, which is the case this
// test exercises.
struct EndingConnectionHandler : RecordingConnectionHandler {
    SessionEnder& ender;
    explicit EndingConnectionHandler(SessionEnder& e) : ender(e) {}
    void OnLoggedIn() override {
        RecordingConnectionHandler::OnLoggedIn();
        ender.Heard(events);
    }
    void OnConnectionError(int code) override {
        RecordingConnectionHandler::OnConnectionError(code);
        ender.Heard(events);
    }
    void OnVersionInfo(const char* version, int mustUpdate, const char* description) override {
        RecordingConnectionHandler::OnVersionInfo(version, mustUpdate, description);
        ender.Heard(events);
    }
    void Reserved14(int result) override {
        RecordingConnectionHandler::Reserved14(result);
        ender.Heard(events);
    }
};

// The message callbacks, handled the same way: record first, then possibly end the session.
struct EndingMessageHandler : RecordingMessageHandler {
    SessionEnder& ender;
    explicit EndingMessageHandler(SessionEnder& e) : ender(e) {}
    void OnMessage(const char* from, const char* text, const char* stamp) override {
        RecordingMessageHandler::OnMessage(from, text, stamp);
        ender.Heard(events);
    }
    void OnMessageAcked(const char* to, const char* text) override {
        RecordingMessageHandler::OnMessageAcked(to, text);
        ender.Heard(events);
    }
    void OnMessageSendFailed(const char* to, const char* text) override {
        RecordingMessageHandler::OnMessageSendFailed(to, text);
        ender.Heard(events);
    }
    void OnVibrate(const char* from) override {
        RecordingMessageHandler::OnVibrate(from);
        ender.Heard(events);
    }
};

// One object serves as both the roster and the user-info handler in SetUp, so roster, presence and
// user-info events all share one events list.
struct EndingSocialHandler : SocialEventRecorder {
    SessionEnder& ender;
    explicit EndingSocialHandler(SessionEnder& e) : ender(e) {}
    void OnAddFriendFailed(const char* jid) override {
        SocialEventRecorder::OnAddFriendFailed(jid);
        ender.Heard(events);
    }
    void OnRoster(const char* const* jids, const char* const* names, int count) override {
        SocialEventRecorder::OnRoster(jids, names, count);
        ender.Heard(events);
    }
    void OnPresence(const char* jid, int status, int systemType, const char* model,
                    const char* version) override {
        SocialEventRecorder::OnPresence(jid, status, systemType, model, version);
        ender.Heard(events);
    }
    void OnUserInfo(const UserInfoRecord* record) override {
        SocialEventRecorder::OnUserInfo(record);
        ender.Heard(events);
    }
};

// The room callbacks, handled the same way; the room handler has an events list of its own, apart
// from the message handler's.
struct EndingRoomHandler : RecordingRoomHandler {
    SessionEnder& ender;
    explicit EndingRoomHandler(SessionEnder& e) : ender(e) {}
    void OnMemberStatus(const char* room, const char* nick, int status) override {
        RecordingRoomHandler::OnMemberStatus(room, nick, status);
        ender.Heard(events);
    }
    void OnRoomMessage(const char* room, const char* sender, const char* text, const char* time,
                       int last, int more) override {
        RecordingRoomHandler::OnRoomMessage(room, sender, text, time, last, more);
        ender.Heard(events);
    }
};

// All four handlers hold a reference to the one `ender`, so whichever callback first reports the
// armed event ends the session.
class EndSessionFromCallbackTest : public ::testing::Test {
  public:
    // The roster handler and the user-info handler are the same object.
    void SetUp() override {
        client.SetConnectionHandler(&connection);
        client.SetMessageHandler(&messages);
        client.SetRosterHandler(&social);
        client.SetUserinfoHandler(&social);
        client.SetMUCRoomHandler(&rooms);
        client.SetClock(&clock);
    }

    // Logs jid in with the roster on; the server's roster holds the peer.
    void StartLogin(const char* jid) {
        // Unlike the later "another login", this login passes 1 as the last argument. The server's
        // header answer is queued, and one tick reads it.
        ASSERT_EQ(client.Login(jid, "secret", 2, "d", "v", 1), 0);
        session.wire()->queueInput(FakeConnection::ServerStreamHeader(kDomain, "a='1'"));
        client.OnTimer();
        // The roster answer is only queued here, not read, so the "logged-in" and "roster"
        // callbacks fire during the test's later Run calls.
        const std::string id = IdOfLastSentIqWith(session.wire()->sent(), "jabber:iq:roster");
        session.wire()->queueInput("<iq type='result' id='" + id +
                                   "'><query xmlns='jabber:iq:roster'><item jid='" + kPeer +
                                   "' subscription='both'/></query></iq>");
    }

    // Both the tick and the send pump, a few times.
    void Run(int times = 3) {
        // Ticks and pumps alternate. A session ended partway through a round leaves the remaining
        // rounds to run against the new state, which is what the checks afterwards look at.
        for (int i = 0; i < times; ++i) {
            client.OnTimer();
            client.PumpOutgoing();
        }
    }

    // The value of the last id attribute in what was sent that starts with prefix.
    std::string LastSentId(const std::string& prefix) const {
        // Every match overwrites `found`, so the last id with that prefix wins. For example, sent
        // text holding id='msg3' and later id='msg4' gives "msg4"; with no match the result is
        // empty.
        std::string found;
        const std::regex id("id='(" + prefix + "[0-9]+)'");
        const std::string& sent = session.wire()->sent();
        for (auto it = std::sregex_iterator(sent.begin(), sent.end(), id);
             it != std::sregex_iterator(); ++it) {
            found = (*it)[1];
        }
        return found;
    }

    // `ender` is declared before the handlers, so it is already constructed when they bind their
    // references to it.
    ManualClock clock;
    SessionEnder ender;
    EndingConnectionHandler connection{ender};
    EndingMessageHandler messages{ender};
    EndingSocialHandler social{ender};
    EndingRoomHandler rooms{ender};
    // `session` must stay declared before `client`: the reference is bound to `session.client()`
    // during member initialisation, in declaration order.
    FakeSession session;
    CXmppClient& client = session.client();
};

// `provoke` only sets up input or calls. The event named by `trigger` is expected to happen during
// the Run that follows it.
struct Provocation {
    const char* trigger;  // the callback's event
    std::function<void(EndSessionFromCallbackTest&)> provoke;
};

// The body doubles as the stanza id, so several queued chats stay distinct. It is used to leave
// more stanzas behind the provoking one in the same receive step.
void Chat(EndSessionFromCallbackTest& t, const std::string& body) {
    t.session.wire()->queueInput("<message type='chat' id='in" + body + "' from='" + kPeer +
                                 "/mv'><body>" + body + "</body></message>");
}

// One client goes through every pair of ending and provocation. Each round arms, logs in,
// provokes, runs and checks, then disarms and logs out, so the next round starts from a logged-out
// client.
TEST_F(EndSessionFromCallbackTest, EveryCallbackMayEndTheSession) {
    const std::vector<Provocation> provocations = {
        {"logged-in", [](auto&) {}},
        {"roster", [](auto&) {}},
        // The send pump: the first text fails while the second is due for its resend.
        {"failed",
         [](EndSessionFromCallbackTest& t) {
             t.client.SendChatText(kPeer, "first");
             for (int i = 0; i < 2; ++i) {
                 t.clock.Advance(10);
                 t.client.PumpOutgoing();
             }
             // The second text is sent only after the first has been pumped twice, so the two
             // texts are at different points of their resend timing.
             t.client.SendChatText(kPeer, "second");
             t.clock.Advance(10);
         }},
        // Inside the library's dispatch, with more stanzas in the same receive step.
        {"acked",
         [](EndSessionFromCallbackTest& t) {
             // The iq result answers the text just sent: `LastSentId("msg")` picks the id the
             // client gave it.
             t.client.SendChatText(kPeer, "hello");
             t.session.wire()->queueInput("<iq type='result' id='" + t.LastSentId("msg") +
                                          "' from='" + kPeer + "/mv'><m/></iq>");
             Chat(t, "after");
         }},
        {"message",
         [](EndSessionFromCallbackTest& t) {
             Chat(t, "one");
             Chat(t, "two");
         }},
        {"vibrate",
         [](EndSessionFromCallbackTest& t) {
             t.session.wire()->queueInput(std::string("<message type='chat' from='") + kPeer +
                                          "/mv'><v/></message>");
             Chat(t, "after");
         }},
        {"presence",
         [](EndSessionFromCallbackTest& t) {
             t.session.wire()->queueInput(std::string("<presence from='") + kPeer + "/mv'/>");
             Chat(t, "after");
         }},
        {"userinfo",
         [](EndSessionFromCallbackTest& t) {
             // The vCard answer is matched to the query by the id of the last iq sent that
             // mentions "vcard".
             t.client.QueryUserInfo(kPeer);
             t.session.wire()->queueInput(
                 "<iq type='result' id='" + IdOfLastSentIqWith(t.session.wire()->sent(), "vcard") +
                 "' from='" + kPeer + "'><vCard xmlns='vcard-temp'><NICKNAME>Pe" +
                 "</NICKNAME></vCard></iq>");
             Chat(t, "after");
         }},
        {"status",
         [](EndSessionFromCallbackTest& t) {
             t.client.JoinRoom("r1");
             t.session.wire()->queueInput(kRoomPresence);
             Chat(t, "after");
         }},
        {"message r1",
         [](EndSessionFromCallbackTest& t) {
             // The presence is queued after the groupchat message, so a stanza is still waiting in
             // the same step when the room-message callback ends the session.
             t.client.JoinRoom("r1");
             t.session.wire()->queueInput(
                 "<message type='groupchat' from='r1@conference.mireval.test/13900000009'>"
                 "<body>hi</body></message>");
             t.session.wire()->queueInput(kRoomPresence);
         }},
        {"version",
         [](EndSessionFromCallbackTest& t) {
             // The keep-alive request is the last one sent with an id starting with "pn"; the
             // answer carries the element the "version" callback reports.
             t.client.KeepAlive(0);
             t.session.wire()->queueInput("<iq type='result' id='" + t.LastSentId("pn") +
                                          "'><v n='3.0' d='x'/></iq>");
             Chat(t, "after");
         }},
        // Steps of the tick.
        {"error 24",
         [](EndSessionFromCallbackTest& t) {
             // No answer is queued for this keep-alive. Only the clock moves, so the trigger's
             // event comes from a step of the tick.
             t.client.KeepAlive(0);
             t.clock.Advance(41);
         }},
        {"add-failed",
         [](EndSessionFromCallbackTest& t) {
             // Two requests are left unanswered, so the tick still has the second one to handle
             // after the first report has ended the session.
             t.client.AddFriend("13900000001@mireval.test", "A", 0);
             t.client.AddFriend("13900000002@mireval.test", "B", 0);
             t.clock.Advance(31);
         }},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"logout", [this] { client.Logout(); }},
        {"another login", [this] { client.Login(kOtherJid, "secret", 2, "d", "v", 0); }},
    };
    for (const auto& [how, end] : ends) {
        for (const Provocation& provocation : provocations) {
            const std::string what = std::string(provocation.trigger) + ", " + how;
            // Assigning a fresh SessionEnder also resets `fired` to false through its default
            // member initialiser.
            ender = {provocation.trigger, end};
            StartLogin(kJid);
            Run(1);
            provocation.provoke(*this);
            Run();
            EXPECT_TRUE(ender.fired) << what << "\n"
                                     << connection.Describe() << "\n"
                                     << session.wire()->sent();
            // After a logout, a further tick must do nothing and return 0.
            if (std::string(how) == "logout") {
                EXPECT_EQ(client.IsConnected(), ResultNotConnected) << what;
                EXPECT_EQ(client.OnTimer(), 0) << what;
            } else {
                // After the other login, the session belongs to the other account.
                EXPECT_EQ(client.Session()->jid().bare(), kOtherJid) << what;
            }
            // The ender is disarmed before the cleanup logout, so the callbacks of that logout
            // cannot start another ending.
            ender = {};
            client.Logout();
            Run();
        }
    }
}

// An account exchange's refusal is told from inside the library's answer handling; the
// application may start the next exchange from there.
TEST_F(EndSessionFromCallbackTest, ARefusedRegistrationMayStartTheNextOne) {
    // Armed to begin a new registration from inside the callback that reports the refused one.
    ender = {"registration-result",
             [this] { client.RegisterAccount("13900000001", "pw", kDomain); }};
    ASSERT_EQ(client.RegisterAccount("13900000001", "pw", kDomain), 0);
    // Kept so that the end of the test can tell whether a new connection replaced this one.
    FakeConnection* first = session.wire();
    // The stream features offer in-band registration; the tick that reads them sends the
    // registration query.
    first->queueInput(FakeConnection::ServerStreamHeader(kDomain) +
                      "<stream:features><register xmlns='http://jabber.org/features/iq-register'/>"
                      "</stream:features>");
    client.OnTimer();
    // The server's form asks for username and password; the next tick submits them.
    first->queueInput("<iq type='result' id='" +
                      IdOfLastSentIqWith(first->sent(), "jabber:iq:register") +
                      "'><query xmlns='jabber:iq:register'><username/><password/></query></iq>");
    client.OnTimer();
    // The submission is refused with not-allowed. Run delivers it, and the registration-result
    // callback starts the next exchange.
    first->queueInput("<iq type='error' id='" +
                      IdOfLastSentIqWith(first->sent(), "jabber:iq:register") +
                      "'><error type='cancel'><not-allowed "
                      "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    Run();
    EXPECT_TRUE(ender.fired) << connection.Describe();
    // The second exchange runs over a new connection, and a registration client exists for it.
    EXPECT_NE(session.wire(), first);
    EXPECT_NE(client.RegistrationClient(), nullptr);
}

}  // namespace
