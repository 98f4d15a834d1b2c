// Answers under the id of a request the core sent, forged by someone other than the one asked:
// each is ignored, and the real answer that follows still counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeSession.h"
#include "tests/support/MockHandlers.h"

namespace {

using testing::_;
using testing::StrEq;

constexpr const char* kServer = "mireval.test";
constexpr const char* kPeer = "13900000000@mireval.test";

// Senders that are never the one asked: another user, the room service, another server.
const std::vector<std::string> kForgers = {"13700000000@mireval.test/mv", "conference.mireval.test",
                                           "evil.example"};

// The id of the last stanza in sent.
std::string LastSentId(const std::string& sent) {
    // The last " id='" in the buffer is used, so when several stanzas were sent the newest one's
    // id wins. The id runs from five characters past the match up to the next quote: in "<iq
    // type='get' id='q7'>" the value starts at 'q', the quote sits two characters later, and
    // substr yields "q7". With no match the result is an empty string, which the loop asserts
    // against.
    const size_t at = sent.rfind(" id='");
    return at == std::string::npos ? "" : sent.substr(at + 5, sent.find('\'', at + 5) - at - 5);
}

class ForgedAnswersTest : public testing::Test {
  protected:
    // The handlers are set before ConnectConfigured so that every callback, from connecting
    // onward, reaches a StrictMock, and any call no test expected fails it.
    void SetUp() override {
        client().SetConnectionHandler(&connection);
        client().SetMUCRoomHandler(&rooms);
        client().SetUserinfoHandler(&userinfo);
        client().SetMessageHandler(&messages);
        session.ConnectConfigured();
    }

    CXmppClient& client() { return session.client(); }

    // The answer is always addressed to our own full address, so only the from attribute tells a
    // forgery from the real one. The forgers send it both as a result and as an error, so neither
    // path may react.
    static std::string Answer(const std::string& id, const std::string& from,
                              const std::string& payload, const std::string& type = "result") {
        return "<iq type='" + type + "' id='" + id + "' from='" + from + "' to='13800000000@" +
               kServer + "/mv'>" + payload + "</iq>";
    }

