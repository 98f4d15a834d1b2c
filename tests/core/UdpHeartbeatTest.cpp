#include "core/UdpHeartbeat.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/RecordingConnectionHandler.h"

namespace {

// A UDP socket on 127.0.0.1 that plays the server's side channel.
class SideChannelServer {
  public:
    SideChannelServer() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        timeval wait{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~SideChannelServer() { close(m_fd); }

    int port() const { return m_port; }

    // Whether a datagram is waiting (after at most a millisecond).
    bool HasDatagram() const {
        pollfd waiting{m_fd, POLLIN, 0};
        return poll(&waiting, 1, 1) == 1;
    }

    // The next datagram ("" after a second without one); answers it with reply when given.
    std::string Receive(const std::string& reply = "") {
        char buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            return {};
        }
        if (!reply.empty()) {
            sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
        return std::string(buffer, static_cast<size_t>(got));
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
        usleep(20000);
        return result;
    }

    SideChannelServer server;
    RecordingConnectionHandler events;
    UdpHeartbeat heartbeat;
};

TEST_F(UdpHeartbeatTest, SendsTheUserWhileTheSessionIsDownAndReadsTheRefusal) {
    EXPECT_EQ(TickAndWait(true, "13800000001", 100), 0);
    EXPECT_EQ(server.Receive(std::string(1, '\x0c')), std::string("\x0b\x0b") + "13800000001");
    EXPECT_EQ(TickAndWait(true, "13800000001", 119), 25);  // within 20 s: only the answer is read
    EXPECT_EQ(TickAndWait(true, "13800000001", 120), 0);   // then the next datagram
    EXPECT_EQ(server.Receive(std::string(1, '\x0b')).size(), 13U);
    EXPECT_EQ(TickAndWait(true, "13800000001", 121), 0);  // any other answer is no refusal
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
    for (const auto& c : cases) {
        heartbeat.SetEnabled(c.enabled ? 1 : 0);
        EXPECT_EQ(TickAndWait(c.sessionDown, c.user, 100), 0) << c.why;
        EXPECT_EQ(server.Receive(), "") << c.why;
    }
    heartbeat.SetEnabled(1);
    EXPECT_EQ(TickAndWait(true, std::string(100, '1'), 100), 0);
    EXPECT_EQ(server.Receive().size(), 102U);
}

TEST_F(UdpHeartbeatTest, ResolvesAHostNameOnAThreadOfItsOwnWhileTheTicksGoOn) {
    int ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.HasDatagram() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(heartbeat.Tick(true, "13800000001", "localhost", 100), 0);
        ++ticks;
    }
    EXPECT_EQ(server.Receive(), std::string("\x0b\x0b") + "13800000001");
    EXPECT_GT(ticks, 1) << "the first tick starts the look-up and sends nothing";
}

}  // namespace
