// Rooms end to end: several clients against the local service on loopback.
#include <gloox/iq.h>
#include <gloox/iqhandler.h>
#include <gloox/presencehandler.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingRoomHandler.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "room-secret";
// A time later than any message, so every history query starts at the newest text.
constexpr const char* kLatest = "9999-12-31 23:59:59";

// The error presences a session receives, by sender.
struct ErrorPresences : gloox::PresenceHandler {
    // Only error presences are recorded, by the sender's full address.
    void handlePresence(const gloox::Presence& presence) override {
        if (presence.subtype() == gloox::Presence::Error) {
            from.push_back(presence.from().full());
        }
    }
    std::vector<std::string> from;
};

// The types of the answers to requests sent with it.
struct AnswerTypes : gloox::IqHandler {
    // Returning false leaves other requests to other handlers; only answers to tracked requests
    // are recorded.
    bool handleIq(const gloox::IQ&) override { return false; }
    void handleIqID(const gloox::IQ& iq, int) override { types.push_back(iq.subtype()); }
    std::vector<int> types;
};

// One user: a client object with its recorders.
struct Member {
    // The handlers are set before any login, so every event of the member's first session is
    // recorded.
    explicit Member(std::string number) : phone(std::move(number)) {
        client.SetConnectionHandler(&connection);
        client.SetMUCRoomHandler(&rooms);
    }
    std::string phone;
    RecordingConnectionHandler connection;
    RecordingRoomHandler rooms;
    // Declared after the recorders, so the client is destroyed before the handlers it calls.
    CXmppClient client;
};

class RoomsServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(service.running()) << service.log(); }

    // Each member lives behind a unique_ptr, so the returned reference stays valid when the vector
    // grows. The same phone may be added twice, giving a second device for one account.
    Member& AddMember(const std::string& phone) {
        members.push_back(std::make_unique<Member>(phone));
        EXPECT_TRUE(service.addAccount(phone, kPassword));
        return *members.back();
    }

    // Events are cleared first so that PumpUntil waits for this login's "logged-in", which matters
    // when a member logs in again.
    void LogIn(Member& member) {
        member.connection.events.clear();
        member.client.SetTrustedCertificate(service.certificatePath());
        ASSERT_EQ(member.client.Login(service.jid(member.phone).c_str(), kPassword, 2, "device",
                                      "2.3", 1),
                  0);
        ASSERT_TRUE(member.connection.PumpUntil(member.client, "logged-in")) << service.log();
    }

    // Pumps every client until member has recorded event.
    bool Await(Member& member, const std::string& event, double seconds = 10) {
        // Every member's client is pumped, because one member's event can depend on traffic on the
        // other members' streams.
        std::vector<IXmppClient*> clients;
        for (auto& each : members) {
            clients.push_back(&each->client);
        }
        return PumpClientsUntil(
            clients, [&] { return member.rooms.Has(event); }, seconds);
    }

    std::string Describe() const {
        std::string text;
        for (const auto& member : members) {
            text += member->phone + ":" + member->rooms.Describe() + "\n";
        }
        return text + "service log:\n" + service.log();
    }

    // Declared before members, so the service outlives every client.
    LocalService service;
    std::vector<std::unique_ptr<Member>> members;
};

