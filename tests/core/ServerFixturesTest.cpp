/*
 * Checks the test server fixtures. Two LocalService instances get distinct addresses, take
 * accounts and issue four-character codes, and stop listening on port 5222 once stopped. A
 * ProsodyServer starts, takes accounts and names its room host "conference." followed by its
 * address.
 */
#include <gtest/gtest.h>

#include "tests/support/LocalService.h"
#include "tests/support/ProsodyServer.h"

using mireval::test::isListening;
using mireval::test::LocalService;
using mireval::test::ProsodyServer;

TEST(ServerFixturesTest, TwoLocalServicesGetAddressesOfTheirOwn) {
    LocalService first;
    LocalService second;
    ASSERT_TRUE(first.running()) << first.log();
    ASSERT_TRUE(second.running()) << second.log();
    EXPECT_NE(first.address(), second.address());
    EXPECT_TRUE(first.addAccount("13800000001", "secret"));
    EXPECT_EQ(first.issueCode("13800000001").size(), 4U);
    first.stop();
    EXPECT_FALSE(isListening(first.address(), 5222));
}

TEST(ServerFixturesTest, ProsodyStartsOnItsOwnAddressAndTakesAccounts) {
    ProsodyServer prosody;
    ASSERT_TRUE(prosody.running()) << prosody.log();
    EXPECT_TRUE(prosody.addAccount("13800000002", "secret"));
    EXPECT_EQ(prosody.roomHost(), "conference." + prosody.address());
}
