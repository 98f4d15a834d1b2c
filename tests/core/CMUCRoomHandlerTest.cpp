// Rooms in the core over a fake transport: names, wire forms, room creation and the incoming
// room traffic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "core/CXmppClient.h"
#include "core/HashString.h"
#include "core/RoomInfoRecord.h"
#include "tests/support/FakeSession.h"
#include "tests/support/MockHandlers.h"

namespace {

using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsNull;
using testing::Not;
using testing::StrEq;

using Rooms = CMUCRoomHandlerT<CXmppClient>;

// The room service host. The own full jid uses the nick 13800000000, which is the local part the
// core takes as its room nick.
constexpr const char* kHost = "conference.mireval.test";
constexpr const char* kOwnJid = "13800000000@mireval.test/mv";
constexpr const char* kMucUser = "http://jabber.org/protocol/muc#user";

// The id of the first sent IQ that contains marker.
std::string IdOfSentIq(const std::string& sent, const std::string& marker) {
    // The search walks back from the first marker to the nearest "<iq" before it, then matches
    // only inside that opening tag up to its first '>'. Ids of child elements are therefore never
    // returned, and the result is empty when the marker or the id is absent.
    const size_t at = sent.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = sent.rfind("<iq", at);
    std::smatch match;
    const std::string head = sent.substr(start, sent.find('>', start) - start);
    if (!std::regex_search(head, match, std::regex("id='([^']*)'"))) {
        return {};
    }
    return match[1];
}

class CMUCRoomHandlerTest : public testing::Test {
  protected:
    // AttachRooms follows Connect so the rooms part works on the live session. The login traffic
    // is then discarded.
    void SetUp() override {
        client().SetMUCRoomHandler(&rooms);
        session.Connect();
        client().AttachRooms(*client().Session());
        session.TakeSent();
    }

    CXmppClient& client() { return session.client(); }

    static std::string RoomJid(const std::string& room, const std::string& nick = "") {
        return room + "@" + kHost + (nick.empty() ? "" : "/" + nick);
    }

    // A groupchat message from nick in room holding children (body and private elements).
    void FeedRoomMessage(const std::string& room, const std::string& nick,
                         const std::string& children) {
        session.Feed("<message type='groupchat' from='" + RoomJid(room, nick) + "' to='" + kOwnJid +
                     "'>" + children + "</message>");
    }

    // The room's presence of nick: the room-user element with its items and status codes.
    void FeedPresence(const std::string& room, const std::string& nick, const std::string& type,
                      const std::string& statusCodes = "") {
        std::string status;
        // Each character becomes one status element: 'n' gives 201 and any other character gives
        // 110. So "sn" yields 110 then 201, which in the multi-user chat protocol mark the own
        // presence of a newly created room.
        for (char code : statusCodes) {
            status += std::string("<status code='") + (code == 'n' ? "201" : "110") + "'/>";
        }
        session.Feed("<presence from='" + RoomJid(room, nick) + "' to='" + kOwnJid + "'" +
                     (type.empty() ? "" : " type='" + type + "'") + "><x xmlns='" + kMucUser +
                     "'><item affiliation='member' role='participant'/>" + status +
                     "</x></presence>");
    }

    // Answers the IQ that the core sent last with marker inside, with payload.
    void AnswerSent(const std::string& sent, const std::string& marker, const std::string& from,
                    const std::string& payload) {
        // The id comes from the first sent IQ that holds the marker, as IdOfSentIq finds it. The
        // answer is addressed to the own full jid from the given sender.
        const std::string id = IdOfSentIq(sent, marker);
        ASSERT_FALSE(id.empty()) << sent;
        session.Feed("<iq type='result' id='" + id + "' from='" + from + "' to='" + kOwnJid + "'>" +
                     payload + "</iq>");
    }