TEST_F(RoomsServiceTest, PrivateRoomInvitationTextsAbsentMembersAndLeaving) {
    Member& a = AddMember("13800000011");
    Member& b = AddMember("13800000012");
    LogIn(a);
    LogIn(b);

    char room[32] = {};
    ASSERT_EQ(a.client.CreateRoom(room, sizeof room), 0);
    ASSERT_TRUE(Await(a, std::string("created ") + room)) << Describe();
    // The info event's number after the room is 1 here, and 2 once B has joined.
    ASSERT_TRUE(Await(a, std::string("info ") + room + " 1 ")) << Describe();

    // Invited, B is no member until it accepts by joining: the room's texts do not reach it.
    ASSERT_EQ(a.client.InviteToRoom(room, service.jid(b.phone).c_str()), 0);
    ASSERT_TRUE(Await(b, std::string("invited ") + room + " by " + service.jid(a.phone)))
        << Describe();
    ASSERT_EQ(a.client.SendRoomText(room, "before B accepts"), 0);
    // The service handles A's stream in order: once it answers A's request sent after the
    // text, the text has gone out, and B's join on its own stream cannot overtake it.
    ASSERT_EQ(a.client.QueryRoomMembers(room), 0);
    ASSERT_TRUE(Await(a, std::string("members ") + room + " " + a.phone)) << Describe();
    ASSERT_EQ(b.client.JoinRoom(room), 0);
    ASSERT_TRUE(Await(a, std::string("status ") + room + " " + b.phone + " 0")) << Describe();
    ASSERT_TRUE(Await(b, std::string("info ") + room + " 2 ")) << Describe();

    ASSERT_EQ(a.client.SendRoomText(room, "hello B"), 0);
    ASSERT_TRUE(Await(b, std::string("message ") + room + " " + a.phone + " hello B - 0 1"))
        << Describe();
    ASSERT_EQ(b.client.SendRoomText(room, "hello A"), 0);
    ASSERT_TRUE(Await(a, std::string("message ") + room + " " + b.phone + " hello A - 0 1"))
        << Describe();
    // None of A's own sends appears as a message event for A.
    EXPECT_TRUE(a.rooms.Starting(std::string("message ") + room + " " + a.phone).empty())
        << "own texts come back from the room but are not reported";
    EXPECT_FALSE(
        b.rooms.Has(std::string("message ") + room + " " + a.phone + " before B accepts - 0 1"))
        << Describe();

    ASSERT_EQ(b.client.QueryRoomList(), 0);
    ASSERT_TRUE(Await(b, std::string("list ") + room)) << Describe();
    ASSERT_EQ(a.client.QueryRoomMembers(room), 0);
    ASSERT_TRUE(Await(a, std::string("members ") + room + " " + a.phone + "," + b.phone))
        << Describe();

    // After a new login B has joined nothing, but as a member still gets the room's texts.
    LogIn(b);
    ASSERT_EQ(a.client.SendRoomText(room, "while away"), 0);
    ASSERT_TRUE(Await(b, std::string("message ") + room + " " + a.phone + " while away - 0 1"))
        << Describe();

    ASSERT_EQ(b.client.JoinRoom(room), 0);
    ASSERT_TRUE(Await(a, std::string("status ") + room + " " + b.phone + " 0")) << Describe();
    // Clearing A's events ensures that both statuses awaited below come from B's leave.
    a.rooms.events.clear();
    ASSERT_EQ(b.client.LeaveRoom(room), 0);
    ASSERT_TRUE(Await(a, std::string("status ") + room + " " + b.phone + " 9")) << Describe();
    ASSERT_TRUE(Await(a, std::string("status ") + room + " " + b.phone + " 5")) << Describe();
    ASSERT_EQ(a.client.QueryRoomMembers(room), 0);
    // Leaving, unlike logging in again, ends membership: only A is left.
    ASSERT_TRUE(Await(a, std::string("members ") + room + " " + a.phone)) << Describe();
}

TEST_F(RoomsServiceTest, MemberLoggedInAgainBeforeItsFirstConnectionClosedGetsRoomTexts) {
    Member& a = AddMember("13800000031");
    Member& b = AddMember("13800000032");
    LogIn(a);
    LogIn(b);
    char room[32] = {};
    ASSERT_EQ(a.client.CreateRoom(room, sizeof room), 0);
    ASSERT_TRUE(Await(a, std::string("created ") + room)) << Describe();
    ASSERT_EQ(a.client.InviteToRoom(room, service.jid(b.phone).c_str()), 0);
    ASSERT_TRUE(Await(b, std::string("invited ") + room + " by " + service.jid(a.phone)))
        << Describe();
    ASSERT_EQ(b.client.JoinRoom(room), 0);
    ASSERT_TRUE(Await(a, std::string("status ") + room + " " + b.phone + " 0")) << Describe();

    // B logs in on a second device while the first one's connection is still open.
    Member& again = AddMember(b.phone);
    LogIn(again);
    ASSERT_EQ(a.client.SendRoomText(room, "to the new device"), 0);
    EXPECT_TRUE(
        Await(again, std::string("message ") + room + " " + a.phone + " to the new device - 0 1"))
        << Describe();
}

