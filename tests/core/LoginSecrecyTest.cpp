// What a login gives away to whoever answers on the service's address: a stand-in server on
// loopback, answering as told, records everything the client sends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gloox/gloox.h>

#include <filesystem>
#include <string>

#include "core/CXmppClient.h"
#include "tests/support/FakeXmppServer.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/TempFolder.h"

using mireval::test::FakeXmppServer;
using mireval::test::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kPhone = "13800000041";

struct DoorCase {
    const char* what;
    FakeXmppServer::Offer offer;
    const char* secret;     // the password the login is given (four digits: also an SMS code)
    int error;              // how the login ends
    const char* mechanism;  // the SASL exchange begun over TLS ("" when none)
    bool proofSent;         // whether a SASL response went out
};

// Nothing of a login crosses in clear, whatever the server offers: not the password, not the
// SMS code in the opening element, not a SASL exchange. Over TLS with a certificate the client
// does not trust nothing goes either; over trusted TLS, SCRAM is chosen over PLAIN, and a SCRAM
// iteration count that makes guessing the password from the exchange cheap ends the login
// before the proof.
TEST(LoginSecrecyTest, NothingOfALoginReachesAServerItCannotTrustWithIt) {
    const DoorCase cases[] = {
        {"no TLS, SCRAM and PLAIN in clear",
         {false, true, "SCRAM-SHA-1 PLAIN"},
         "1234",
         gloox::ConnTlsNotAvailable,
         "",
         false},
        {"TLS with another certificate",
         {true, false, "SCRAM-SHA-1 PLAIN"},
         "1234",
         gloox::ConnTlsFailed,
         "",
         false},
        {"PLAIN beside SCRAM",
         {true, true, "PLAIN SCRAM-SHA-1"},
         "chosen-secret",
         gloox::ConnAuthenticationFailed,
         "SCRAM-SHA-1",
         true},
        {"SCRAM with one iteration",
         {true, true, "SCRAM-SHA-1", 1},
         "chosen-secret",
         gloox::ConnNoSupportedAuth,
         "SCRAM-SHA-1",
         false},
        {"SCRAM with 4095 iterations",
         {true, true, "SCRAM-SHA-1", 4095},
         "chosen-secret",
         gloox::ConnNoSupportedAuth,
         "SCRAM-SHA-1",
         false},
        {"the code over trusted TLS",
         {true, true, "SCRAM-SHA-1"},
         "1234",
         gloox::ConnAuthenticationFailed,
         "SCRAM-SHA-1",
         true},
    };
    for (const DoorCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeXmppServer server(c.offer);
        ASSERT_TRUE(server.running());
        RecordingConnectionHandler events;
        CXmppClient client;
        client.SetConnectionHandler(&events);
        client.SetTrustedCertificate(server.trustedCertificatePath());
        ASSERT_EQ(client.Login(server.jid(kPhone).c_str(), c.secret, 2, "device", "2.3", 1), 0);
        EXPECT_TRUE(events.PumpUntil(client, "error " + std::to_string(c.error), 20))
            << events.Describe() << "\nevents: " << server.events();

        const std::string clear = server.receivedInClear();
        EXPECT_THAT(clear, Not(HasSubstr(c.secret)));
        EXPECT_THAT(clear, Not(HasSubstr(" p=")));  // no login attribute at all
        EXPECT_THAT(clear, Not(HasSubstr("<auth")));
        EXPECT_EQ(server.events(),
                  *c.mechanism ? "mechanism " + std::string(c.mechanism) + "\n" : "");
        const std::string secured = server.receivedOverTls();
        EXPECT_EQ(secured.find("<response") != std::string::npos, c.proofSent) << secured;
        EXPECT_THAT(secured, Not(HasSubstr("mechanism='PLAIN'")));
        if (c.offer.tls && c.offer.trustedCertificate) {
            // The login attributes went, over TLS only, with the code where the password is one.
            EXPECT_THAT(secured, HasSubstr(" p='" + std::string(kPhone) + "' c='0000'"));
            EXPECT_EQ(secured.find("pd='1234'") != std::string::npos,
                      std::string(c.secret) == "1234");
        }
    }
}

// The trusted certificate is a file the program keeps beside its server list; a service that
// made itself a new certificate is trusted once that file holds it, without a restart.
TEST(LoginSecrecyTest, ACertificateReplacedAtItsPathIsTrustedAtTheNextLogin) {
    const TempFolder folder("login-secrecy");
    const std::string trusted = folder.path() + "/ServiceCertificate.pem";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FakeXmppServer server({true, true, "SCRAM-SHA-1"});
        ASSERT_TRUE(server.running());
        std::filesystem::copy_file(server.trustedCertificatePath(), trusted,
                                   std::filesystem::copy_options::overwrite_existing);
        RecordingConnectionHandler events;
        CXmppClient client;
        client.SetConnectionHandler(&events);
        client.SetTrustedCertificate(trusted);
        ASSERT_EQ(client.Login(server.jid(kPhone).c_str(), "chosen-secret", 2, "device", "2.3", 1),
                  0);
        EXPECT_TRUE(events.PumpUntil(
            client, "error " + std::to_string(gloox::ConnAuthenticationFailed), 20))
            << events.Describe() << "\nevents: " << server.events();
        EXPECT_EQ(server.events(), "mechanism SCRAM-SHA-1\n");
    }
}

}  // namespace