    // A failed join is recorded with EXPECT rather than ASSERT, so the test goes on and the
    // returned traffic can still be inspected.
    std::string JoinNewRoom(const std::string& name) {
        EXPECT_EQ(client().JoinRoom(name.c_str()), 0);
        return session.TakeSent();
    }

    FakeSession session;
    testing::StrictMock<MockMUCRoomHandler> rooms;
};

// Province and title are joined before hashing, so "A" plus "B" and a null province with "AB" give
// the same name: "rm" followed by the lowercase hex of HashString("AB"). A null title or a null
// buffer returns 0, and so does a 9-byte buffer here.
TEST_F(CMUCRoomHandlerTest, RegionRoomNamesHashProvinceAndTitleAsOneText) {
    char joined[16] = {};
    char split[16] = {};
    ASSERT_EQ(Rooms::MakeRegionRoomName("A", "B", split, sizeof split), 1);
    ASSERT_EQ(Rooms::MakeRegionRoomName(nullptr, "AB", joined, sizeof joined), 1);
    EXPECT_STREQ(split, joined);
    char expected[16];
    std::snprintf(expected, sizeof expected, "rm%x", HashString("AB"));
    EXPECT_STREQ(joined, expected);

    EXPECT_EQ(Rooms::MakeRegionRoomName("A", nullptr, joined, sizeof joined), 0);
    EXPECT_EQ(Rooms::MakeRegionRoomName("A", "B", nullptr, 16), 0);
    EXPECT_EQ(Rooms::MakeRegionRoomName("A", "B", joined, 9), 0);
}

TEST_F(CMUCRoomHandlerTest, RegionRoomNameThatDoesNotFitIsRefusedNotCut) {
    // Find a title whose hash needs all eight hex digits: "rm" + 8 + NUL needs 11 bytes.
    std::string title = "t";
    // Appending 'x' continues until the hash reaches 0x10000000, the first value that prints with
    // eight hex digits.
    while (HashString(title.c_str()) < 0x10000000u) {
        title += "x";
    }
    char name[10];
    EXPECT_EQ(Rooms::MakeRegionRoomName(nullptr, title.c_str(), name, sizeof name), 0);
    // JoinRegionRoom refuses the same short buffer with 3 and sends nothing, so a cut name is
    // never joined.
    EXPECT_EQ(client().JoinRegionRoom(nullptr, title.c_str(), name, sizeof name), 3);
    EXPECT_EQ(session.TakeSent(), "");
    char fits[11];
    EXPECT_EQ(Rooms::MakeRegionRoomName(nullptr, title.c_str(), fits, sizeof fits), 1);
    EXPECT_EQ(std::string(fits).size(), 10U);
}

// The session that was never connected returns 12 for every operation. The connected one returns 3
// for each bad argument: null or empty names, a buffer too small, a room it does not hold for
// invitations and subjects, a negative history index, or a count of 0.
TEST_F(CMUCRoomHandlerTest, OperationsNeedAConnectedSessionAndTheirArguments) {
    FakeSession offline;
    char name[32];
    EXPECT_EQ(offline.client().CreateRoom(name, sizeof name), 12);
    EXPECT_EQ(offline.client().JoinRoom("r"), 12);
    EXPECT_EQ(offline.client().QueryRoomHistory("r", "", 0, 1), 12);

    EXPECT_EQ(client().CreateRoom(nullptr, 32), 3);
    EXPECT_EQ(client().CreateRoom(name, 0), 3);
    EXPECT_EQ(client().JoinRoom(nullptr), 3);
    EXPECT_EQ(client().JoinRegionRoom("P", nullptr, name, sizeof name), 3);
    EXPECT_EQ(client().JoinRegionRoom("P", "T", name, 9), 3);
    EXPECT_EQ(client().LeaveRoom(nullptr), 3);
    EXPECT_EQ(client().InviteToRoom("r", nullptr), 3);
    EXPECT_EQ(client().InviteToRoom("unknown", "1@mireval.test"), 3);
    EXPECT_EQ(client().SetRoomSubject("unknown", "s"), 3);
    EXPECT_EQ(client().QueryRoomMembers(nullptr), 3);
    EXPECT_EQ(client().SendRoomText("r", nullptr), 3);
    EXPECT_EQ(client().QueryRoomHistory("", "", 0, 1), 3);
    EXPECT_EQ(client().QueryRoomHistory("r", nullptr, 0, 1), 3);
    EXPECT_EQ(client().QueryRoomHistory("r", "", -1, 1), 3);
    EXPECT_EQ(client().QueryRoomHistory("r", "", 0, 0), 3);
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(CMUCRoomHandlerTest, CreateRoomDrawsAPrivateNameAndJoinsIt) {
    char name[32] = {};
    ASSERT_EQ(client().CreateRoom(name, sizeof name), 0);
    // A digit and twelve letters: about 2^60 names, not to be guessed.
    EXPECT_TRUE(std::regex_match(name, std::regex("13800000000_[0-9][a-z]{12}"))) << name;
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("to='" + RoomJid(name, "13800000000") + "'"));
    EXPECT_THAT(sent, HasSubstr("http://jabber.org/protocol/muc'"));
    EXPECT_EQ(client().Rooms().at(name).owner, 1);

    // A buffer of exactly the name's length cannot take it: nothing is joined.
    char tight[26];
    // Passing 25 as the size leaves no room for the terminating NUL, so the call returns 3 and the
    // room map stays at one entry.
    EXPECT_EQ(client().CreateRoom(tight, sizeof tight - 1), 3);
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_EQ(client().Rooms().size(), 1U);
}

TEST_F(CMUCRoomHandlerTest, NewPrivateRoomIsConfiguredThenRegisteredAndReported) {
    JoinNewRoom("13800000000_1ab");
    EXPECT_CALL(rooms, OnMemberStatus(StrEq("13800000000_1ab"), StrEq("13800000000"), 0));
    // The own presence with 110 and 201 reports status 0 and asks for the owner configuration form
    // instead of accepting the instant room.
    FeedPresence("13800000000_1ab", "13800000000", "", "sn");
    std::string sent = session.TakeSent();
    ASSERT_THAT(sent, HasSubstr("muc#owner"));
    EXPECT_THAT(sent, Not(HasSubstr("type='submit'")));  // no instant-room acknowledgement

    const std::string form =
        "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
        "type='form'><field var='FORM_TYPE' type='hidden'><value>x</value></field>"
        "<field var='muc#roomconfig_persistentroom' type='boolean'><value>0</value></field>"
        "<field var='muc#roomconfig_roomdesc' type='text-single'><value>old</value></field>"
        "<field var='muc#roomconfig_allowinvites' type='boolean'><value>0</value></field>"
        "<field var='muc#roomconfig_presencebroadcast' type='list-multi'>"
        "<value>moderator</value></field><field type='fixed'><value>note</value></field>"
        "</x></query>";
    // The returned form is submitted with these changes: persistence and invitations are switched
    // on, the existing description is kept, and presence broadcast gains participant and visitor.
    // FORM_TYPE is copied, and a field without a var is left out.
    AnswerSent(sent, "muc#owner", RoomJid("13800000000_1ab"), form);
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("type='submit'"));
    EXPECT_THAT(sent, HasSubstr("var='muc#roomconfig_persistentroom'><value>1</value>"));
    EXPECT_THAT(sent, HasSubstr("var='muc#roomconfig_roomdesc'><value>old</value>"));
    EXPECT_THAT(sent, HasSubstr("var='muc#roomconfig_allowinvites'><value>1</value>"));
    EXPECT_THAT(sent, HasSubstr("<value>moderator</value><value>participant</value>"
                                "<value>visitor</value>"));
    EXPECT_THAT(sent, HasSubstr("var='FORM_TYPE'><value>x</value>"));
    EXPECT_THAT(sent, Not(HasSubstr("note")));  // fields without a name are left out