    FakeSession session;
    testing::StrictMock<MockConnectionHandler> connection;
    testing::StrictMock<MockMUCRoomHandler> rooms;
    testing::StrictMock<MockUserinfoHandler> userinfo;
    testing::StrictMock<MockMessageHandler> messages;
};

TEST_F(ForgedAnswersTest, ForgeriesAreIgnoredAndTheRealAnswerStillCounts) {
    struct Case {
        const char* what;
        std::function<void()> ask;
        std::string payload;
        std::string realSender;
        std::function<void()> expectReal;
    };
    const std::string people =
        "<query xmlns='xmpp:online:people' count='1'><people name='139'/>"
        "</query>";
    // Each case holds the request to make, the payload a real answer carries, its rightful sender
    // and the single callback that answer must produce.
    const Case cases[] = {
        {"room list", [&] { client().QueryRoomList(); }, "<q xmlns='x:r'><r n='a1' o='1'/></q>",
         kServer, [&] { EXPECT_CALL(rooms, OnRoomList(_, _, 1)); }},
        {"room members", [&] { client().QueryRoomMembers("r1"); },
         "<q xmlns='x:r:m' n='r1'><m n='139'/></q>", kServer,
         [&] { EXPECT_CALL(rooms, OnRoomMembers(StrEq("r1"), _, 1)); }},
        {"room information",
         [&] {
             // The room's presence for our own nick is fed inside ask, so its status callback is
             // expected here. The check of rooms after the forgeries satisfies and clears it
             // before the real answer's expectation is set.
             EXPECT_CALL(rooms, OnMemberStatus(StrEq("r1"), StrEq("13800000000"), 0));
             client().JoinRoom("r1");
             session.Feed(
                 "<presence from='r1@conference.mireval.test/13800000000'><x "
                 "xmlns='http://jabber.org/protocol/muc#user'><item "
                 "affiliation='member' role='participant'/></x></presence>");
         },
         "<q xmlns='x:r:i' n='r1' s='Tea' c='3'/>", kServer,
         [&] { EXPECT_CALL(rooms, OnRoomInfo(StrEq("r1"), _)); }},
        {"people search",
         [&] {
             // Only the id of the sent search matters here: the answer carries count 1 and must be
             // reported only when the server sends it.
             client().SearchOnlineUsers(0, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0);
         },
         people, kServer, [&] { EXPECT_CALL(userinfo, OnOnlineUsers(_, 1, 1)); }},
        {"registered query", [&] { client().QueryRegistered("13912345678"); },
         "<query xmlns='xmpp:user:registered' value='13912345678' registered='1'/>", kServer,
         [&] { EXPECT_CALL(userinfo, OnRegisteredQueryResult(StrEq("13912345678"), 1)); }},
        {"server list", [&] { client().QueryServerList(); },
         "<q xmlns='x:r:s'><s u='a.example'/></q>", kServer,
         [&] { EXPECT_CALL(connection, OnServerList(_, 1)); }},
        {"ping with its version hint", [&] { client().KeepAlive(0); }, "<v n='2.1' d='notes'/>",
         kServer, [&] { EXPECT_CALL(connection, OnVersionInfo(StrEq("2.1"), 0, StrEq("notes"))); }},
        {"chat receipt", [&] { client().SendChatText(kPeer, "hi"); }, "<m/>",
         std::string(kPeer) + "/mv",
         [&] { EXPECT_CALL(messages, OnMessageAcked(StrEq(kPeer), StrEq("hi"))); }},
    };
    // All cases share one connected session, so each must bring the tracked count back to zero
    // before the next checks for exactly one outstanding request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.ask();
        // TakeSent empties the sent buffer, so the id comes from this case's request alone and not
        // from earlier traffic.
        const std::string id = LastSentId(session.TakeSent());
        ASSERT_FALSE(id.empty());
        // Three forgers each send a result and an error: six stanzas per case, none of which may
        // reach a StrictMock handler.
        for (const std::string& forger : kForgers) {
            session.Feed(Answer(id, forger, c.payload));
            session.Feed(Answer(id, forger, "<error type='cancel'/>", "error"));
        }
        testing::Mock::VerifyAndClearExpectations(&rooms);
        // The forgeries neither answered nor dropped the request: it is still the single tracked
        // one.
        EXPECT_EQ(client().Session()->trackedCount(), 1u);

        c.expectReal();
        // The rightful sender is the server host for server queries and the peer's full address
        // for the chat receipt.
        session.Feed(Answer(id, c.realSender, c.payload));
        testing::Mock::VerifyAndClearExpectations(&connection);
        testing::Mock::VerifyAndClearExpectations(&rooms);
        testing::Mock::VerifyAndClearExpectations(&userinfo);
        testing::Mock::VerifyAndClearExpectations(&messages);
        EXPECT_EQ(client().Session()->trackedCount(), 0u);
    }
}

TEST_F(ForgedAnswersTest, RoomTrafficComesFromTheOwnRoomServiceOnly) {
    auto message = [](const std::string& from, const std::string& type) {
        return "<message type='" + type + "' from='" + from +
               "' to='13800000000@mireval.test/mv'><body>hi</body></message>";
    };
    const std::string member = "/13900000000";
    // Each host only resembles our room service: another domain, our domain as a prefix of a
    // longer one, nothing after the dot, and a user-like label. With rooms a StrictMock, any room
    // message reported from them fails the test.
    for (const char* host : {"conference.evil.example", "conference.mireval.test.evil.example",
                             "conference.", "conference.13700000000"}) {
        SCOPED_TRACE(host);
        session.Feed(message(std::string("r9@") + host + member, "groupchat"));
    }
    // Our own room text bounced back by the room service: not the member speaking.
    session.Feed(message("r9@conference.mireval.test" + member, "error"));

    // Only now is a room message expected: exactly one, from our own room service's groupchat,
    // with room and member split out of the address.
    EXPECT_CALL(rooms, OnRoomMessage(StrEq("r9"), StrEq("13900000000"), StrEq("hi"), _, 0, 1));
    session.Feed(message("r9@conference.mireval.test" + member, "groupchat"));
}

}  // namespace
