// Friends, presence, the black list and profiles end to end through the local service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/LocalService.h"
#include "tests/support/RawStream.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;
using mireval::test::RawStream;

namespace {

// Phone numbers serve as account names; service.jid turns each into the address the clients log in
// with and send to.
constexpr const char* kAlice = "13800000011";
constexpr const char* kBob = "13800000012";
constexpr const char* kCarol = "13800000013";
constexpr const char* kPassword = "secret-1";

// Each test gets its own LocalService and two logged-in peers; Carol's account exists in every
// test, but only tests that need her create and log in a third TestPeer.
class FriendsServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // All three accounts are added before either login, so a test can later log Carol in
        // without touching the service; each failure message carries both peers' events and the
        // service log.
        ASSERT_TRUE(service.running()) << service.log();
        for (const char* phone : {kAlice, kBob, kCarol}) {
            ASSERT_TRUE(service.addAccount(phone, kPassword));
        }
        ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << Describe();
        ASSERT_TRUE(bob.LogIn(service.jid(kBob), kPassword)) << Describe();
    }

    // Pumps only Alice and Bob, whichever peer is watched, so an event for a third peer must be
    // awaited with PumpUntil directly; a false result once the time runs out is how tests assert
    // that something did not arrive.
    bool Wait(TestPeer& peer, const std::string& event, double seconds = 10) {
        return PumpUntil(
            {&alice, &bob}, [&] { return peer.social.Has(event); }, seconds);
    }

    // Alice asks with her nickname, Bob accepts; both are told.
    void BecomeFriends() {
        // The nickname is stored first because Bob's request event is expected to carry it, as
        // "request <Alice's address> Alice -"; waiting for the userinfo result makes sure the
        // store is done before the request goes out.
        UserInfoRecord profile;
        profile.nickname = "Alice";
        ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);
        ASSERT_TRUE(Wait(alice, "userinfo-result 1 " + service.jid(kAlice) + " 1024"))
            << Describe();
        ASSERT_EQ(alice.client.AddFriend(service.jid(kBob).c_str(), nullptr, 0), 0);
        ASSERT_TRUE(Wait(bob, "request " + service.jid(kAlice) + " Alice -")) << Describe();
        // Bob accepts by calling AddFriend back toward Alice with a different last argument; both
        // sides must then report "added" before the helper returns.
        ASSERT_EQ(bob.client.AddFriend(service.jid(kAlice).c_str(), nullptr, 2), 0);
        ASSERT_TRUE(Wait(bob, "added " + service.jid(kAlice) + " ")) << Describe();
        ASSERT_TRUE(Wait(alice, "added " + service.jid(kBob) + " ")) << Describe();
    }

    // Alice black-lists Bob, and Carol, a third user, logs in.
    void BlackListBobBeside(TestPeer& carol) {
        // Waiting for the blacklist report before Carol logs in means the entry is in place on the
        // service before any text is sent.
        ASSERT_EQ(alice.client.AddToBlackList(service.jid(kBob).c_str()), 0);
        ASSERT_TRUE(Wait(alice, "blacklist " + service.jid(kBob))) << Describe();
        ASSERT_TRUE(carol.LogIn(service.jid(kCarol), kPassword)) << Describe();
    }

    // Whether Alice receives a chat text with this text from Bob.
    bool WaitForMessage(const std::string& text, double seconds = 10) {
        return PumpUntil(
            {&alice, &bob}, [&] { return alice.messages.HasMessage(service.jid(kBob), text); },
            seconds);
    }

    std::string Presence(const char* phone, int type) const {
        // Builds the exact event text, with two trailing spaces: Presence(kBob, 3) gives "presence
        // <Bob's address> 3 0  ", so a presence of another type never matches.
        return "presence " + service.jid(phone) + " " + std::to_string(type) + " 0  ";
    }

    std::string Describe() const {
        // Alice's events come first, then Bob's, with social events in brackets and connection
        // events in angle brackets, then the whole service log.
        std::string text;
        for (const auto* peer : {&alice, &bob}) {
            text += peer == &alice ? "alice:" : "\nbob:";
            for (const auto& event : peer->social.events) {
                text += " [" + event + "]";
            }
            for (const auto& event : peer->connection.events) {
                text += " <" + event + ">";
            }
        }
        return text + "\nservice log:\n" + service.log();
    }

    LocalService service;
    TestPeer alice;
    TestPeer bob;
};