    // Accepting the submit reports the room as created. It also sends the x:s:m record naming the
    // room and the own number, addressed to the server domain.
    EXPECT_CALL(rooms, OnRoomCreated(StrEq("13800000000_1ab")));
    AnswerSent(sent, "type='submit'", RoomJid("13800000000_1ab"), "");
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<r xmlns='x:s:m' n='13800000000_1ab' m='13800000000'/>"));
    EXPECT_THAT(sent, HasSubstr("to='mireval.test'"));
}

TEST_F(CMUCRoomHandlerTest, NewRegionRoomGetsItsTitleAsDescriptionAndSubject) {
    char name[16];
    // A region room is joined as not owned. The name written into the buffer is the room the
    // expectations below refer to.
    ASSERT_EQ(client().JoinRegionRoom("Hebei", "Baoding", name, sizeof name), 0);
    EXPECT_EQ(client().Rooms().at(name).owner, 0);
    session.TakeSent();
    EXPECT_CALL(rooms, OnMemberStatus(StrEq(name), StrEq("13800000000"), 0));
    FeedPresence(name, "13800000000", "", "sn");
    std::string sent = session.TakeSent();
    const std::string form =
        "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
        "type='form'><field var='muc#roomconfig_persistentroom' type='boolean'><value>0</value>"
        "</field><field var='muc#roomconfig_roomdesc'><value/></field></x></query>";
    // For a region room persistence stays 0, and the empty description is filled with province and
    // title joined, "HebeiBaoding".
    AnswerSent(sent, "muc#owner", RoomJid(name), form);
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("var='muc#roomconfig_persistentroom'><value>0</value>"));
    EXPECT_THAT(sent, HasSubstr("var='muc#roomconfig_roomdesc'><value>HebeiBaoding</value>"));

    // After the submit the same text is sent as the subject, no x:s:m record goes out, and no
    // subject remains pending.
    AnswerSent(sent, "type='submit'", RoomJid(name), "");
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<subject>HebeiBaoding</subject>"));
    EXPECT_THAT(sent, Not(HasSubstr("x:s:m")));
    EXPECT_TRUE(client().PendingSubjects().empty());
}

