// Profiles and the people search in the core, through a fake session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/HashString.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SocialEventRecorder.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Gives the id of the last iq in the sent text, or an empty string when none was sent.
std::string LastIqId(const std::string& sent) {
    const std::vector<std::string> ids = SentIqIds(sent);
    return ids.empty() ? std::string() : ids.back();
}

class UserinfoHandlerTest : public testing::Test {
  protected:
    void SetUp() override {
        CXmppClient& client = session.client();
        client.SetClock(&clock);
        client.SetRosterHandler(&events);
        client.SetUserinfoHandler(&events);
        // The folder ends in a slash because avatar paths are built by appending file names to it.
        folder = std::string(std::getenv("MIREVAL_HOME")) + "/";
        client.SetUserInfoFolder(folder.c_str());
        session.ConnectConfigured();
    }

    // Fetches the vCard of jid and answers it with the given children.
    void ReceiveVCard(const std::string& jid, const std::string& children) {
        ASSERT_EQ(session.client().QueryUserInfo(jid.c_str()), 0);
        // The result carries the query's own id, so the client can match it to its request.
        const std::string id = LastIqId(session.TakeSent());
        session.Feed("<iq type='result' id='" + id + "' from='" + jid +
                     "'><vCard xmlns='vcard-temp'>" + children + "</vCard></iq>");
    }

    int Search(int index, int size, int scope, int mode, int sex, const char* province,
               const char* city, int place, int minAge, int maxAge, int avatarOnly,
               const char* text, int r) {
        return session.client().SearchOnlineUsers(index, size, scope, mode, sex, province, city,
                                                  place, minAge, maxAge, avatarOnly, text, r);
    }

    FakeSession session;
    ManualClock clock;
    SocialEventRecorder events;
    std::string folder;
};

TEST_F(UserinfoHandlerTest, FetchedVCardFillsTheRecordAndWritesTheAvatar) {
    ReceiveVCard("13900000000@mireval.test",
                 "<NICKNAME>Lily</NICKNAME><SEX>2</SEX><AGE>1995-05-04</AGE><SIGN>hi</SIGN>"
                 "<SCRC>x</SCRC><AVT>h1</AVT><PTS><P><H>h1</H><S>10</S></P><P><H>h2</H></P>"
                 "<Q/></PTS><EMAIL><USERID>l@x.org</USERID></EMAIL>"
                 "<ADR><LOCALITY>Hangzhou</LOCALITY><REGION>Zhejiang</REGION></ADR>"
                 "<PHOTO><TYPE>image/jpeg</TYPE><BINVAL>/9j/\nAAE=</BINVAL></PHOTO>");
    ASSERT_EQ(events.profiles.size(), 1U);
    const ReceivedUserInfo& read = events.profiles[0];
    // Slots run in this order: JID, nickname, e-mail, avatar path, avatar hash, region, locality,
    // sex, age, sign, SCRC, and a last one that this vCard leaves unset.
    const std::vector<std::optional<std::string>> expected = {"13900000000@mireval.test",
                                                              "Lily",
                                                              "l@x.org",
                                                              folder + "avatar-13900000000.jpg",
                                                              "h1",
                                                              "Zhejiang",
                                                              "Hangzhou",
                                                              "2",
                                                              "1995-05-04",
                                                              "hi",
                                                              "x",
                                                              std::nullopt};
    EXPECT_EQ(read.words, expected);
    // Each P inside PTS gives a hash and size pair, and a missing S gives an empty size; the Q
    // element is not a P and adds nothing.
    EXPECT_EQ(read.photos,
              (std::vector<std::pair<std::string, std::string>>{{"h1", "10"}, {"h2", ""}}));
    // The line break inside BINVAL is skipped, since the file holds only the five bytes checked
    // here.
    std::ifstream avatar(*read[ReceivedUserInfo::AvatarPath], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(avatar), {}),
              std::string("\xff\xd8\xff\0\x01", 5));
}

// 13800001228 and 13800001234 once shared one avatar file, named by a 32-bit hash of the number.
TEST_F(UserinfoHandlerTest, EveryUserKeepsAnAvatarFileOfItsOwn) {
    // A file under the old hash-based name is planted first, so the test can check that it is left
    // alone.
    const std::string earlier = folder + std::to_string(HashString("13800001228")) + ".jpg";
    std::ofstream(earlier, std::ios::binary) << "earlier";
    // (local part, the file its avatar goes to)
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"13800001228", folder + "avatar-13800001228.jpg"},
        {"13800001234", folder + "avatar-13800001234.jpg"},
        {"a.b", folder + "avatar-sha1-69f6642c9d71b463485b4faf4e989dc3fe77a8c6.jpg"},
        {"sha1-x", folder + "avatar-sha1-e4aa872b9545b7776289ee7f145ff53c3f43867f.jpg"},
    };
    // Numbers go into the file name as they stand, while 'a.b' and 'sha1-x' get 'sha1-' followed
    // by a hex digest instead.
    for (size_t n = 0; n < cases.size(); ++n) {
        // Each picture holds its own number: AAE= AAI= AAM= AAQ=.
        const std::string base64 = std::string("AA") + "EIMQ"[n] + "=";
        ReceiveVCard(cases[n].first + "@mireval.test",
                     "<PHOTO><TYPE>image/jpeg</TYPE><BINVAL>" + base64 + "</BINVAL></PHOTO>");
        ASSERT_EQ(events.profiles.size(), n + 1);
        EXPECT_EQ(events.profiles[n][ReceivedUserInfo::AvatarPath], cases[n].second);
    }
    for (size_t n = 0; n < cases.size(); ++n) {
        std::ifstream avatar(cases[n].second, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(avatar), {}),
                  std::string(1, '\0') + static_cast<char>(n + 1))
            << cases[n].first;
    }
    std::ifstream kept(earlier, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier")
        << "a picture under its earlier name stays where the profile found it";
}

