// Friends, presence, the black list and profiles against Prosody, with a python3-slixmpp
// client as the other user.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestPeer.h"

using mireval::test::ChildProcess;
using mireval::test::ProsodyServer;
using mireval::test::readTextFile;
using mireval::test::TempFolder;

namespace {

constexpr const char* kAlice = "13800000041";
constexpr const char* kBob = "13800000042";
constexpr const char* kPassword = "prosody-friend-secret";

class FriendsProsodyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(prosody.running()) << prosody.log();
        ASSERT_TRUE(prosody.addAccount(kAlice, kPassword));
        ASSERT_TRUE(prosody.addAccount(kBob, kPassword));
        // Creates or empties the command file before Bob starts, so Tell only ever appends to a
        // file that exists.
        std::ofstream(commands).flush();
        const std::string script =
            std::string(MIREVAL_SOURCE_DIR) + "/tests/support/slixmpp_friend.py";
        // Bob's script gets his address, password, the server, its certificate and the command
        // file. What it prints goes to bobLog, which AwaitBob reads.
        ASSERT_TRUE(bob.start({"/usr/bin/python3", script, prosody.jid(kBob), kPassword,
                               prosody.address(), prosody.certificatePath(), commands},
                              bobLog));
        // Alice logs in only after Bob reports ready, so nothing she sends can reach him before
        // his script listens.
        ASSERT_TRUE(AwaitBob("ready")) << Describe();
        // Alice trusts the same certificate path that Bob's script is given.
        alice.client.SetTrustedCertificate(prosody.certificatePath());
        ASSERT_TRUE(alice.LogIn(prosody.jid(kAlice), kPassword)) << Describe();
    }

    void TearDown() override {
        // The quit command is written before stop, so the script is asked to end before the
        // process is stopped.
        Tell("quit");
        bob.stop();
    }

    void Tell(const std::string& command) {
        // The file is reopened in append mode for each command, so commands keep their order and
        // each line is flushed when the stream closes.
        std::ofstream(commands, std::ios::app) << command << "\n";
    }
    bool AwaitBob(const std::string& line, double seconds = 10) {
        // Alice's client is pumped while the log is polled, so her traffic keeps flowing during
        // the wait. The newline makes the match end a line: "answers approve\n" does not match the
        // line "answers approve-plain".
        return PumpUntil(
            {&alice}, [&] { return readTextFile(bobLog).find(line + "\n") != std::string::npos; },
            seconds);
    }
    bool Await(const std::string& event, double seconds = 10) {
        return PumpUntil(
            {&alice}, [&] { return alice.social.Has(event); }, seconds);
    }
    bool AwaitMessage(const std::string& text, double seconds = 10) {
        return PumpUntil(
            {&alice}, [&] { return alice.messages.HasMessage(prosody.jid(kBob), text); }, seconds);
    }

    // Alice asks with her nickname; Bob approves and asks back with the marker, which Alice's
    // core accepts by itself.
    void BecomeFriends() {
        UserInfoRecord profile;
        profile.nickname = "Alice";
        ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);
        // The profile must be stored before AddFriend, which is why Bob then logs the request with
        // the nickname Alice.
        ASSERT_TRUE(Await("userinfo-result 1 " + prosody.jid(kAlice) + " 1024")) << Describe();
        ASSERT_EQ(alice.client.AddFriend(prosody.jid(kBob).c_str(), nullptr, 0), 0);
        ASSERT_TRUE(AwaitBob("request " + prosody.jid(kAlice) + " Alice")) << Describe();
        ASSERT_TRUE(Await("added " + prosody.jid(kBob) + " ")) << Describe();
        ASSERT_TRUE(AwaitBob("subscription " + prosody.jid(kAlice) + " both")) << Describe();
    }

    // Bob's text after everything he sent before it: once Alice has it, she has seen the rest.
    void Settle() {
        // The counter makes each text new: the first call sends settled-1 and the second
        // settled-2, so an earlier text never ends a later wait.
        const std::string text = "settled-" + std::to_string(++settles);
        Tell("message " + prosody.jid(kAlice) + " " + text);
        ASSERT_TRUE(AwaitMessage(text)) << Describe();
    }
    long CountEvents(const std::string& prefix) const {
        // rfind with start 0 only matches at position 0, a starts-with test: "added x" counts for
        // the prefix "added ", but "add-failed x" does not.
        return std::count_if(alice.social.events.begin(), alice.social.events.end(),
                             [&](const std::string& event) { return event.rfind(prefix, 0) == 0; });
    }

    // Bob answers Alice's plain request as a standard client's user does (mode of the peer's
    // "answers" command); the approval is Alice's friendship, reported once and at once.
    void ExpectApprovalReported(const std::string& mode, const std::string& bobSubscription) {
        const std::string bobJid = prosody.jid(kBob);
        const std::string aliceJid = prosody.jid(kAlice);
        Tell("answers " + mode);
        // Bob must confirm the mode before Alice asks, or he could answer in the previous one.
        ASSERT_TRUE(AwaitBob("answers " + mode)) << Describe();
        ASSERT_EQ(alice.client.AddFriend(bobJid.c_str(), nullptr, 0), 0);
        // With no profile set in this test, Bob logs "-" where BecomeFriends shows the nickname.
        ASSERT_TRUE(AwaitBob("request " + aliceJid + " -")) << Describe();
        EXPECT_TRUE(Await("added " + bobJid + " ")) << Describe();
        EXPECT_TRUE(AwaitBob("subscription " + aliceJid + " " + bobSubscription)) << Describe();
        // Once Bob's later text has arrived, everything he sent before it has too, so the counts
        // below are final rather than early.
        Settle();
        EXPECT_EQ(CountEvents("added "), 1) << Describe();
        EXPECT_EQ(CountEvents("request "), 0) << Describe();
        EXPECT_EQ(CountEvents("add-failed "), 0) << Describe();
    }

    static std::string Tail(const std::string& text) {
        // Keeps at most the last 4000 characters: a 10000-character log is cut at 6000, and a
        // shorter one is kept whole.
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }
    // Builds the failure text: Alice's social events in brackets, her message events in braces,
    // then Bob's whole log and the server log's tail.
    std::string Describe() const {
        std::string text = "alice:";
        for (const auto& event : alice.social.events) {
            text += " [" + event + "]";
        }
        for (const auto& event : alice.messages.events) {
            text += " {" + event + "}";
        }
        return text + "\nbob:\n" + readTextFile(bobLog) + "\nprosody log (tail):\n" +
               Tail(prosody.log());
    }

    // Made first and removed last: bob writes into it until he stops.
    TempFolder folder{"mireval-friend"};
    ProsodyServer prosody;
    TestPeer alice;
    ChildProcess bob;
    // Members are built in declaration order, so folder already has its path when commands and
    // bobLog are set, and it is destroyed after bob.
    std::string commands = folder.path() + "/commands";
    std::string bobLog = folder.path() + "/bob.log";
    int settles = 0;
};