TEST_F(FriendsServiceTest, RequestAcceptanceAndRemovalReachBothSides) {
    BecomeFriends();
    // Both rosters hold the friendship: a new login reports it.
    ASSERT_EQ(alice.client.Logout(), 0);
    ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << Describe();
    ASSERT_TRUE(Wait(alice, "roster " + service.jid(kBob))) << Describe();
    ASSERT_TRUE(Wait(alice, Presence(kBob, 0))) << Describe();

    ASSERT_EQ(alice.client.RemoveFriend(service.jid(kBob).c_str()), 0);
    EXPECT_TRUE(Wait(alice, "removed " + service.jid(kBob))) << Describe();
    EXPECT_TRUE(Wait(bob, "removed " + service.jid(kAlice))) << Describe();
    EXPECT_FALSE(alice.social.HasPrefix("remove-failed")) << Describe();
}

TEST_F(FriendsServiceTest, SecondLoginBeforeTheFirstClosedGetsPresenceAndWaitingRequests) {
    BecomeFriends();
    ASSERT_EQ(alice.client.Logout(), 0);
    // Alice's first device: a stream that announces itself and answers no request.
    RawStream first(service.address());
    ASSERT_TRUE(first.LogInWithCode(service.address(), kAlice, service.issueCode(kAlice)))
        << first.received() << Describe();
    ASSERT_TRUE(first.Send("<presence/>"));
    TestPeer carol;
    ASSERT_TRUE(carol.LogIn(service.jid(kCarol), kPassword)) << Describe();
    ASSERT_EQ(carol.client.AddFriend(service.jid(kAlice).c_str(), nullptr, 0), 0);
    ASSERT_TRUE(first.ReadUntil("type='subscribe'")) << first.received();

    // Alice logs in on a second device while the first one's connection is still open.
    TestPeer second;
    ASSERT_TRUE(second.LogIn(service.jid(kAlice), kPassword)) << Describe();
    EXPECT_TRUE(first.ReadUntil("conflict")) << first.received();
    // Alice's own peer is logged out, so only Bob, Carol and the second device are pumped; the
    // second device must get both Bob's presence and Carol's pending request.
    EXPECT_TRUE(PumpUntil({&bob, &carol, &second}, [&] {
        return second.social.Has(Presence(kBob, 0));
    })) << Describe();
    EXPECT_TRUE(PumpUntil({&bob, &carol, &second}, [&] {
        return second.social.HasPrefix("request " + service.jid(kCarol));
    })) << Describe();
}

TEST_F(FriendsServiceTest, BlackListedUserNoLongerReachesTheAccount) {
    BecomeFriends();
    const std::string bobJid = service.jid(kBob);
    EXPECT_EQ(alice.client.RequestBlackList(), 0);  // no list yet: nothing is reported
    // A presence change and a text before listing show that both paths work, so their absence
    // later is due to the list.
    ASSERT_EQ(bob.client.SetPresence(3), 0);
    ASSERT_TRUE(Wait(alice, Presence(kBob, 3))) << Describe();
    ASSERT_EQ(bob.client.SendChatText(service.jid(kAlice).c_str(), "before"), 0);
    ASSERT_TRUE(WaitForMessage("before")) << Describe();

    ASSERT_EQ(alice.client.AddToBlackList(bobJid.c_str()), 0);
    ASSERT_TRUE(Wait(alice, "blacklist " + bobJid)) << Describe();
    // A second add of an entry already listed returns 8 instead of 0.
    EXPECT_EQ(alice.client.AddToBlackList(bobJid.c_str()), 8);
    ASSERT_EQ(bob.client.SetPresence(2), 0);
    ASSERT_EQ(bob.client.SendChatText(service.jid(kAlice).c_str(), "while listed"), 0);
    // Both were sent before the presence wait, so the text has had about two seconds in all when
    // its half-second wait ends.
    EXPECT_FALSE(Wait(alice, Presence(kBob, 2), 1.5)) << Describe();
    EXPECT_FALSE(WaitForMessage("while listed", 0.5)) << Describe();

    ASSERT_EQ(alice.client.RemoveFromBlackList(bobJid.c_str()), 0);
    ASSERT_TRUE(Wait(alice, "blacklist -")) << Describe();
    ASSERT_EQ(bob.client.SetPresence(4), 0);
    EXPECT_TRUE(Wait(alice, Presence(kBob, 4))) << Describe();
    ASSERT_EQ(bob.client.SendChatText(service.jid(kAlice).c_str(), "after"), 0);
    EXPECT_TRUE(WaitForMessage("after")) << Describe();
    EXPECT_FALSE(alice.social.HasPrefix("blacklist-")) << Describe();
}

