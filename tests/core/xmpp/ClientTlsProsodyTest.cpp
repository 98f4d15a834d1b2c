// The library client's TLS layer against Prosody: the server's certificate counts only when it
// chains to a trusted authority and names the host the client connected to, and the session
// stays below TLS 1.3 so that the library's tls-unique channel binding exists.
#include <gtest/gtest.h>

#include <gloox/connectionlistener.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/xmpp/ExtendedClient.h"
#include "tests/support/ProsodyServer.h"

using mireval::test::ProsodyServer;

namespace {

constexpr const char* kPhone = "13800000007";
constexpr const char* kPassword = "tls-secret";

// How one connection ended: logged in, or the error that ended it; and the TLS verdict.
struct Outcome : gloox::ConnectionListener {
    bool loggedIn = false;
    std::optional<gloox::ConnectionError> error;
    gloox::CertInfo certificate;

    void onConnect() override { loggedIn = true; }
    void onDisconnect(gloox::ConnectionError reason) override { error = reason; }
    bool onTLSConnect(const gloox::CertInfo& info) override {
        certificate = info;
        return IsCertificateTrusted(info);
    }
};

class ClientTlsProsodyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(prosody.running()) << prosody.log();
        ASSERT_TRUE(prosody.addAccount(kPhone, kPassword));
    }

    // Logs the account in through host (trusting the authority file when given) until the
    // session is up or the connection ended.
    Outcome Connect(const std::string& host, const std::string& authority) {
        ExtendedClient client(gloox::JID(prosody.jid(kPhone) + "/mv"), kPassword);
        client.setServer(host);
        if (!authority.empty()) {
            client.setTrustedCertificate(authority);
        }
        Outcome outcome;
        client.registerConnectionListener(&outcome);
        client.connect(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!outcome.loggedIn && !outcome.error && std::chrono::steady_clock::now() < deadline) {
            client.recv(10000);
        }
        return outcome;
    }

    ProsodyServer prosody;
};

struct TlsCase {
    const char* what;
    bool trusted;
    bool byOtherName;  // the same address written as another host name
    bool loggedIn;
    int certificateStatus;
};

TEST_F(ClientTlsProsodyTest, OnlyATrustedCertificateForTheHostCounts) {
    const std::string& address = prosody.address();
    ASSERT_EQ(address.rfind("127.0.0.", 0), 0U) << address;
    const std::string otherName = "127." + address.substr(8);  // resolves to the same address
    const std::vector<TlsCase> cases = {
        {"trusted", true, false, true, gloox::CertOk},
        {"untrusted authority", false, false, false, gloox::CertInvalid},
        {"another host's name", true, true, false, gloox::CertWrongPeer},
    };
    for (const TlsCase& c : cases) {
        const Outcome outcome = Connect(c.byOtherName ? otherName : address,
                                        c.trusted ? prosody.certificatePath() : "");
        EXPECT_EQ(outcome.loggedIn, c.loggedIn) << c.what << "\n" << prosody.log();
        if (c.certificateStatus == gloox::CertOk) {
            EXPECT_EQ(outcome.certificate.status, gloox::CertOk) << c.what;
            EXPECT_EQ(outcome.certificate.protocol, "TLS1.2") << c.what;
        } else {
            EXPECT_NE(outcome.certificate.status & c.certificateStatus, 0) << c.what;
            EXPECT_EQ(outcome.error, gloox::ConnTlsFailed) << c.what;
        }
    }
}

}  // namespace