TEST_F(RoomsServiceTest, CityRoomHistoryIsPagedNewestFirstToTheEnd) {
    Member& a = AddMember("13800000021");
    Member& c = AddMember("13800000023");
    LogIn(a);
    LogIn(c);

    char room[16] = {};
    ASSERT_EQ(a.client.JoinRegionRoom("Hebei", "Baoding", room, sizeof room), 0);
    ASSERT_TRUE(Await(a, std::string("subject ") + room + " HebeiBaoding")) << Describe();
    EXPECT_FALSE(a.rooms.Has(std::string("created ") + room));
    for (const char* text : {"one", "two", "three", "four", "five"}) {
        ASSERT_EQ(a.client.SendRoomText(room, text), 0);
    }
    // The service handles a stream in order: once this answer is back, all five texts are
    // history and none of them reaches C live.
    ASSERT_EQ(a.client.QueryRoomMembers(room), 0);
    ASSERT_TRUE(PumpClientsUntil(
        {&a.client, &c.client},
        [&] { return !a.rooms.Starting(std::string("members ") + room).empty(); }, 10))
        << Describe();

    char joined[16] = {};
    ASSERT_EQ(c.client.JoinRegionRoom("Hebei", "Baoding", joined, sizeof joined), 0);
    // The same province and city give the same room name to both members.
    ASSERT_STREQ(joined, room);
    ASSERT_TRUE(Await(c, std::string("info ") + room + " 2 HebeiBaoding")) << Describe();

    const std::string from = std::string("message ") + room + " " + a.phone + " ";
    // The third argument is an offset and the fourth a count, newest first: offset 0 gives five
    // and four, offset 2 three and two, offset 4 one alone, offset 6 an empty message. Each wait
    // matches the last text of its page.
    ASSERT_EQ(c.client.QueryRoomHistory(room, kLatest, 0, 2), 0);
    ASSERT_TRUE(Await(c, from + "four T 1 1")) << Describe();
    ASSERT_EQ(c.client.QueryRoomHistory(room, kLatest, 2, 2), 0);
    ASSERT_TRUE(Await(c, from + "two T 1 1")) << Describe();
    ASSERT_EQ(c.client.QueryRoomHistory(room, kLatest, 4, 2), 0);
    ASSERT_TRUE(Await(c, from + "one T 1 0")) << Describe();
    ASSERT_EQ(c.client.QueryRoomHistory(room, kLatest, 6, 2), 0);
    // A page past the end of the history comes back as one message event with no sender or text.
    ASSERT_TRUE(Await(c, std::string("message ") + room + "   - 1 0")) << Describe();

    // Across all pages the texts arrive newest first; the last field is 1 on each text except
    // "one", the oldest.
    EXPECT_EQ(
        c.rooms.Starting(from),
        (std::vector<std::string>{from + "five T 0 1", from + "four T 1 1", from + "three T 0 1",
                                  from + "two T 1 1", from + "one T 1 0"}));
    EXPECT_FALSE(c.rooms.Starting("server-time ").empty());
}

