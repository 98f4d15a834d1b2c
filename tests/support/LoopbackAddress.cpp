/*
 * Reserves a loopback address for one test server by pairing a lock file shared across processes
 * with a bind probe on the two ports that server uses, and hands the lock to a move-only
 * LoopbackAddress. reserve() tries each 127.0.0.N in random order and keeps the first one whose
 * lock it gets and whose ports both bind. The lock stays held until release() closes its
 * descriptor. isListening() is the matching readiness probe once a server has been started.
 */
#include "tests/support/LoopbackAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace mireval::test {
namespace {

constexpr int kXmppPort = 5222;
constexpr int kSideChannelPort = 33558;

// inet_pton writes the address already in network byte order; only the port needs htons.
sockaddr_in socketAddress(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    return addr;
}

// The probe socket is closed at once, so this shows only that the port is free at this moment.
// SO_REUSEADDR lets a port still in TIME_WAIT from an earlier run count as free.
bool canBind(const std::string& address, int port, int type) {
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0) {
        return false;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in addr = socketAddress(address, port);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

// The lock lasts as long as fd stays open. LOCK_NB makes a lock held by another process fail at
// once instead of waiting. O_CLOEXEC keeps the descriptor out of programs started later by exec.
int lockAddress(int n) {
    const std::string path = "/tmp/mireval-loopback-" + std::to_string(n) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// other is left with an empty text and -1, so its destructor closes nothing.
LoopbackAddress::LoopbackAddress(LoopbackAddress&& other) noexcept
    : text_(std::exchange(other.text_, {})), lockFd_(std::exchange(other.lockFd_, -1)) {}

// Any lock already held here is dropped before the other's lock is taken over.
LoopbackAddress& LoopbackAddress::operator=(LoopbackAddress&& other) noexcept {
    if (this != &other) {
        release();
        text_ = std::exchange(other.text_, {});
        lockFd_ = std::exchange(other.lockFd_, -1);
    }
    return *this;
}

LoopbackAddress::~LoopbackAddress() {
    release();
}

void LoopbackAddress::release() {
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
    lockFd_ = -1;
    text_.clear();
}

LoopbackAddress LoopbackAddress::reserve() {
    // 253 values counted up from 2 give 2 .. 254, which leaves out .0, .1 and .255.
    std::vector<int> candidates(253);
    std::iota(candidates.begin(), candidates.end(), 2);
    std::shuffle(candidates.begin(), candidates.end(), std::mt19937(std::random_device{}()));
    for (const int n : candidates) {
        const int fd = lockAddress(n);
        if (fd < 0) {
            continue;
        }
        const std::string address = "127.0.0." + std::to_string(n);
        if (canBind(address, kXmppPort, SOCK_STREAM) &&
            canBind(address, kSideChannelPort, SOCK_DGRAM)) {
            LoopbackAddress reserved;
            reserved.text_ = address;
            reserved.lockFd_ = fd;
            return reserved;
        }
        // The lock is given up when either port is taken, so another process may still try this N.
        close(fd);
    }
    return {};
}

bool isListening(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in addr = socketAddress(address, port);
    const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return up;
}

}  // namespace mireval::test
