/*
 * Drives the UDP heartbeat against a loopback socket that plays the server. While the session is
 * down, a tick may send the user in a datagram, and a later tick reads any answer the server sent
 * back. SideChannelServer binds a port the system picks. SetUp hands that port to the heartbeat
 * along with a recording connection handler, and the server answers only when a test passes a
 * reply. The tests cover the send interval, refusals accepted only from the server's exact address
 * and port, the cases where nothing is sent, and a host name looked up while the ticks go on.
 */
#include "core/UdpHeartbeat.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/LoopbackAddress.h"
#include "tests/support/RecordingConnectionHandler.h"

using mireval::test::LoopbackAddress;

namespace {

// A UDP socket on 127.0.0.1 that plays the server's side channel.
class SideChannelServer {
  public:
    // Binding port 0 lets the system pick a free port, and getsockname then reads which one it
    // chose.
    SideChannelServer() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // A one-second receive time-out bounds each Receive, so a missing datagram ends as an
        // empty string instead of a hang.
        timeval wait{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~SideChannelServer() { close(m_fd); }

    int port() const { return m_port; }

    // Whether a datagram is waiting (after at most a millisecond).
    bool HasDatagram() const {
        pollfd waiting{m_fd, POLLIN, 0};
        // poll returns the number of ready descriptors, so only 1 means a datagram waits; both a
        // time-out (0) and an error (-1) give false.
        return poll(&waiting, 1, 1) == 1;
    }

    // The next datagram ("" after a second without one); answers it with reply when given.
    // Its sender goes to sender when given.
    std::string Receive(const std::string& reply = "", sockaddr_in* sender = nullptr) {
        char buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            return {};
        }
        // The reply goes to the sender's own address and port, which is where the heartbeat's
        // socket listens for it.
        if (!reply.empty()) {
            sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
        if (sender != nullptr) {
            *sender = from;
        }
        return std::string(buffer, static_cast<size_t>(got));
    }

    bool SendTo(const sockaddr_in& to, const std::string& data) {
        return sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(data.size());
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

class UdpHeartbeatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        heartbeat.SetConnectionHandler(&events);
        heartbeat.SetServerPort(server.port());
        heartbeat.SetEnabled(1);
    }

    int TickAndWait(bool sessionDown, const std::string& user, time_t now) {
        const int result = heartbeat.Tick(sessionDown, user, "127.0.0.1", now);
        // The 20 ms pause gives the datagram and any reply time to cross loopback before the next
        // step looks for them.
        usleep(20000);
        return result;
    }

    // Members are destroyed in reverse order, so the heartbeat, which holds a pointer to events,
    // goes before events and the server socket.
    SideChannelServer server;
    RecordingConnectionHandler events;
    UdpHeartbeat heartbeat;
};

TEST_F(UdpHeartbeatTest, SendsTheUserWhileTheSessionIsDownAndReadsTheRefusal) {
    EXPECT_EQ(TickAndWait(true, "13800000001", 100), 0);
    // The datagram holds two 0x0b bytes followed by the user; the single byte 0x0c sent back is
    // what the next tick reads as a refusal.
    EXPECT_EQ(server.Receive(std::string(1, '\x0c')), std::string("\x0b\x0b") + "13800000001");
    EXPECT_EQ(TickAndWait(true, "13800000001", 119), 25);  // within 20 s: only the answer is read
    EXPECT_EQ(TickAndWait(true, "13800000001", 120), 0);   // then the next datagram
    // 13 bytes: the two leading bytes plus the 11-digit user.
    EXPECT_EQ(server.Receive(std::string(1, '\x0b')).size(), 13U);
    EXPECT_EQ(TickAndWait(true, "13800000001", 121), 0);  // any other answer is no refusal
}

// Polls done every millisecond; false when it still fails after five seconds.
bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A UDP socket on address (host order) and port (0: any) that sends one datagram to `to`.
bool SendFrom(uint32_t address, uint16_t port, const sockaddr_in& to, const std::string& data) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(address);
    own.sin_port = htons(port);
    // This is false if either bind or sendto fails; the socket is closed in both cases.
    const bool sent =
        bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) == 0 &&
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) == static_cast<ssize_t>(data.size());
    close(fd);
    return sent;
}