TEST_F(FriendsProsodyTest, RequestAcceptancePresenceAndRemovalByThePeer) {
    BecomeFriends();
    Tell("show away");
    // Bob's "show away" must reach Alice as a presence event, and Alice's own presence must reach
    // Bob as available.
    EXPECT_TRUE(Await("presence " + prosody.jid(kBob) + " 2 0  ")) << Describe();
    EXPECT_TRUE(AwaitBob("presence " + prosody.jid(kAlice) + " available")) << Describe();

    Tell("remove " + prosody.jid(kAlice));
    EXPECT_TRUE(Await("removed " + prosody.jid(kBob))) << Describe();
    EXPECT_TRUE(AwaitBob("subscription " + prosody.jid(kAlice) + " remove")) << Describe();
}

// A standard client's request carries no marker: it waits for the user, unrefused, and the
// user's acceptance makes the friendship on both sides.
TEST_F(FriendsProsodyTest, PlainRequestWaitsForTheUsersDecision) {
    const std::string bobJid = prosody.jid(kBob);
    const std::string aliceJid = prosody.jid(kAlice);
    Tell("subscribe " + aliceJid + " Bob[|]hello");
    // The event carries Bob's nickname and text as "Bob hello", taken from the one subscribe
    // command.
    ASSERT_TRUE(Await("request " + bobJid + " Bob hello")) << Describe();
    // Any answer to the request would reach Bob before this text.
    ASSERT_EQ(alice.client.SendChatText(bobJid.c_str(), "after-request"), 0);
    ASSERT_TRUE(AwaitBob("message " + aliceJid + " after-request")) << Describe();
    // No refusal line in Bob's log: the core left the request for the user instead of declining it
    // on its own.
    EXPECT_EQ(readTextFile(bobLog).find("refused "), std::string::npos) << Describe();

    // Alice's acceptance of the waiting request; the added event and Bob's "both" come only after
    // it.
    ASSERT_EQ(alice.client.AddFriend(bobJid.c_str(), nullptr, 2), 0);
    EXPECT_TRUE(Await("added " + bobJid + " ")) << Describe();
    EXPECT_TRUE(AwaitBob("subscription " + aliceJid + " both")) << Describe();
    Settle();
    // Both directions are made, yet friendship is reported only once.
    EXPECT_EQ(CountEvents("added "), 1) << Describe();
}

