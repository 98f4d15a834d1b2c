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

}  // namespace
