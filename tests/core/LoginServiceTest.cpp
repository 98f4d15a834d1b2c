// The connection lifecycle end to end against the local service on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/CXmppClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPhone = "13800000001";
constexpr const char* kPassword = "secret-1";

class LoginServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kPhone, kPassword));
        client.SetConnectionHandler(&events);
        client.SetClock(&clock);
        client.SetLogHandler(&log);
        client.SetTrustedCertificate(service.certificatePath());
    }

    int Login(const std::string& password, CXmppClient& on) {
        on.SetTrustedCertificate(service.certificatePath());
        return on.Login(service.jid(kPhone).c_str(), password.c_str(), 2, "device-1", "2.3", 1);
    }
    int Login(const std::string& password) { return Login(password, client); }

    void LogIn() {
        ASSERT_EQ(Login(kPassword), 0);
        ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    }

    // Runs the tick for a while (real time), for answers that must not come.
    void PumpFor(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            client.OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string Describe() const { return events.Describe() + "\nservice log:\n" + service.log(); }

    LocalService service;
    ManualClock clock;
    RecordingConnectionHandler events;
    LogRecorder log;
    CXmppClient client;
};

TEST_F(LoginServiceTest, LoginWithThePasswordIsAccepted) {
    ASSERT_EQ(Login(kPassword), 0);
    ASSERT_EQ(events.events.size(), 1U) << Describe();
    EXPECT_EQ(events.events[0], "connecting");  // at once, from inside Login
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    EXPECT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.OnTimer(), 1);
    char name[64] = {};
    EXPECT_EQ(client.GetServerName(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), service.address());
    EXPECT_NE(log.text.find("13800000001@"), std::string::npos);  // the log is on
    EXPECT_EQ(log.text.find(kPassword), std::string::npos) << log.text;
}

TEST_F(LoginServiceTest, WrongPasswordIsReportedAs16) {
    ASSERT_EQ(Login("wrong"), 0);
    ASSERT_TRUE(events.PumpUntil(client, "error 16")) << Describe();
    EXPECT_FALSE(events.Has("logged-in"));
    EXPECT_EQ(client.OnTimer(), 0);
}

TEST_F(LoginServiceTest, UnknownAccountIsRefusedInTheHeader) {
    ASSERT_EQ(client.Login(service.jid("13900000009").c_str(), "x", 2, "d", "2.3", 1), 0);
    ASSERT_TRUE(events.PumpUntil(client, "invalid-user")) << Describe();
    PumpFor(std::chrono::milliseconds(200));
    // The refusal is reported as 19 even though a clean disconnect ends the stream.
    EXPECT_EQ(events.events, (std::vector<std::string>{"connecting", "error 19", "invalid-user"}));
    EXPECT_EQ(client.IsConnected(), 12);
}

TEST_F(LoginServiceTest, ResetDemandedInTheHeader) {
    ASSERT_TRUE(service.setFlag(kPhone, "reset", true));
    ASSERT_TRUE(service.setFlag(kPhone, "forgotten", true));
    ASSERT_EQ(Login(kPassword), 0);
    ASSERT_TRUE(events.PumpUntil(client, "reset 1")) << Describe();
    EXPECT_FALSE(events.Has("logged-in"));
}

TEST_F(LoginServiceTest, SmsCodeLogsInThroughTheHeaderWithHints) {
    ASSERT_TRUE(service.setVersionHint("2.4", "0", "notes"));
    const std::string code = service.issueCode(kPhone);
    ASSERT_EQ(code.size(), 4U);
    ASSERT_EQ(Login(code), 0);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    EXPECT_TRUE(events.Has("version 2.4 0 notes")) << Describe();
    EXPECT_TRUE(events.Has("profile-incomplete")) << Describe();
    EXPECT_NE(service.log().find("logged in with an SMS code"), std::string::npos);
    EXPECT_EQ(log.text.find("pd="), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("'" + code + "'"), std::string::npos) << log.text;
    EXPECT_EQ(service.log().find(kPassword), std::string::npos);
    EXPECT_EQ(client.KeepAlive(0), 0);  // the session works without SASL
    ASSERT_TRUE(events.PumpUntil(client, "version 2.4 0 notes"));
}