TEST_F(FriendsServiceTest, BlackListedSendersTextLeavesNoWayBackForAnotherSendersReceipt) {
    TestPeer carol;
    ASSERT_NO_FATAL_FAILURE(BlackListBobBeside(carol));

    // Bob's text and Carol's carry the same id; only Carol's reaches Alice and is acknowledged.
    ASSERT_EQ(bob.client.SendChatText(service.jid(kAlice).c_str(), "withheld"), 0);
    ASSERT_EQ(carol.client.SendChatText(service.jid(kAlice).c_str(), "from carol"), 0);
    // Bob's acknowledgement is checked only after Carol's has come, with all three peers pumped in
    // between.
    ASSERT_TRUE(PumpUntil({&alice, &bob, &carol}, [&] {
        return carol.messages.Has("acked " + service.jid(kAlice) + " from carol");
    })) << Describe();
    EXPECT_FALSE(bob.messages.Has("acked " + service.jid(kAlice) + " withheld")) << Describe();
}

TEST_F(FriendsServiceTest, BlackListedSendersTextIsNotKeptForTheNextLogin) {
    const std::string bobJid = service.jid(kBob);
    TestPeer carol;
    ASSERT_NO_FATAL_FAILURE(BlackListBobBeside(carol));

    // With Alice logged out, Carol's text must be kept for her next login while Bob's is dropped.
    ASSERT_EQ(alice.client.Logout(), 0);
    ASSERT_EQ(bob.client.SendChatText(service.jid(kAlice).c_str(), "while away"), 0);
    ASSERT_EQ(carol.client.SendChatText(service.jid(kAlice).c_str(), "kept"), 0);
    // Once Carol has Bob's next text, the service has handled the one before it.
    ASSERT_EQ(bob.client.SendChatText(service.jid(kCarol).c_str(), "handled"), 0);
    ASSERT_TRUE(PumpUntil({&bob, &carol}, [&] {
        return carol.messages.HasMessage(bobJid, "handled");
    })) << Describe();
    ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << Describe();
    // Carol's kept text arriving shows that stored texts have been delivered, so the absence of
    // Bob's is checked only after it.
    ASSERT_TRUE(PumpUntil({&alice, &bob, &carol}, [&] {
        return alice.messages.HasMessage(service.jid(kCarol), "kept");
    })) << Describe();
    EXPECT_FALSE(alice.messages.HasMessage(bobJid, "while away")) << Describe();
}

TEST_F(FriendsServiceTest, BlackListBelongsToTheAccount) {
    const std::string bobJid = service.jid(kBob);
    ASSERT_EQ(alice.client.AddToBlackList(bobJid.c_str()), 0);
    ASSERT_TRUE(Wait(alice, "blacklist " + bobJid)) << Describe();
    ASSERT_EQ(alice.client.Logout(), 0);

    // Carol logs in on the same client object: Alice's entries are neither kept nor sent.
    ASSERT_TRUE(alice.LogIn(service.jid(kCarol), kPassword)) << Describe();
    // A number with no account made in SetUp is still accepted as an entry.
    const std::string other = service.jid("13800000019");
    ASSERT_EQ(alice.client.AddToBlackList(other.c_str()), 0);
    ASSERT_TRUE(Wait(alice, "blacklist " + other)) << Describe();
    // Clearing the events ensures the next wait sees only the answer to RequestBlackList, not the
    // earlier report of the add.
    alice.social.events.clear();
    ASSERT_EQ(alice.client.RequestBlackList(), 0);
    ASSERT_TRUE(Wait(alice, "blacklist " + other)) << Describe();
    // Bob is on Alice's list, not Carol's, so removing him here returns 3.
    EXPECT_EQ(alice.client.RemoveFromBlackList(bobJid.c_str()), 3);

    // Alice's own list is still hers.
    ASSERT_EQ(alice.client.Logout(), 0);
    ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << Describe();
    ASSERT_EQ(alice.client.RequestBlackList(), 0);
    EXPECT_TRUE(Wait(alice, "blacklist " + bobJid)) << Describe();
}

