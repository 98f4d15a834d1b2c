// The local service's stores: a store file that cannot be read is reported and kept aside,
// never taken for an empty one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kAlice = "13800000061";
constexpr const char* kBob = "13800000062";
constexpr const char* kPassword = "store-secret";

// The names in folder that start with prefix.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            // rfind starting at position 0 only finds a match at the very beginning, so this is a
            // prefix test.
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

void Write(const std::string& path, const std::string& text) {
    // The file is truncated first, so a shorter text leaves nothing of the earlier file behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class StoresServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts with a running service that holds both accounts under the same
        // password.
        ASSERT_TRUE(service.running()) << service.log();
        for (const char* phone : {kAlice, kBob}) {
            ASSERT_TRUE(service.addAccount(phone, kPassword));
        }
    }

    LocalService service;
};

TEST_F(StoresServiceTest, ServiceDoesNotStartOnAStoreItCannotRead) {
    for (const char* store : {"accounts.json", "codes.json", "rosters.json",
                              "subscription-requests.json", "privacy.json", "rooms.json"}) {
        // The service is stopped first, so the cut-off text is what the next start reads.
        service.stop();
        // The JSON string is left unfinished: the file exists but cannot be parsed.
        Write(service.stateFolder() + "/" + store, "{\"cut off");
        EXPECT_FALSE(service.restart()) << store;
        EXPECT_NE(service.log().find(std::string(store) + " cannot be read"), std::string::npos)
            << service.log();
        // Exactly one copy under a .corrupt- name holds the unreadable store, and the check after
        // this one makes sure no .tmp leftover remains.
        EXPECT_EQ(NamesStartingWith(service.stateFolder(), std::string(store) + ".corrupt-").size(),
                  1U)
            << store;
        EXPECT_TRUE(NamesStartingWith(service.stateFolder(), std::string(store) + ".tmp").empty());
        if (std::string(store) == "accounts.json") {
            ASSERT_TRUE(service.addAccount(kAlice, kPassword));  // a new store for the rest
        }
    }
    // Each cut-off store was set aside when its own start failed, so none is left in place and the
    // service is expected to start.
    EXPECT_TRUE(service.restart()) << service.log();
}

TEST_F(StoresServiceTest, ProfileThatCannotBeReadIsNotServedAsEmpty) {
    TestPeer alice;
    TestPeer bob;
    ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << service.log();
    ASSERT_TRUE(bob.LogIn(service.jid(kBob), kPassword)) << service.log();
    UserInfoRecord profile;
    profile.nickname = "Alice";
    // Alice stores a profile first, so her vCard file exists before it is cut off.
    ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);
    ASSERT_TRUE(PumpUntil({&alice}, [&] { return alice.social.HasPrefix("userinfo-result 1"); }))
        << service.log();

    const std::string folder = service.stateFolder() + "/vcards";
    // The stored vCard is cut off inside the nickname, which leaves XML that cannot be parsed.
    Write(folder + "/" + kAlice + ".xml", "<vCard xmlns='vcard-temp'><NICKNAME>Al");
    ASSERT_EQ(bob.client.QueryUserInfo(service.jid(kAlice).c_str()), 0);
    const std::string failed = "userinfo-result 0 " + service.jid(kAlice);
    // The wait ends on either the failed result or a served profile, so a wrongly served empty
    // profile stops it at once; the next check tells the two apart.
    ASSERT_TRUE(PumpUntil({&alice, &bob}, [&] {
        return bob.social.HasPrefix(failed) ||
               bob.social.HasPrefix("userinfo " + service.jid(kAlice));
    })) << service.log();
    EXPECT_TRUE(bob.social.HasPrefix(failed)) << service.log();
    EXPECT_NE(service.log().find(std::string(kAlice) + ".xml cannot be read"), std::string::npos)
        << service.log();

    // A new profile replaces it, and the unreadable one is kept aside.
    profile.nickname = "Alice again";
    // Events are cleared so the wait below matches this store's result and not the first one's.
    alice.social.events.clear();
    ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);
    ASSERT_TRUE(PumpUntil({&alice}, [&] { return alice.social.HasPrefix("userinfo-result 1"); }))
        << service.log();
    // Storing over the unreadable file moved it aside under a single .corrupt- name.
    EXPECT_EQ(NamesStartingWith(folder, std::string(kAlice) + ".xml.corrupt-").size(), 1U);
    ASSERT_EQ(bob.client.QueryUserInfo(service.jid(kAlice).c_str()), 0);
    // Bob's second query must now return the replacing nickname instead of a failure.
    ASSERT_TRUE(PumpUntil({&alice, &bob}, [&] {
        return !bob.social.profiles.empty() &&
               bob.social.profiles.back()[ReceivedUserInfo::Nickname] == "Alice again";
    })) << service.log();
}

// A stored profile is replaced by a new file renamed over it, never rewritten in place, so a
// crash or a reader never meets half of one: a second name of the old file keeps all of it.
TEST_F(StoresServiceTest, ProfileIsReplacedWholeNotRewrittenInPlace) {
    TestPeer alice;
    ASSERT_TRUE(alice.LogIn(service.jid(kAlice), kPassword)) << service.log();
    UserInfoRecord profile;
    for (const char* nickname : {"First", "Second"}) {
        profile.nickname = nickname;
        // Each round clears Alice's events, so its wait sees only that round's result.
        alice.social.events.clear();
        ASSERT_EQ(alice.client.SetOwnUserInfo(&profile), 0);
        ASSERT_TRUE(PumpUntil({&alice}, [&] {
            return alice.social.HasPrefix("userinfo-result 1");
        })) << service.log();
        if (profile.nickname == std::string("First")) {
            const std::string stored = service.stateFolder() + "/vcards/" + kAlice + ".xml";
            // A hard link names the same file data: a write in place would show through the
            // .before name, while a new file renamed over the stored name leaves .before holding
            // the first profile.
            ASSERT_EQ(link(stored.c_str(), (stored + ".before").c_str()), 0);
        }
    }
    const std::string before =
        mireval::test::readTextFile(service.stateFolder() + "/vcards/" + kAlice + ".xml.before");
    EXPECT_NE(before.find("<NICKNAME>First</NICKNAME>"), std::string::npos) << before;
}

}  // namespace