TEST_F(UserinfoHandlerTest, AvatarHashNeedsAnAlbumAndNoPictureMeansNoFile) {
    ReceiveVCard("13900000000@mireval.test", "<AVT>h1</AVT>");
    ASSERT_EQ(events.profiles.size(), 1U);
    // AVT alone, without a PTS album, gives no avatar hash, and no PHOTO means no path; absent
    // fields are unset rather than empty strings.
    EXPECT_EQ(events.profiles[0][ReceivedUserInfo::AvatarHash], std::nullopt);
    EXPECT_EQ(events.profiles[0][ReceivedUserInfo::AvatarPath], std::nullopt);
    EXPECT_EQ(events.profiles[0][ReceivedUserInfo::Email], std::nullopt);
    EXPECT_EQ(events.profiles[0][ReceivedUserInfo::City], std::nullopt);
}

TEST_F(UserinfoHandlerTest, StoringChangesOnlyTheGivenFieldsOfTheOwnVCard) {
    ReceiveVCard("13800000000@mireval.test",
                 "<NICKNAME>Old</NICKNAME><SEX>1</SEX><SIGN>keep</SIGN>"
                 "<PHOTO><TYPE>image/jpeg</TYPE><BINVAL>AAE=</BINVAL></PHOTO>");
    // The held own vCard's nickname goes into plain friend requests.
    ASSERT_EQ(session.client().AddFriend("13900000000@mireval.test", nullptr, 0), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("<status>Old</status>"));

    UserInfoRecord record;
    record.nickname = "New";
    // Only the nickname is set, and the fields the record leaves out are filled from the own vCard
    // held since the fetch.
    ASSERT_EQ(session.client().SetOwnUserInfo(&record), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<NICKNAME>New</NICKNAME><SEX>1</SEX><SIGN>keep</SIGN>"));
    EXPECT_THAT(sent, Not(HasSubstr("PHOTO")));
    EXPECT_THAT(sent, Not(HasSubstr(" to=")));

    // The presence that announces the change goes out only after the server's result arrives.
    session.Feed("<iq type='result' id='" + LastIqId(sent) + "'/>");
    EXPECT_THAT(session.TakeSent(),
                HasSubstr("<presence to='mireval.test'><x xmlns='vcard-temp:x:update'/>"));
    EXPECT_EQ(events.events.back(), "userinfo-result 1 13800000000@mireval.test 1024");
}

TEST_F(UserinfoHandlerTest, StoreErrorIsReportedWithoutAnnouncement) {
    // A null record is refused with 3.
    EXPECT_EQ(session.client().SetOwnUserInfo(nullptr), 3);
    UserInfoRecord record;
    record.city = "Hangzhou";
    ASSERT_EQ(session.client().SetOwnUserInfo(&record), 0);
    const std::string sent = session.TakeSent();
    // A record that holds only a city gives an ADR with just a LOCALITY.
    EXPECT_THAT(sent, HasSubstr("<ADR><LOCALITY>Hangzhou</LOCALITY></ADR>"));
    session.Feed("<iq type='error' id='" + LastIqId(sent) +
                 "'><error type='cancel'><not-allowed "
                 "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    // An error result sends no presence, unlike the success path, but it still reports an event,
    // which ends in 1009 where success gave 1024.
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_EQ(events.events.back(), "userinfo-result 1 13800000000@mireval.test 1009");
}

TEST_F(UserinfoHandlerTest, QueriesAndTheirArguments) {
    CXmppClient& client = session.client();
    // A bare local part without a domain is refused with 3, and a null JID queries the own
    // account.
    EXPECT_EQ(client.QueryUserInfo("13900000000"), 3);
    ASSERT_EQ(client.QueryUserInfo(nullptr), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("to='13800000000@mireval.test'"));
    // Only 0 is accepted; 1 is refused with 3.
    EXPECT_EQ(client.SendUserInfoQuery(1), 3);
    ASSERT_EQ(client.SendUserInfoQuery(0), 0);
    EXPECT_EQ(session.TakeSent(),
              "<iq type='get' to='mireval.test'><q xmlns='x:u:i' t='ii'/></iq>");
}

TEST_F(UserinfoHandlerTest, SearchAttributesFollowTheArguments) {
    struct Case {
        int index, size, scope, mode, sex;
        const char* province;
        const char* city;
        int place, minAge, maxAge, avatar;
        const char* text;
        int r;
        const char* attributes;
    } cases[] = {
        {0, 16, 1, 0x10000, 0, nullptr, nullptr, 0, 0, 0, 0, "Lily", 0,
         "index='0' size='16' all='1' n='0' s='1' f='Lily'"},
        {30, 30, 0x100, 1, 2, "Zhejiang", "Hangzhou", 1, 18, 25, 1, "", 2,
         "index='30' size='30' x='1' c='1' ct='Hangzhou' pv='Zhejiang' y='2' v='1' r='2' "
         "a='18' e='25'"},
        {0, 1, 257, 0, 1, "Zhejiang", nullptr, 257, 18, 0, 0, nullptr, 0,
         "index='0' size='1' all='1' b='1' y='1'"},
        {0, 8, 0, 0, 3, nullptr, "", 0, 0, 25, 256, nullptr, 1, "index='0' size='8' n='0' r='1'"},
    };
    // Ids count up from qop0 with each sent search, and refused calls take no id.
    int number = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(Search(c.index, c.size, c.scope, c.mode, c.sex, c.province, c.city, c.place,
                         c.minAge, c.maxAge, c.avatar, c.text, c.r),
                  0);
        EXPECT_EQ(session.TakeSent(),
                  "<iq type='get' to='mireval.test' id='qop" + std::to_string(number++) +
                      "'><query xmlns='xmpp:online:people' " + c.attributes + "/></iq>");
    }
    // A negative index and a zero size are both refused with 3 before anything is sent.
    EXPECT_EQ(Search(-1, 1, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 3);
    EXPECT_EQ(Search(0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 3);
    EXPECT_EQ(session.TakeSent(), "");
    // These six calls take qop4 to qop9, so the next one comes back to qop0: the ids cycle through
    // ten values.
    for (int query = 4; query < 10; ++query) {
        Search(0, 1, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0);
    }
    session.TakeSent();
    Search(0, 1, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='qop0'"));
}

TEST_F(UserinfoHandlerTest, SearchAnswersFromTheServiceOnly) {
    auto answer = [&](const std::string& id, const std::string& from, const std::string& children) {
        session.Feed("<iq type='result' id='" + id + "'" + from +
                     "><query xmlns='xmpp:online:people' count='40'>" + children + "</query></iq>");
    };
    ASSERT_EQ(Search(0, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 0);
    // An answer whose from is a user's full JID is ignored, even though its id matches.
    answer("qop0", " from='13700000000@mireval.test/mv'", "<people name='1'/>");
    EXPECT_TRUE(events.events.empty());
    ASSERT_EQ(Search(0, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 0);
    // From the service, the entry without a name is dropped, which leaves two people; the event
    // gives the count attribute 40 and the names joined by commas.
    answer("qop1", " from='mireval.test'",
           "<people name='139' nk='Lily' em='e' x='2' a='31' s='hi' p='3'/><people nk='x'/>"
           "<people name='138'/>");
    EXPECT_EQ(events.events, std::vector<std::string>{"online 2 40 139,138"});
    // Attributes fill the same slots as a vCard: name as the JID, then nk and em, x, a and s as
    // sex, age and sign, and p in the last slot; the rest stay unset.
    const std::vector<std::optional<std::string>> first = {
        "139",        "Lily", "e",  std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, "2",    "31", "hi",         std::nullopt, "3"};
    EXPECT_EQ(events.people[0].words, first);
    // A missing nk gives an empty nickname, not an unset one.
    EXPECT_EQ(events.people[1][ReceivedUserInfo::Nickname], "");

    ASSERT_EQ(Search(0, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 0);
    session.Feed(
        "<iq type='result' id='qop2'><query xmlns='xmpp:online:people' count='40'/>"
        "</iq>");
    // With no people, the event gives 0 for the count even though the answer says 40, and '-' for
    // the names.
    EXPECT_EQ(events.events.back(), "online 0 0 -");
}

TEST_F(UserinfoHandlerTest, UnansweredSearchTimesOutOnce) {
    ASSERT_EQ(Search(0, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 0);
    // Twenty seconds is not yet past the time-out, but one more second is.
    clock.Advance(20);
    session.client().OnTimer();
    EXPECT_TRUE(events.events.empty());
    clock.Advance(1);
    session.client().OnTimer();
    // The second timer pass finds the search already timed out and adds nothing.
    session.client().OnTimer();
    EXPECT_EQ(events.events, std::vector<std::string>{"online 0 -1 -"});

    // A time-out that is not a number switches the time-outs off.
    ASSERT_EQ(session.client().SetTimeout(1, "soon"), 0);
    ASSERT_EQ(Search(0, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), 0);
    clock.Advance(1000);
    session.client().OnTimer();
    EXPECT_EQ(events.events.size(), 1U);
}

}  // namespace