TEST_F(UdpHeartbeatTest, OnlyTheServersAddressAndPortCanRefuse) {
    EXPECT_EQ(heartbeat.Tick(true, "13800000001", "127.0.0.1", 100), 0);
    sockaddr_in client{};
    ASSERT_EQ(server.Receive("", &client).size(), 13U);

    // Another address of the machine's own, that no test server uses meanwhile.
    const LoopbackAddress elsewhere = LoopbackAddress::reserve();
    ASSERT_TRUE(elsewhere.valid());
    in_addr other{};
    ASSERT_EQ(inet_pton(AF_INET, elsewhere.text().c_str(), &other), 1);
    struct Forger {
        const char* what;
        uint32_t address;
        uint16_t port;
    };
    // Port 0 binds a free port, which cannot be the server's, because the server's socket holds
    // that one.
    const Forger forgers[] = {
        {"the server's address, another port", INADDR_LOOPBACK, 0},
        {"another address, the server's port", ntohl(other.s_addr),
         static_cast<uint16_t>(server.port())},
    };
    time_t now = 101;
    for (const Forger& forger : forgers) {
        ASSERT_TRUE(SendFrom(forger.address, forger.port, client, std::string(1, '\x0c')))
            << forger.what;
        // Waiting until the heartbeat sees the datagram makes sure the tick below reads it rather
        // than finding nothing yet.
        ASSERT_TRUE(WaitUntil([&] { return heartbeat.AnswerWaiting(); })) << forger.what;
        // The tick consumes the forged byte without treating it as a refusal, so nothing is left
        // waiting afterwards.
        EXPECT_EQ(heartbeat.Tick(true, "13800000001", "127.0.0.1", now++), 0) << forger.what;
        EXPECT_FALSE(heartbeat.AnswerWaiting()) << forger.what;
    }

    // A forged datagram ahead of the server's refusal does not hide it.
    ASSERT_TRUE(SendFrom(ntohl(other.s_addr), static_cast<uint16_t>(server.port()), client,
                         std::string(1, '\x0b')));
    // This goes out after a forged byte from another address; the tick has to drop the forgery and
    // still find this refusal behind it.
    ASSERT_TRUE(server.SendTo(client, std::string(1, '\x0c')));
    EXPECT_TRUE(
        WaitUntil([&] { return heartbeat.Tick(true, "13800000001", "127.0.0.1", now) == 25; }));
}

TEST_F(UdpHeartbeatTest, StaysQuietWhenItHasNothingToDo) {
    struct Case {
        const char* why;
        bool enabled;
        bool sessionDown;
        std::string user;
    };
    const Case cases[] = {
        {"switched off", false, true, "1380"},
        {"session up", true, false, "1380"},
        {"no user", true, true, ""},
        {"user too long", true, true, std::string(101, '1')},
    };
    // Receive waits its full second in each quiet case before it returns an empty string.
    for (const auto& c : cases) {
        heartbeat.SetEnabled(c.enabled ? 1 : 0);
        EXPECT_EQ(TickAndWait(c.sessionDown, c.user, 100), 0) << c.why;
        EXPECT_EQ(server.Receive(), "") << c.why;
    }
    heartbeat.SetEnabled(1);
    // 100 characters is the longest user still sent: 102 bytes with the two leading ones, while
    // 101 sent nothing above.
    EXPECT_EQ(TickAndWait(true, std::string(100, '1'), 100), 0);
    EXPECT_EQ(server.Receive().size(), 102U);
}

TEST_F(UdpHeartbeatTest, ResolvesAHostNameOnAThreadOfItsOwnWhileTheTicksGoOn) {
    int ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ticks keep returning 0 while the look-up runs; the loop ends when the datagram arrives or
    // after ten seconds.
    while (!server.HasDatagram() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(heartbeat.Tick(true, "13800000001", "localhost", 100), 0);
        ++ticks;
    }
    EXPECT_EQ(server.Receive(), std::string("\x0b\x0b") + "13800000001");
    EXPECT_GT(ticks, 1) << "the first tick starts the look-up and sends nothing";
}

}  // namespace