TEST_F(CMUCRoomHandlerTest, OwnPresenceAsksForTheRoomInformation) {
    JoinNewRoom("r1");
    EXPECT_CALL(rooms, OnMemberStatus(StrEq("r1"), StrEq("13800000000"), 0));
    // Only 110, the own presence, triggers the room information query under id qri0.
    FeedPresence("r1", "13800000000", "", "s");
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("id='qri0'"));
    EXPECT_THAT(sent, HasSubstr("<q xmlns='x:r:i' n='r1'/>"));

    // The server's result reports c as the member count and s as the subject.
    EXPECT_CALL(rooms, OnRoomInfo(StrEq("r1"), _))
        .WillOnce([](const char*, const RoomInfoRecord* info) {
            EXPECT_EQ(info->memberCount, 3);
            EXPECT_EQ(info->subject, "Tea");
        });
    session.Feed(
        "<iq type='result' id='qri0' from='mireval.test'><q xmlns='x:r:i' n='r1' "
        "s='Tea' c='3'/></iq>");

    // A presence without a type but with <show>away</show> reports status 2. An unavailable
    // presence reports 5, and other members' presence sends no further query.
    EXPECT_CALL(rooms, OnMemberStatus(StrEq("r1"), StrEq("13900000000"), 2));
    session.Feed("<presence from='" + RoomJid("r1", "13900000000") +
                 "'><show>away</show><x xmlns='" + kMucUser +
                 "'><item role='participant'/></x>"
                 "</presence>");
    EXPECT_CALL(rooms, OnMemberStatus(StrEq("r1"), StrEq("13900000000"), 5));
    FeedPresence("r1", "13900000000", "unavailable");
    EXPECT_THAT(session.TakeSent(), Not(HasSubstr("qri")));
}