TEST_F(RoomsServiceTest, SendersAndMembershipAreTheServicesToCheck) {
    Member& a = AddMember("13800000041");
    Member& b = AddMember("13800000042");
    Member& c = AddMember("13800000043");
    LogIn(a);
    LogIn(b);
    LogIn(c);
    char room[32] = {};
    ASSERT_EQ(a.client.CreateRoom(room, sizeof room), 0);
    ASSERT_TRUE(Await(a, std::string("created ") + room)) << Describe();
    ASSERT_EQ(a.client.SendRoomText(room, "for members only"), 0);
    // The room's full address on the conference host of the local service.
    const std::string address = std::string(room) + "@conference." + service.address();

    // Nobody joins under another user's number.
    ErrorPresences refused;
    // The handler is a local, so it is removed from B's session before it goes out of scope.
    b.client.Session()->registerPresenceHandler(&refused);
    // B asks to join under A's number as its nickname.
    b.client.Session()->sendText("<presence to='" + address + "/" + a.phone +
                                 "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(PumpClientsUntil({&a.client, &b.client}, [&] { return !refused.from.empty(); }))
        << Describe();
    EXPECT_EQ(refused.from[0], address + "/" + a.phone);
    b.client.Session()->removePresenceHandler(&refused);

    // An invited member speaks under its own number whatever it writes as sender, and history
    // marks are the room's to give.
    ASSERT_EQ(a.client.InviteToRoom(room, service.jid(b.phone).c_str()), 0);
    ASSERT_TRUE(Await(b, std::string("invited ") + room + " by " + service.jid(a.phone)))
        << Describe();
    ASSERT_EQ(b.client.JoinRoom(room), 0);
    ASSERT_TRUE(Await(a, std::string("status ") + room + " " + b.phone + " 0")) << Describe();
    // The forged sender and the h marks are sent raw; A still sees the text from B with the same
    // "- 0 1" ending as an ordinary live text.
    b.client.Session()->sendText("<message type='groupchat' to='" + address + "' from='" +
                                 service.jid(a.phone) +
                                 "/mv'><body>forged</body>"
                                 "<h t='2000-01-01 00:00:00' l='1' e='1'/></message>");
    ASSERT_TRUE(Await(a, std::string("message ") + room + " " + b.phone + " forged - 0 1"))
        << Describe();

    // An outsider cannot make itself a member, nor read the room's members or history.
    c.client.Session()->sendText("<iq type='set' to='" + service.address() +
                                 "'><r xmlns='x:s:m' n='" + room + "' m='" + c.phone + "'/></iq>");
    ASSERT_EQ(c.client.QueryRoomMembers(room), 0);
    ASSERT_EQ(c.client.QueryRoomHistory(room, kLatest, 0, 5), 0);
    // C's history request is answered with only the empty message.
    ASSERT_TRUE(Await(c, std::string("message ") + room + "   - 1 0")) << Describe();
    ASSERT_EQ(a.client.QueryRoomMembers(room), 0);
    // The members are still A and B, so C's raw request added nothing.
    ASSERT_TRUE(Await(a, std::string("members ") + room + " " + a.phone + "," + b.phone))
        << Describe();
    EXPECT_TRUE(c.rooms.Starting("members ").empty()) << Describe();
    // C's only message event is the empty history answer.
    EXPECT_EQ(c.rooms.Starting("message ").size(), 1U) << Describe();

    // Nor the room's information.
    AnswerTypes answers;
    gloox::Tag query("iq");
    query.addAttribute("type", "get");
    query.addAttribute("to", service.address());
    (new gloox::Tag(&query, "q", "xmlns", "x:r:i"))->addAttribute("n", room);
    c.client.Session()->sendTracked(&query, &answers, 0);
    ASSERT_TRUE(PumpClientsUntil({&c.client}, [&] { return !answers.types.empty(); }))
        << Describe();
    // The tracked request is answered exactly once, with an error.
    EXPECT_EQ(answers.types, std::vector<int>{gloox::IQ::Error});
}

TEST_F(RoomsServiceTest, PrivateRoomAdmitsOnlyItsMembersAndItsNamesAreItsOwners) {
    Member& a = AddMember("13800000061");
    Member& c = AddMember("13800000063");
    LogIn(a);
    LogIn(c);
    char room[32] = {};
    ASSERT_EQ(a.client.CreateRoom(room, sizeof room), 0);
    ASSERT_TRUE(Await(a, std::string("created ") + room)) << Describe();
    ASSERT_EQ(a.client.SendRoomText(room, "for members only"), 0);
    const std::string host = "@conference." + service.address();
    // The private room's full address.
    const std::string address = room + host;

    // A stranger who knows the room's name is not let in, nor is it heard in the room.
    ErrorPresences refused;
    c.client.Session()->registerPresenceHandler(&refused);
    c.client.Session()->sendText("<presence to='" + address + "/" + c.phone +
                                 "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    c.client.Session()->sendText("<message type='groupchat' to='" + address +
                                 "'><body>let me in</body></message>");
    // Nor does it take the owner's next name first: the owner creates and owns that room.
    const std::string taken = a.phone + "_0aa";
    c.client.Session()->sendText("<presence to='" + taken + host + "/" + c.phone +
                                 "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    // C's history request is answered only after its earlier raw stanzas have been handled, so the
    // refusals below have all arrived.
    ASSERT_EQ(c.client.QueryRoomHistory(room, kLatest, 0, 5), 0);
    ASSERT_TRUE(Await(c, std::string("message ") + room + "   - 1 0")) << Describe();
    // There are exactly two refusals, in sending order; C's groupchat text produced no error
    // presence.
    EXPECT_EQ(refused.from,
              (std::vector<std::string>{address + "/" + c.phone, taken + host + "/" + c.phone}));
    c.client.Session()->removePresenceHandler(&refused);

    ASSERT_EQ(a.client.QueryRoomMembers(room), 0);
    ASSERT_TRUE(Await(a, std::string("members ") + room + " " + a.phone)) << Describe();
    // C never appeared in the room, neither by status nor by message.
    EXPECT_TRUE(a.rooms.Starting(std::string("status ") + room + " " + c.phone).empty())
        << Describe();
    EXPECT_TRUE(a.rooms.Starting(std::string("message ") + room + " " + c.phone).empty())
        << Describe();
    EXPECT_EQ(c.rooms.Starting("message "),
              std::vector<std::string>{std::string("message ") + room + "   - 1 0"});

    ASSERT_EQ(a.client.JoinRoom(taken.c_str()), 0);
    // A creates the room C tried to take first, so C's attempt had not created it.
    EXPECT_TRUE(Await(a, "created " + taken)) << Describe();
}

}  // namespace