// A new number's first login by SMS code is handed the account's password, which stays out
// of both logs.
TEST_F(LoginServiceTest, APasswordHandedOutAtACodeLoginStaysOutOfTheLogs) {
    const std::string newcomer = "13800000077";
    const std::string code = service.issueCode(newcomer);
    ASSERT_EQ(client.Login(service.jid(newcomer).c_str(), code.c_str(), 2, "d", "2.3", 1), 0);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    client.OnTimer();
    const auto handedOut =
        std::find_if(events.events.begin(), events.events.end(),
                     [](const std::string& e) { return e.rfind("password ", 0) == 0; });
    ASSERT_NE(handedOut, events.events.end()) << Describe();
    const std::string password = handedOut->substr(9);
    ASSERT_GE(password.size(), 16U);
    EXPECT_EQ(log.text.find(password), std::string::npos) << log.text;
    EXPECT_EQ(service.log().find(password), std::string::npos);
}

TEST_F(LoginServiceTest, SecondLoginEndsTheFirstWithConflict) {
    LogIn();
    RecordingConnectionHandler otherEvents;
    CXmppClient other;
    other.SetConnectionHandler(&otherEvents);
    ASSERT_EQ(Login(kPassword, other), 0);
    ASSERT_TRUE(otherEvents.PumpUntil(other, "logged-in")) << service.log();
    ASSERT_TRUE(events.PumpUntil(client, "error 20")) << Describe();
    EXPECT_EQ(client.IsConnected(), 12);
    EXPECT_EQ(other.IsConnected(), 0);
}

// The program ticks twenty times a second for as long as it runs: a tick with nothing to read
// must return at once, never sleep in the kernel waiting for input (each sleep is one more
// wake-up of the idle program).
TEST_F(LoginServiceTest, ATickOfAnIdleSessionNeverSleeps) {
    LogIn();
    const auto sleepsSoFar = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    constexpr int kTicks = 40;
    const long before = sleepsSoFar();
    for (int i = 0; i < kTicks; ++i) {
        EXPECT_EQ(client.OnTimer(), 1);
    }
    // Input arriving meanwhile is read without a wait as well; leave room for a rare fault.
    EXPECT_LT(sleepsSoFar() - before, kTicks / 4) << Describe();
}

TEST_F(LoginServiceTest, PingIsAnsweredWithTheNewestVersion) {
    LogIn();
    ASSERT_TRUE(service.setVersionHint("3.0", "1", "must update"));
    ASSERT_EQ(client.KeepAlive(0), 0);
    EXPECT_NE(client.LastPingTime(), 0);
    ASSERT_TRUE(events.PumpUntil(client, "version 3.0 1 must update")) << Describe();
    EXPECT_EQ(client.LastPingTime(), 0);
    clock.Advance(60);
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(events.Has("error 24"));
}

TEST_F(LoginServiceTest, UnansweredPingIsReportedAs24After40Seconds) {
    LogIn();
    ASSERT_TRUE(service.setFlag(kPhone, "silent_ping", true));
    ASSERT_EQ(client.KeepAlive(0), 0);
    PumpFor(std::chrono::milliseconds(200));
    clock.Advance(40);
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(events.Has("error 24")) << Describe();
    clock.Advance(1);
    ASSERT_TRUE(events.PumpUntil(client, "error 24", 2)) << Describe();
}

// A server that takes connections on the XMPP port and never answers, so that a login to it
// cannot finish however fast the machine is.
class SilentServer {
  public:
    SilentServer() : address_(mireval::test::LoopbackAddress::reserve()) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The address's port may still hold connections of an earlier user in TIME_WAIT.
        const int reuse = 1;
        if (fd_ >= 0)
            setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(5222);
        inet_pton(AF_INET, address_.text().c_str(), &at.sin_addr);
        listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                     listen(fd_, 4) == 0;
    }
    ~SilentServer() {
        if (fd_ >= 0)
            close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool listening() const { return listening_; }
    std::string jid(const std::string& user) const { return user + "@" + address_.text(); }

  private:
    mireval::test::LoopbackAddress address_;
    int fd_ = -1;
    bool listening_ = false;
};

TEST_F(LoginServiceTest, LoginNotFinishedWithin120SecondsIsReportedAs22) {
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    ASSERT_EQ(client.Login(silent.jid(kPhone).c_str(), kPassword, 2, "device-1", "2.3", 1), 0);
    clock.Advance(119);
    client.OnTimer();
    EXPECT_FALSE(events.Has("error 22"));
    clock.Advance(1);
    client.OnTimer();
    EXPECT_TRUE(events.Has("error 22")) << Describe();
    EXPECT_NE(client.FormatStatistics().find("Disconnect times: 1,"), std::string::npos);
}