// A refused room-information query is a failure for the room that was asked about, whether
// the server's error echoes the query or not.
TEST_F(CMUCRoomHandlerTest, AnErrorAnswerToTheRoomInformationIsAFailure) {
    const std::string notFound =
        "<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
        "</error>";
    const struct {
        const char* room;
        const char* echo;
    } cases[] = {{"r1", "<q xmlns='x:r:i' n='r1'/>"}, {"r2", ""}};
    // One room's error echoes the query and the other's does not. Verifying and clearing after
    // each round keeps the Times(0) and failure expectations of one room from applying to the
    // next.
    for (const auto& c : cases) {
        JoinNewRoom(c.room);
        EXPECT_CALL(rooms, OnMemberStatus(StrEq(c.room), StrEq("13800000000"), 0));
        FeedPresence(c.room, "13800000000", "", "s");
        const std::string id = IdOfSentIq(session.TakeSent(), "x:r:i");
        ASSERT_FALSE(id.empty());
        EXPECT_CALL(rooms, OnRoomInfo(_, _)).Times(0);
        EXPECT_CALL(rooms, OnRoomInfoFailed(StrEq(c.room)));
        session.Feed("<iq type='error' id='" + id + "' from='mireval.test'>" + c.echo + notFound +
                     "</iq>");
        testing::Mock::VerifyAndClearExpectations(&rooms);
    }
}

TEST_F(CMUCRoomHandlerTest, RoomTextsAndHistoryMarks) {
    JoinNewRoom("r1");
    // A plain message from another nick reports a null time with 0 and 1 as the last two
    // arguments.
    EXPECT_CALL(rooms,
                OnRoomMessage(StrEq("r1"), StrEq("13900000000"), StrEq("hi"), IsNull(), 0, 1));
    FeedRoomMessage("r1", "13900000000", "<body>hi</body>");

    // The echo of an own message is dropped; an own message from the history is not.
    FeedRoomMessage("r1", "13800000000", "<body>mine</body>");
    EXPECT_CALL(rooms, OnRoomMessage(StrEq("r1"), StrEq("13800000000"), StrEq("mine"),
                                     StrEq("2026-12-01 10:00:00"), 1, 0));
    // An own message carrying an h child with l and e set is passed on with its time and the
    // arguments 1 and 0. An h with only a time gives 0 and 1.
    FeedRoomMessage("r1", "13800000000",
                    "<body>mine</body><h t='2026-12-01 10:00:00' l='1' e='1'/>");

    EXPECT_CALL(rooms, OnRoomMessage(StrEq("r1"), StrEq("13900000000"), StrEq("old"),
                                     StrEq("2026-12-01 09:00:00"), 0, 1));
    FeedRoomMessage("r1", "13900000000", "<body>old</body><h t='2026-12-01 09:00:00'/>");

    // An st attribute on the h child is reported as the server time, before the message itself.
    EXPECT_CALL(rooms, OnServerTime(StrEq("2026-12-02 08:00:00")));
    EXPECT_CALL(rooms,
                OnRoomMessage(StrEq("r1"), StrEq("13900000000"), StrEq("x"), StrEq("t"), 0, 1));
    FeedRoomMessage("r1", "13900000000", "<body>x</body><h t='t' st='2026-12-02 08:00:00'/>");

    // Replayed with a delay stamp: nothing at all, even with private children.
    FeedRoomMessage("r1", "13900000000",
                    "<body>late</body><l/><delay xmlns='urn:xmpp:delay' "
                    "stamp='2026-12-01T10:00:00Z'/>");
    // No nick: the room itself speaks.
    session.Feed("<message type='groupchat' from='" + RoomJid("r1") +
                 "'><body>sys</body></message>");
}