TEST_F(FriendsProsodyTest, AnApprovalOnlyIsReportedAtOnce) {
    // Bob approves without asking back, so his side ends at "from": Alice sees him, he does not
    // see her.
    ExpectApprovalReported("approve", "from");
}

TEST_F(FriendsProsodyTest, AnApprovalWithAPlainRequestBackIsReportedOnce) {
    // Bob approves and sends a plain request back, so his side ends at "both", and the approval is
    // still reported only once.
    ExpectApprovalReported("approve-plain", "both");
}

TEST_F(FriendsProsodyTest, OwnRemovalReachesBothSides) {
    BecomeFriends();
    ASSERT_EQ(alice.client.RemoveFriend(prosody.jid(kBob).c_str()), 0);
    EXPECT_TRUE(Await("removed " + prosody.jid(kBob))) << Describe();
    EXPECT_TRUE(AwaitBob("subscription " + prosody.jid(kAlice) + " none")) << Describe();
    // The removal went through without a failure event next to the removed event.
    EXPECT_FALSE(alice.social.HasPrefix("remove-failed")) << Describe();
}

TEST_F(FriendsProsodyTest, BlackListIsTheDefaultPrivacyList) {
    const std::string bobJid = prosody.jid(kBob);
    const std::string aliceJid = prosody.jid(kAlice);
    Tell("message " + aliceJid + " before");
    ASSERT_TRUE(AwaitMessage("before")) << Describe();

    ASSERT_EQ(alice.client.AddToBlackList(bobJid.c_str()), 0);
    ASSERT_TRUE(Await("blacklist " + bobJid)) << Describe();
    Tell("message " + aliceJid + " while-listed");
    // The 1.5 seconds passing without the text is the evidence that the server blocks Bob.
    EXPECT_FALSE(AwaitMessage("while-listed", 1.5)) << Describe();
    // Clearing the events makes the next wait depend on RequestBlackList's answer, not on the
    // event from adding.
    alice.social.events.clear();
    ASSERT_EQ(alice.client.RequestBlackList(), 0);
    ASSERT_TRUE(Await("blacklist " + bobJid)) << Describe();

    ASSERT_EQ(alice.client.RemoveFromBlackList(bobJid.c_str()), 0);
    // Removing the only entry reports the list as empty, "blacklist -", and Bob's next text gets
    // through again.
    ASSERT_TRUE(Await("blacklist -")) << Describe();
    Tell("message " + aliceJid + " after");
    EXPECT_TRUE(AwaitMessage("after")) << Describe();
    EXPECT_FALSE(alice.social.HasPrefix("blacklist-")) << Describe();
}

