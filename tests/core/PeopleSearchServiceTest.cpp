// The people search end to end: profiles stored through the client, searched under each
// filter through the local service, page by page.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/LocalService.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

// Every account shares this password, both when the service registers it and when its peer logs
// in.
constexpr const char* kPassword = "secret-1";
// The searcher is the first profile, so it becomes peers.front() and runs every search; no
// expected list contains this number, so a search never lists the user who asks.
constexpr const char* kSearcher = "13800000020";

// One account's stored user info, plus whether its peer stays logged in once the info is stored.
struct Profile {
    const char* phone;
    const char* nickname;
    const char* sex;
    // Store turns this into a birthday of "YYYY-01-01", e.g. 1995 becomes "1995-01-01".
    int birthYear;
    const char* city;
    const char* province;
    // When true, Store also sets an avatar hash and two photos.
    bool avatar;
    // When false, the peer logs out after its profile is stored, so the profile exists but its
    // owner is offline.
    bool online;
};

// Birthdays on the first of January, so that ages are whole years on any day of the year.
const Profile kProfiles[] = {
    {kSearcher, "Me", "1", 1990, "Hangzhou", "Zhejiang", false, true},
    {"13800000021", "Mei", "2", 2000, "Hangzhou", "Zhejiang", true, true},
    {"13800000022", "Lei", "1", 1990, "Hangzhou", "Zhejiang", false, true},
    {"13800000023", "Mei Lin", "2", 1995, "Ningbo", "Zhejiang", true, true},
    {"13800000024", "Bo", "1", 1980, "Beijing", "Beijing", false, false},
    {"10000", "System", "1", 1990, "Hangzhou", "Zhejiang", true, false},
};

// tm_year counts years since 1900, so 1900 is added back; the age bounds and the expected ages are
// worked out from this year.
int ThisYear() {
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

class PeopleSearchServiceTest : public ::testing::Test {
  protected:
    // For each profile, in table order: register, log in, store the profile, then log out if it is
    // marked offline. Because profiles are stored before logout, Bo and System have full profiles,
    // and their absence from results is due to being offline, not to missing data.
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        for (const Profile& profile : kProfiles) {
            ASSERT_TRUE(service.addAccount(profile.phone, kPassword));
            auto peer = std::make_unique<TestPeer>();
            ASSERT_TRUE(peer->LogIn(service.jid(profile.phone), kPassword)) << service.log();
            Store(*peer, profile);
            if (!profile.online) {
                ASSERT_EQ(peer->client.Logout(), 0);
            }
            // The peer is kept alive in the fixture, which keeps the online users' sessions open
            // for the whole test.
            peers.push_back(std::move(peer));
        }
    }

    // record.birthday points into the local string, which stays alive until SetOwnUserInfo has
    // been called; the peer is then pumped until the service reports "userinfo-result 1".
    void Store(TestPeer& peer, const Profile& profile) {
        const std::string birthday = std::to_string(profile.birthYear) + "-01-01";
        UserInfoRecord record;
        record.nickname = profile.nickname;
        record.sex = profile.sex;
        record.birthday = birthday.c_str();
        record.city = profile.city;
        record.province = profile.province;
        record.signature = "hello";
        if (profile.avatar) {
            record.avatarHash = "h1";
            // These two photos are why a listed Mei Lin reports a PhotoCount of "2".
            record.photos = {{"h1", "100"}, {"h2", "200"}};
        }
        ASSERT_EQ(peer.client.SetOwnUserInfo(&record), 0);
        ASSERT_TRUE(PumpUntil({&peer}, [&] { return peer.social.HasPrefix("userinfo-result 1"); }))
            << service.log();
    }

    // Declared before peers, so the service is destroyed after every client.
    LocalService service;
    std::vector<std::unique_ptr<TestPeer>> peers;
};