TEST_F(CMUCRoomHandlerTest, PrivateChildrenWithoutBodyReachTheApplication) {
    JoinNewRoom("r1");
    // A lone <l/> is reported as member status 9.
    EXPECT_CALL(rooms, OnMemberStatus(StrEq("r1"), StrEq("13900000000"), 9));
    FeedRoomMessage("r1", "13900000000", "<l/>");
    EXPECT_CALL(
        rooms, OnRoomFileOffer(StrEq("r1"), StrEq("13900000000"), StrEq("abc"), 2, IsNull(), 0, 0));
    // An f child reports a file offer with hash abc and type 2, a null time, and 0 and 0.
    FeedRoomMessage("r1", "13900000000", "<f h='abc' t='2'/>");

    // An offer followed by its history mark is told; alone it only starts the download.
    EXPECT_CALL(rooms, OnRoomFileOffer(StrEq("r1"), StrEq("13900000000"), StrEq("h1"), 1,
                                       StrEq("2026-12-01 10:00:00"), 1, 1));
    // The upper-case "IMAGE" type gives 1 here. With the following h child the offer is reported
    // with its time and 1 and 1, while the same offer without h reaches no callback.
    FeedRoomMessage("r1", "13900000000",
                    "<r xmlns='x:r:f' hash='h1' mine-type='IMAGE' name='a.jpg' size='10'/>"
                    "<h t='2026-12-01 10:00:00' l='1'/>");
    FeedRoomMessage("r1", "13900000000",
                    "<r xmlns='x:r:f' hash='h2' mine-type='image' name='b.jpg' size='10'/>");

    // A message with neither text nor private child is nothing for the application.
    FeedRoomMessage("r1", "13900000000", "<x xmlns='jabber:x:conference'/>");
}

TEST_F(CMUCRoomHandlerTest, MessagesOfRoomsNotJoinedAreHandledWithoutRoomObject) {
    EXPECT_CALL(rooms,
                OnRoomMessage(StrEq("r9"), StrEq("13900000000"), StrEq("hello"), IsNull(), 0, 1));
    gloox::Message message(gloox::Message::Groupchat, gloox::JID(kOwnJid), "hello");
    message.setFrom(gloox::JID(RoomJid("r9", "13900000000")));
    // A null room object still yields a report. The room name and nick are taken from the
    // message's sender jid.
    client().handleMUCMessage(nullptr, message, false);
}

