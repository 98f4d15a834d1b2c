// Login, keep-alive and conflict against Prosody: the SASL road over verified TLS.
#include <gtest/gtest.h>

#include "core/CXmppClient.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RecordingConnectionHandler.h"

using mireval::test::ProsodyServer;

namespace {

constexpr const char* kPhone = "13800000002";
constexpr const char* kPassword = "prosody-secret";

class LoginProsodyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(prosody.running()) << prosody.log();
        ASSERT_TRUE(prosody.addAccount(kPhone, kPassword));
        Prepare(client, events);
    }

    void Prepare(CXmppClient& on, RecordingConnectionHandler& handler) {
        on.SetConnectionHandler(&handler);
        on.SetTrustedCertificate(prosody.certificatePath());
    }

    int Login(CXmppClient& on) {
        return on.Login(prosody.jid(kPhone).c_str(), kPassword, 2, "device-1", "2.3", 1);
    }

    std::string Describe() const {
        return events.Describe() + "\nprosody log (tail):\n" +
               prosody.log().substr(prosody.log().size() > 4000 ? prosody.log().size() - 4000 : 0);
    }

    ProsodyServer prosody;
    RecordingConnectionHandler events;
    CXmppClient client;
};

TEST_F(LoginProsodyTest, LogsInOverTrustedTlsAndPings) {
    ASSERT_EQ(Login(client), 0);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    EXPECT_EQ(client.IsConnected(), 0);
    ASSERT_EQ(client.KeepAlive(0), 0);
    const auto answered = [this] {
        for (int i = 0; i < 1000 && client.LastPingTime() != 0; ++i) {
            client.OnTimer();
            usleep(5000);
        }
        return client.LastPingTime() == 0;
    };
    EXPECT_TRUE(answered()) << Describe();
}

TEST_F(LoginProsodyTest, UntrustedCertificateEndsTheLogin) {
    CXmppClient untrusting;
    RecordingConnectionHandler untrustingEvents;
    untrusting.SetConnectionHandler(&untrustingEvents);
    ASSERT_EQ(Login(untrusting), 0);
    ASSERT_TRUE(
        untrustingEvents.PumpUntil(untrusting, "error " + std::to_string(gloox::ConnTlsFailed)))
        << prosody.log();
    EXPECT_FALSE(untrustingEvents.Has("logged-in"));
}

TEST_F(LoginProsodyTest, SecondLoginOfTheAccountEndsTheFirstWithConflict) {
    ASSERT_EQ(Login(client), 0);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    CXmppClient other;
    RecordingConnectionHandler otherEvents;
    Prepare(other, otherEvents);
    ASSERT_EQ(Login(other), 0);
    ASSERT_TRUE(otherEvents.PumpUntil(other, "logged-in")) << Describe();
    ASSERT_TRUE(events.PumpUntil(client, "error 20")) << Describe();
}

// The server goes away while the session is up: its goodbye is not read yet when the client
// sends on the closed TLS stream (the transport fails inside the TLS send). The session ends
// with one error on the tick, and the client knows it is no longer connected.
TEST_F(LoginProsodyTest, ServerShutdownMidSessionEndsTheSessionWithAnError) {
    ASSERT_EQ(Login(client), 0);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    prosody.stop();
    for (int i = 0; i < 3; ++i) {
        client.KeepAlive(0);
        usleep(20000);
    }
    // The server's goodbye (its stream error) is read before the failed transport is reported.
    ASSERT_TRUE(events.PumpUntil(client, "error " + std::to_string(gloox::ConnStreamError)))
        << Describe();
    for (int i = 0; i < 20; ++i) {
        client.OnTimer();
    }
    EXPECT_EQ(events.Describe(), "events: [connecting] [logged-in] [error 1]");
    EXPECT_EQ(client.IsConnected(), ResultNotConnected);
    EXPECT_EQ(client.KeepAlive(0), ResultNotConnected);
}

}  // namespace