TEST_F(FriendsServiceTest, ProfileWithEveryAddedFieldIsAnnouncedAndRead) {
    BecomeFriends();
    const std::string folder = std::string(std::getenv("MIREVAL_HOME")) + "/";
    ASSERT_EQ(bob.client.SetUserInfoFolder(folder.c_str()), 0);
    const std::string picture = folder + "avatar-source.jpg";
    // The literal holds a zero byte in the middle; subtracting one from sizeof drops only the
    // terminating zero, and the length-taking string constructor keeps the inner zero and
    // everything after it.
    static const char kPicture[] = "\xff\xd8\xff\xe0 avatar \0 bytes \xff\xd9";
    const std::string bytes(kPicture, sizeof kPicture - 1);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // addPhoto reads it.
    std::ofstream(picture, std::ios::binary) << bytes;
    ASSERT_TRUE(service.addPhoto(kAlice, "a1b2c3", picture));

    UserInfoRecord profile;
    // The nickname holds characters that must be escaped in XML, and is checked to come back
    // unchanged.
    profile.nickname = "Alice <A&B>";
    profile.email = "alice@example.org";
    profile.province = "Zhejiang";
    profile.city = "Hangzhou";
    profile.sex = "2";
    profile.birthday = "1995-05-04";
    profile.signature = "Hello, \xe4\xb8\x96\xe7\x95\x8c";
    profile.furtherText = "more";
    profile.avatarHash = "a1b2c3";
    // The first entry's second value, 22, equals bytes.size(): 4 + 8 + 1 + 7 + 2 bytes.
    profile.photos = {{"a1b2c3", "22"}, {"d4e5f6", "2048"}};
    ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);

    // The store is announced; Bob, a friend, fetches the new profile by himself.
    bob.social.profiles.clear();
    ASSERT_TRUE(Wait(bob, "userinfo " + service.jid(kAlice))) << Describe();
    const ReceivedUserInfo& read = bob.social.profiles.back();
    EXPECT_EQ(read[ReceivedUserInfo::Nickname], "Alice <A&B>");
    EXPECT_EQ(read[ReceivedUserInfo::Email], "alice@example.org");
    EXPECT_EQ(read[ReceivedUserInfo::Province], "Zhejiang");
    EXPECT_EQ(read[ReceivedUserInfo::City], "Hangzhou");
    EXPECT_EQ(read[ReceivedUserInfo::Sex], "2");
    EXPECT_EQ(read[ReceivedUserInfo::Birthday], "1995-05-04");
    EXPECT_EQ(read[ReceivedUserInfo::Signature], profile.signature);
    EXPECT_EQ(read[ReceivedUserInfo::FurtherText], "more");
    EXPECT_EQ(read[ReceivedUserInfo::AvatarHash], "a1b2c3");
    // No photo count is expected even though two photos were stored; the photos themselves arrive
    // in read.photos.
    EXPECT_EQ(read[ReceivedUserInfo::PhotoCount], std::nullopt);
    EXPECT_EQ(read.photos, profile.photos);
    ASSERT_TRUE(read[ReceivedUserInfo::AvatarPath].has_value());
    const std::string& avatar = *read[ReceivedUserInfo::AvatarPath];
    EXPECT_EQ(avatar.rfind(folder, 0), 0U) << avatar;
    std::ifstream written(avatar, std::ios::binary);
    // The saved avatar must hold exactly the bytes written, the inner zero included.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), bytes);
}

}  // namespace