TEST_F(CMUCRoomHandlerTest, RoomListFromTheServerAddsEntriesThatCannotBeLeft) {
    ASSERT_EQ(client().QueryRoomList(), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("id='qrs'"));
    EXPECT_THAT(sent, HasSubstr("<q xmlns='x:r'/>"));

    // Entries with an empty n are skipped, and o='1' marks an owned room. From the server this
    // gives two names with the owners 1 and 0.
    const std::string answer = "<q xmlns='x:r'><r n='a1' o='1'/><r n=''/><r n='b2'/></q></iq>";
    // Another user's answer under the same id is not the server's.
    session.Feed("<iq type='result' id='qrs' from='13900000000@mireval.test/mv'>" + answer);
    EXPECT_CALL(rooms, OnRoomList(_, _, 2))
        .WillOnce([](const char* const* names, const unsigned char* owners, int) {
            EXPECT_STREQ(names[0], "a1");
            EXPECT_STREQ(names[1], "b2");
            EXPECT_EQ(owners[0], 1);
            EXPECT_EQ(owners[1], 0);
        });
    ASSERT_EQ(client().QueryRoomList(), 0);
    session.Feed("<iq type='result' id='qrs' from='mireval.test'>" + answer);
    EXPECT_EQ(client().Rooms().at("a1").owner, 1);
    session.TakeSent();

    // A listed room that was never joined cannot be left (3). Invitations and subjects for it
    // return 2, and nothing is sent.
    EXPECT_EQ(client().LeaveRoom("a1"), 3);
    EXPECT_EQ(client().InviteToRoom("a1", "13900000000@mireval.test"), 2);
    EXPECT_EQ(client().SetRoomSubject("a1", "s"), 2);
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(CMUCRoomHandlerTest, MemberAnswersAndTheSharedRequestCounter) {
    ASSERT_EQ(client().QueryRoomMembers("r1"), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='qrm0'"));
    // The first answer lists no members, and the strict mock shows that it reports nothing.
    session.Feed("<iq type='result' id='qrm0' from='mireval.test'><q xmlns='x:r:m' n='r1'/></iq>");

    ASSERT_EQ(client().QueryRoomMembers("r1"), 0);
    // Members with an empty n are skipped, so three entries give two names in the order received.
    EXPECT_CALL(rooms, OnRoomMembers(StrEq("r1"), _, 2))
        .WillOnce([](const char*, const char* const* members, int) {
            EXPECT_STREQ(members[0], "139");
            EXPECT_STREQ(members[1], "137");
        });
    session.Feed(
        "<iq type='result' id='qrm1' from='mireval.test'><q xmlns='x:r:m' n='r1'>"
        "<m n='139'/><m n=''/><m n='137'/></q></iq>");

    // The ids run from qrm0 to qrm999, 1000 requests in all. The request after qrm999 starts the
    // shared counter again at 0.
    for (int i = 2; i < 999; ++i) {
        client().QueryRoomMembers("r1");
    }
    session.TakeSent();
    client().QueryRoomMembers("r1");
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='qrm999'"));
    // The information request shares the counter: it goes back to 0.
    EXPECT_CALL(rooms, OnMemberStatus(_, _, _));
    JoinNewRoom("r2");
    FeedPresence("r2", "13800000000", "", "s");
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='qri0'"));
}

TEST_F(CMUCRoomHandlerTest, WireFormsOfTextHistoryInvitationAndLeaving) {
    JoinNewRoom("r1");
    // The text is escaped in the body. The message goes to the bare room jid from the own full
    // jid.
    ASSERT_EQ(client().SendRoomText("r1", "a<b"), 0);
    std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("type='groupchat'"));
    EXPECT_THAT(sent, HasSubstr("to='r1@conference.mireval.test'"));
    EXPECT_THAT(sent, HasSubstr("from='13800000000@mireval.test/mv'"));
    EXPECT_THAT(sent, HasSubstr("<body>a&lt;b</body>"));

    // The history request carries the time as t, the index as i and the count as c. It has neither
    // an id nor a to attribute.
    ASSERT_EQ(client().QueryRoomHistory("r1", "2026-12-01 10:00:00", 20, 10), 0);
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<h xmlns='r:h' n='r1' t='2026-12-01 10:00:00' i='20' c='10'/>"));
    EXPECT_THAT(sent, Not(HasSubstr("to=")));
    EXPECT_THAT(sent, Not(HasSubstr("id=")));

    // The invitee becomes a member by accepting: nobody registers it.
    ASSERT_EQ(client().InviteToRoom("r1", "13900000000@mireval.test/mv"), 0);
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<invite to='13900000000@mireval.test'><reason>join</reason>"));
    EXPECT_THAT(sent, Not(HasSubstr("x:s:m")));

    ASSERT_EQ(client().SetRoomSubject("r1", "Tea"), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("<subject>Tea</subject>"));

    // Leaving sends the <l/> notice, then the unavailable presence, then the x:d:m removal, in
    // that order, and drops the room from the map.
    ASSERT_EQ(client().LeaveRoom("r1"), 0);
    sent = session.TakeSent();
    const size_t notice = sent.find("<l/>");
    const size_t presence = sent.find("type='unavailable'");
    const size_t removal = sent.find("<r xmlns='x:d:m' n='r1' m='13800000000'/>");
    ASSERT_NE(notice, std::string::npos) << sent;
    ASSERT_NE(presence, std::string::npos) << sent;
    ASSERT_NE(removal, std::string::npos) << sent;
    EXPECT_LT(notice, presence);
    EXPECT_LT(presence, removal);
    EXPECT_EQ(client().Rooms().count("r1"), 0U);
}

// An invitation is the user's to answer: it is reported, nothing is joined until the user
// joins the room, and a decline goes to the room for the inviter.
TEST_F(CMUCRoomHandlerTest, InvitationsFromTheRoomServiceAreReportedAndJoinNothing) {
    const std::string invite = "<x xmlns='" + std::string(kMucUser) +
                               "'><invite from='13900000000@mireval.test/mv'><reason>join"
                               "</reason></invite></x>";
    // Both invitations from the room jid, with and without a to attribute, are reported with the
    // inviter's bare jid. Neither one sends anything or adds the room.
    EXPECT_CALL(rooms, OnRoomInvitation(StrEq("r5"), StrEq("13900000000@mireval.test"))).Times(2);
    session.Feed("<message from='" + RoomJid("r5") + "' to='" + kOwnJid + "'>" + invite +
                 "</message>");
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_EQ(client().Rooms().count("r5"), 0U);
    session.Feed("<message from='" + RoomJid("r5") + "'>" + invite + "</message>");
    // Only this server's room service relays invitations.
    session.Feed("<message from='13700000000@mireval.test/mv'>" + invite + "</message>");
    session.Feed("<message from='r6@conference.elsewhere.test'>" + invite + "</message>");
    EXPECT_EQ(session.TakeSent(), "");

    // The decline is addressed to the room and names the inviter. A null inviter or an empty room
    // returns 3.
    ASSERT_EQ(client().DeclineRoomInvitation("r5", "13900000000@mireval.test"), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("to='r5@conference.mireval.test'"));
    EXPECT_THAT(sent, HasSubstr("<decline to='13900000000@mireval.test'/>"));
    EXPECT_EQ(client().DeclineRoomInvitation("r5", nullptr), 3);
    EXPECT_EQ(client().DeclineRoomInvitation("", "13900000000@mireval.test"), 3);
    EXPECT_EQ(session.TakeSent(), "");

    // Once the room is joined, another invitation into it is not reported.
    JoinNewRoom("r5");
    session.Feed("<message from='" + RoomJid("r5") + "' to='" + kOwnJid + "'>" + invite +
                 "</message>");
}

TEST_F(CMUCRoomHandlerTest, AnInvitationFromABlackListedUserIsDropped) {
    // The privacy manager is attached before the black list is requested. The received deny item
    // for 13900000000 then makes that user's invitation disappear, while 13900000001 is still
    // reported.
    client().AttachPrivacyManager(*client().Session());
    ASSERT_EQ(client().RequestBlackList(), 0);
    const std::string request = IdOfSentIq(session.TakeSent(), "jabber:iq:privacy");
    ASSERT_FALSE(request.empty());
    session.Feed("<iq type='result' id='" + request +
                 "'><query xmlns='jabber:iq:privacy'><list name='blist'><item type='jid' "
                 "value='13900000000@mireval.test' action='deny' order='1'/></list></query></iq>");
    const auto invitation = [](const std::string& from) {
        return "<x xmlns='" + std::string(kMucUser) + "'><invite from='" + from +
               "'><reason>join</reason></invite></x>";
    };
    session.Feed("<message from='" + RoomJid("r5") + "' to='" + kOwnJid + "'>" +
                 invitation("13900000000@mireval.test/mv") + "</message>");

    EXPECT_CALL(rooms, OnRoomInvitation(StrEq("r6"), StrEq("13900000001@mireval.test")));
    session.Feed("<message from='" + RoomJid("r6") + "' to='" + kOwnJid + "'>" +
                 invitation("13900000001@mireval.test/mv") + "</message>");
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(CMUCRoomHandlerTest, ReleasingTheSessionDropsRoomsWithoutAWord) {
    JoinNewRoom("r1");
    // Releasing the session empties the room map without sending unavailable presence or removals.
    client().ReleaseSession();
    EXPECT_TRUE(client().Rooms().empty());
    EXPECT_EQ(session.TakeSent(), "");
}

}  // namespace