TEST_F(PeopleSearchServiceTest, EachFilterGivesItsPageAndCount) {
    // With birthdays on the first of January, age is year minus birth year. So the "age range"
    // case from year-1995 to year-1990 keeps Lei (1990) and Mei Lin (1995) and drops Mei (2000).
    // "Second page" skips one of the three online others and returns two, with a total of 3. "Past
    // the end" gives 0, 0 and "-".
    const int year = ThisYear();
    struct Case {
        const char* what;
        int index, size, scope, mode, sex;
        const char* province;
        const char* city;
        int place, minAge, maxAge, avatar;
        const char* text;
        const char* expected;  // "online COUNT TOTAL NAMES"
    } cases[] = {
        {"nickname text", 0, 16, 1, 0x10000, 0, nullptr, nullptr, 0, 0, 0, 0, "mei",
         "online 2 2 13800000021,13800000023"},
        {"phone text", 0, 16, 1, 0x10000, 0, nullptr, nullptr, 0, 0, 0, 0, "0000022",
         "online 1 1 13800000022"},
        // A user who is not logged in is found by nobody, not even by the number with "all".
        {"logged out", 0, 16, 1, 0x10000, 0, nullptr, nullptr, 0, 0, 0, 0, "0000024",
         "online 0 0 -"},
        {"without all", 0, 30, 0, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr,
         "online 3 3 13800000021,13800000022,13800000023"},
        {"sex", 0, 30, 1, 1, 2, nullptr, nullptr, 0, 0, 0, 0, nullptr,
         "online 2 2 13800000021,13800000023"},
        {"age range", 0, 30, 1, 1, 0, nullptr, nullptr, 0, year - 1995, year - 1990, 0, nullptr,
         "online 2 2 13800000022,13800000023"},
        {"city", 0, 30, 1, 1, 0, "Zhejiang", "Hangzhou", 1, 0, 0, 0, nullptr,
         "online 2 2 13800000021,13800000022"},
        {"own province", 0, 30, 1, 1, 0, nullptr, nullptr, 0x100, 0, 0, 0, nullptr,
         "online 3 3 13800000021,13800000022,13800000023"},
        // Without "n" no place is asked for either: the searcher's own city limits nothing.
        {"no place without n", 0, 30, 0x101, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr,
         "online 3 3 13800000021,13800000022,13800000023"},
        {"avatar only", 0, 30, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 1, nullptr,
         "online 2 2 13800000021,13800000023"},
        {"second page", 1, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr,
         "online 2 3 13800000022,13800000023"},
        {"past the end", 3, 2, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, "online 0 0 -"},
    };
    TestPeer& searcher = *peers.front();
    for (const Case& c : cases) {
        // Clearing first makes the wait below match this case's "online " reply and not an earlier
        // one.
        searcher.social.events.clear();
        ASSERT_EQ(searcher.client.SearchOnlineUsers(c.index, c.size, c.scope, c.mode, c.sex,
                                                    c.province, c.city, c.place, c.minAge, c.maxAge,
                                                    c.avatar, c.text, 0),
                  0);
        ASSERT_TRUE(PumpUntil({&searcher}, [&] { return searcher.social.HasPrefix("online "); }))
            << c.what;
        // The newest event is this case's reply, in the form "online COUNT TOTAL NAMES".
        EXPECT_EQ(searcher.social.events.back(), c.expected) << c.what;
    }
    // A listed user carries the profile's texts.
    searcher.social.events.clear();
    // A text search limited to one result checks the fields of the person it returns.
    ASSERT_EQ(searcher.client.SearchOnlineUsers(0, 1, 1, 0x10000, 0, nullptr, nullptr, 0, 0, 0, 0,
                                                "Mei Lin", 0),
              0);
    ASSERT_TRUE(PumpUntil({&searcher}, [&] { return searcher.social.HasPrefix("online "); }));
    ASSERT_EQ(searcher.social.people.size(), 1U);
    const ReceivedUserInfo& found = searcher.social.people[0];
    EXPECT_EQ(found[ReceivedUserInfo::Nickname], "Mei Lin");
    EXPECT_EQ(found[ReceivedUserInfo::Sex], "2");
    // The birthday comes back as an age, e.g. a stored 1995-01-01 gives year-1995.
    EXPECT_EQ(found[ReceivedUserInfo::Birthday], std::to_string(year - 1995));
    EXPECT_EQ(found[ReceivedUserInfo::Signature], "hello");
    EXPECT_EQ(found[ReceivedUserInfo::PhotoCount], "2");
}

TEST_F(PeopleSearchServiceTest, SearchWithAWordForAnAgeIsRefusedAndTheSessionGoesOn) {
    TestPeer& searcher = *peers.front();
    // The raw request puts words in a and e, which the integer parameters of SearchOnlineUsers
    // could never produce.
    searcher.client.Session()->sendText(
        "<iq type='get' id='worded' to='" + service.address() +
        "'><query xmlns='xmpp:online:people' index='0' size='5' all='1' a='old' e='young'/></iq>");
    // This request is sent after the raw one on the same stream, so its "online " reply shows the
    // service kept answering after the worded request.
    ASSERT_EQ(searcher.client.SearchOnlineUsers(0, 1, 1, 0x10000, 0, nullptr, nullptr, 0, 0, 0, 0,
                                                "Mei Lin", 0),
              0);
    EXPECT_TRUE(PumpUntil({&searcher}, [&] { return searcher.social.HasPrefix("online "); }))
        << searcher.connection.Describe() << service.log();
    EXPECT_EQ(searcher.client.IsConnected(), 0);
}

}  // namespace
