// A logged-in client learns the STUN servers from the local service and finds its own address
// and port with the service's STUN responder, on the service's own loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/voice/StunClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/MockHandlers.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

TEST(StunServiceTest, TheServerListAfterLoginLeadsToTheOwnAddressFromTheServicesResponder) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount("13800000051", "stun-secret"));
    TestPeer alice;
    ::testing::StrictMock<MockJingleHandler> calls;  // no failure may be reported
    ASSERT_EQ(alice.client.SetJingleHandler(&calls), 0);
    ASSERT_EQ(alice.client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
    ASSERT_TRUE(alice.LogIn(service.jid("13800000051"), "stun-secret")) << service.log();

    ASSERT_TRUE(PumpUntil({&alice}, [&] { return !alice.client.ResolvedHosts().empty(); }))
        << service.log();
    const std::vector<StunHost> hosts = alice.client.GetHosts();
    ASSERT_EQ(hosts.size(), 1U);
    EXPECT_EQ(hosts[0].host, service.address());
    EXPECT_EQ(hosts[0].port, 3478);

    alice.client.StartStun(CXmppClient::SendRequest);
    ASSERT_TRUE(PumpUntil({&alice}, [&] {
        return alice.client.Stun().state() == StunClient::GotAddress;
    })) << service.log();
    EXPECT_EQ(alice.client.Stun().MappedAddress(), "127.0.0.1");
    EXPECT_EQ(alice.client.Stun().MappedPort(), alice.client.CallSocket().BoundPort());
    EXPECT_EQ(alice.client.Pending(), CXmppClient::NoAction);
}

// The list lasts across logins to the server that named it, not to another one: when the first
// host goes away and the login moves on to the next, the STUN servers are the next one's, and
// the own address comes from its responder.
TEST(StunServiceTest, ALoginToAnotherServerTakesThatServersListInPlaceOfTheFirstOnes) {
    LocalService first;
    LocalService next;
    ASSERT_TRUE(first.running()) << first.log();
    ASSERT_TRUE(next.running()) << next.log();
    ASSERT_NE(first.address(), next.address());
    for (LocalService* service : {&first, &next}) {
        ASSERT_TRUE(service->addAccount("13800000052", "stun-secret"));
    }
    TestPeer alice;
    ::testing::StrictMock<MockJingleHandler> calls;  // no failure may be reported
    ASSERT_EQ(alice.client.SetJingleHandler(&calls), 0);
    ASSERT_EQ(alice.client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
    auto namesOnly = [&](const std::string& address) {
        const std::vector<StunHost> hosts = alice.client.GetHosts();
        const std::vector<StunHost> resolved = alice.client.ResolvedHosts();
        return hosts.size() == 1 && hosts[0].host == address && resolved.size() == 1 &&
               resolved[0].host == address;
    };

    ASSERT_TRUE(alice.LogIn(first.jid("13800000052"), "stun-secret")) << first.log();
    ASSERT_TRUE(PumpUntil({&alice}, [&] { return namesOnly(first.address()); })) << first.log();
    // A logout and a login to the same server keep the list it named.
    ASSERT_EQ(alice.client.Logout(), 0);
    ASSERT_TRUE(alice.LogIn(first.jid("13800000052"), "stun-secret")) << first.log();
    EXPECT_TRUE(namesOnly(first.address()));

    first.stop();
    ASSERT_EQ(alice.client.Logout(), 0);
    ASSERT_TRUE(alice.LogIn(next.jid("13800000052"), "stun-secret")) << next.log();
    EXPECT_TRUE(alice.client.ResolvedHosts().empty()) << "the first server's list is still used";
    ASSERT_TRUE(PumpUntil({&alice}, [&] { return namesOnly(next.address()); })) << next.log();

    alice.client.StartStun(CXmppClient::SendRequest);
    ASSERT_TRUE(PumpUntil({&alice}, [&] {
        return alice.client.Stun().state() == StunClient::GotAddress;
    })) << next.log();
    EXPECT_EQ(alice.client.Stun().MappedPort(), alice.client.CallSocket().BoundPort());
}

}  // namespace
