// The client nonce of SCRAM logins made a moment apart: the library draws it from rand(),
// which it seeds from the clock for every client it makes.
#include <gloox/base64.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>
#include <string>

#include "core/CXmppClient.h"
#include "tests/support/FakeSession.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RecordingConnectionHandler.h"

using mireval::test::ProsodyServer;

namespace {

// The client nonce of the last SCRAM first message in sent ("" when there is none).
std::string ClientNonce(const std::string& sent) {
    std::smatch auth;
    if (!std::regex_search(sent, auth, std::regex("mechanism='SCRAM-SHA-1[^']*'>([^<]+)</auth>"))) {
        return "";
    }
    std::smatch nonce;
    const std::string first = gloox::Base64::decode64(auth[1]);
    return std::regex_search(first, nonce, std::regex(",r=([^,]+)")) ? std::string(nonce[1]) : "";
}

// One login after the other, as a reconnect does: each client is made and sends its first
// SCRAM message before the next is made.
TEST(SaslNonce, LoginsInOneSecondSendDifferentNonces) {
    constexpr int kLogins = 8;
    std::set<std::string> nonces;
    time_t started = 0;
    do {  // all within one second: a second boundary in between starts them again
        nonces.clear();
        started = std::time(nullptr);
        for (int i = 0; i < kLogins; ++i) {
            FakeSession session;
            session.Connect();
            session.TakeSent();
            session.Feed(
                "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                "<mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>");
            const std::string nonce = ClientNonce(session.TakeSent());
            ASSERT_EQ(nonce.size(), 32U) << nonce;
            nonces.insert(nonce);
        }
    } while (std::time(nullptr) != started);
    EXPECT_EQ(nonces.size(), static_cast<size_t>(kLogins));
}

// Against Prosody: the nonces are read from each client's log of what it sent.
TEST(SaslNonce, TwoLoginsToProsodyInOneSecondSendDifferentNonces) {
    constexpr const char* kPhone = "13800000003";
    constexpr const char* kPassword = "prosody-nonce-secret";
    ProsodyServer prosody;
    ASSERT_TRUE(prosody.running()) << prosody.log();
    ASSERT_TRUE(prosody.addAccount(kPhone, kPassword));
    std::string nonces[2];
    bool oneSecond = false;
    for (int attempt = 0; attempt < 5 && !oneSecond; ++attempt) {
        time_t started[2] = {};
        for (int i = 0; i < 2; ++i) {
            CXmppClient client;
            RecordingConnectionHandler events;
            LogRecorder log;
            client.SetConnectionHandler(&events);
            client.SetLogHandler(&log);
            client.SetTrustedCertificate(prosody.certificatePath());
            started[i] = std::time(nullptr);
            ASSERT_EQ(client.Login(prosody.jid(kPhone).c_str(), kPassword, 2, "device-1", "2.3", 1),
                      0);
            ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << events.Describe();
            ASSERT_EQ(client.Logout(), 0);
            nonces[i] = ClientNonce(log.text);
            ASSERT_EQ(nonces[i].size(), 32U) << log.text;
        }
        oneSecond = started[0] == started[1];  // else once more
    }
    ASSERT_TRUE(oneSecond);
    EXPECT_NE(nonces[0], nonces[1]);
}

}  // namespace