// The service's side channel answers a heartbeat without refusing anyone; a side channel that
// refuses it is reported as 25, which is no lost connection.
TEST_F(LoginServiceTest, TheServiceRefusesNoHeartbeatAndARefusalIsReportedAs25) {
    LogIn();
    ASSERT_EQ(client.Logout(), 0);
    client.EnableUdpHeartbeat(1);
    EXPECT_EQ(client.KeepAlive(0), 2);  // datagram out, no session to ping
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client.SideChannel().AnswerWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(client.SideChannel().AnswerWaiting()) << "the service did not answer";
    client.KeepAlive(0);  // reads the answer
    client.OnTimer();
    EXPECT_FALSE(events.Has("error 25")) << Describe();

    // A side channel on the service's address that refuses every heartbeat.
    const int refusing = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, service.address().c_str(), &address.sin_addr), 1);
    ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
    client.SetUdpServerPort(ntohs(address.sin_port));
    clock.Advance(20);  // the next keep-alive sends again
    client.KeepAlive(0);
    char heartbeat[128];
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    timeval wait{5, 0};
    setsockopt(refusing, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_GT(recvfrom(refusing, heartbeat, sizeof heartbeat, 0,
                       reinterpret_cast<sockaddr*>(&sender), &senderLength),
              0);
    const char refusal = 12;
    ASSERT_EQ(sendto(refusing, &refusal, 1, 0, reinterpret_cast<sockaddr*>(&sender), senderLength),
              1);
    const auto refusedBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!events.Has("error 25") && std::chrono::steady_clock::now() < refusedBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.KeepAlive(0);
        client.OnTimer();
    }
    close(refusing);
    EXPECT_TRUE(events.Has("error 25")) << Describe();
    // A refusal of the side channel is no lost connection.
    EXPECT_NE(client.FormatStatistics().find("Disconnect times: 0,"), std::string::npos);
}

// The logged-in callback arrives while the library is still handling the login; the
// application may log out from there. The session is released once the library is done with it.
TEST_F(LoginServiceTest, LogoutFromTheLoggedInCallbackReleasesTheSession) {
    struct LoggingOut : RecordingConnectionHandler {
        CXmppClient* client = nullptr;
        void OnLoggedIn() override {
            RecordingConnectionHandler::OnLoggedIn();
            client->Logout();
        }
    } loggingOut;
    loggingOut.client = &client;
    client.SetConnectionHandler(&loggingOut);
    ASSERT_EQ(Login(kPassword), 0);
    ASSERT_TRUE(loggingOut.PumpUntil(client, "logged-in")) << loggingOut.Describe();
    for (int i = 0; i < 10; ++i) {
        client.OnTimer();
    }
    EXPECT_EQ(client.IsConnected(), ResultNotConnected);
    EXPECT_EQ(loggingOut.Describe(), "events: [connecting] [logged-in]");

    client.SetConnectionHandler(&events);
    LogIn();
}

// The transport is up as soon as Login returns, long before the login is complete: what the
// application sends then waits for the login instead of making the service end it.
TEST_F(LoginServiceTest, ATextSentWhileLoggingInGoesOutOnceLoggedIn) {
    constexpr const char* kPeerPhone = "13800000002";
    ASSERT_TRUE(service.addAccount(kPeerPhone, kPassword));
    RecordingConnectionHandler peerEvents;
    RecordingMessageHandler peerMessages;
    CXmppClient peer;
    peer.SetConnectionHandler(&peerEvents);
    peer.SetMessageHandler(&peerMessages);
    peer.SetTrustedCertificate(service.certificatePath());
    ASSERT_EQ(peer.Login(service.jid(kPeerPhone).c_str(), kPassword, 2, "d", "2.3", 1), 0);
    ASSERT_TRUE(peerEvents.PumpUntil(peer, "logged-in")) << service.log();

    ASSERT_EQ(Login(kPassword), 0);
    ASSERT_EQ(client.IsConnected(), 0);
    EXPECT_EQ(client.SendChatText(service.jid(kPeerPhone).c_str(), "early"), 0);
    EXPECT_EQ(client.SendVibrate(service.jid(kPeerPhone).c_str()), 0);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << Describe();
    EXPECT_TRUE(PumpClientsUntil({&client, &peer}, [&] {
        return peerMessages.HasMessage(kPhone, "early") &&
               peerMessages.Count("vibrate " + service.jid(kPhone)) == 1;
    })) << Describe();
    EXPECT_FALSE(events.Has("error 16")) << Describe();
}

}  // namespace