// While another session of the account applies the default list, the server refuses to give
// it up: the refusal is reported, the list read again, and the server keeps blocking.
TEST_F(FriendsProsodyTest, RefusedRemovalOfTheLastEntryIsReported) {
    const std::string bobJid = prosody.jid(kBob);
    const std::string aliceJid = prosody.jid(kAlice);
    ASSERT_EQ(alice.client.AddToBlackList(bobJid.c_str()), 0);
    ASSERT_TRUE(Await("blacklist " + bobJid)) << Describe();

    // A second session of Alice's own account, run by the same script, with its own command file
    // and log.
    ChildProcess otherSession;
    const std::string otherLog = folder.path() + "/alice-other.log";
    const std::string otherCommands = folder.path() + "/alice-other-commands";
    std::ofstream(otherCommands).flush();
    const std::string script = std::string(MIREVAL_SOURCE_DIR) + "/tests/support/slixmpp_friend.py";
    ASSERT_TRUE(otherSession.start({"/usr/bin/python3", script, aliceJid, kPassword,
                                    prosody.address(), prosody.certificatePath(), otherCommands},
                                   otherLog));
    ASSERT_TRUE(PumpUntil({&alice}, [&] {
        return readTextFile(otherLog).find("ready\n") != std::string::npos;
    })) << readTextFile(otherLog);

    // Cleared so that both the failure and the list read afterwards must come from this removal.
    alice.social.events.clear();
    ASSERT_EQ(alice.client.RemoveFromBlackList(bobJid.c_str()), 0);
    EXPECT_TRUE(Await("blacklist-remove-failed " + bobJid)) << Describe();
    // After the failure the list is read again and still holds Bob.
    EXPECT_TRUE(Await("blacklist " + bobJid)) << Describe();
    Tell("message " + aliceJid + " still-listed");
    // The server keeps blocking Bob while the other session is connected.
    EXPECT_FALSE(AwaitMessage("still-listed", 1.5)) << Describe();
    // Quit is written before stop, as in TearDown.
    std::ofstream(otherCommands, std::ios::app) << "quit\n";
    otherSession.stop();
}

TEST_F(FriendsProsodyTest, ProfileWithTheAddedFieldsIsStoredAndReadBack) {
    UserInfoRecord profile;
    profile.nickname = "Alice";
    profile.sex = "2";
    profile.birthday = "1995-05-04";
    profile.signature = "hello";
    profile.furtherText = "more";
    profile.avatarHash = "h1";
    profile.city = "Hangzhou";
    profile.province = "Zhejiang";
    profile.photos = {{"h1", "100"}, {"h2", "200"}};
    ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);
    ASSERT_TRUE(Await("userinfo-result 1 " + prosody.jid(kAlice) + " 1024")) << Describe();

    alice.social.profiles.clear();
    // Called with nullptr, and the event awaited is for Alice's own address.
    ASSERT_EQ(alice.client.QueryUserInfo(nullptr), 0);
    ASSERT_TRUE(Await("userinfo " + prosody.jid(kAlice))) << Describe();
    // The profile list was cleared before the query, so its last entry is the one just read.
    const ReceivedUserInfo& read = alice.social.profiles.back();
    EXPECT_EQ(read[ReceivedUserInfo::Sex], "2");
    EXPECT_EQ(read[ReceivedUserInfo::Birthday], "1995-05-04");
    EXPECT_EQ(read[ReceivedUserInfo::Signature], "hello");
    EXPECT_EQ(read[ReceivedUserInfo::FurtherText], "more");
    EXPECT_EQ(read[ReceivedUserInfo::AvatarHash], "h1");
    EXPECT_EQ(read[ReceivedUserInfo::City], "Hangzhou");
    EXPECT_EQ(read[ReceivedUserInfo::Province], "Zhejiang");
    EXPECT_EQ(read.photos, profile.photos);

    // Another client reads the same fields from the server.
    Tell("vcard " + prosody.jid(kAlice));
    ASSERT_TRUE(AwaitBob("vcard end")) << Describe();
    const std::string seen = readTextFile(bobLog);
    // Bob's script logs each field as the server holds it: the birthday under AGE, the two photos
    // as PTS 2.
    for (const char* line :
         {"vcard NICKNAME Alice\n", "vcard SEX 2\n", "vcard AGE 1995-05-04\n", "vcard SIGN hello\n",
          "vcard SCRC more\n", "vcard AVT h1\n", "vcard PTS 2\n"}) {
        EXPECT_NE(seen.find(line), std::string::npos) << line << Describe();
    }
}

}  // namespace
