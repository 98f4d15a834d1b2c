// A third user of the local service forges the answer to a request of ours under its easily
// guessed id: the forgery counts for nothing, end to end.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/support/LocalService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPassword = "forgery-secret";

TEST(ForgedAnswersServiceTest, AForgedPingAnswerNeitherHintsAnUpdateNorHidesADeadLink) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    TestPeer alice;
    TestPeer mallory;
    ManualClock clock(std::time(nullptr));
    alice.client.SetClock(&clock);
    const std::string aliceJid = service.jid("13800000031");
    ASSERT_TRUE(service.addAccount("13800000031", kPassword));
    ASSERT_TRUE(service.addAccount("13800000032", kPassword));
    ASSERT_TRUE(alice.LogIn(aliceJid, kPassword)) << service.log();
    ASSERT_TRUE(mallory.LogIn(service.jid("13800000032"), kPassword)) << service.log();

    // The service has stopped answering alice's pings: her link is as good as dead.
    ASSERT_TRUE(service.setFlag("13800000031", "silent_ping", true));
    ASSERT_EQ(alice.client.KeepAlive(1), 0);
    mallory.client.Session()->sendText("<iq type='result' id='pn0' to='" + aliceJid +
                                       "/mv'><v n='99.0' f='1' d='update from my site'/></iq>");
    ASSERT_EQ(mallory.client.SendChatText(aliceJid.c_str(), "after the forgery"), 0);
    ASSERT_TRUE(PumpUntil({&alice, &mallory}, [&] {
        return alice.messages.HasMessage(service.jid("13800000032"), "after the forgery");
    })) << service.log();

    EXPECT_EQ(alice.connection.Describe().find("version"), std::string::npos)
        << alice.connection.Describe();
    EXPECT_NE(alice.client.LastPingTime(), 0);
    clock.Advance(41);
    EXPECT_TRUE(alice.connection.PumpUntil(alice.client, "error 24", 5))
        << alice.connection.Describe();
}

}  // namespace
