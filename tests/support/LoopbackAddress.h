#pragma once

#include <string>

namespace mireval::test {

// A loopback address 127.0.0.N reserved for one test server: held under a lock file so that
// concurrent test processes never pick the same N, and checked free on the XMPP and UDP
// side-channel ports. Released when destroyed.
class LoopbackAddress {
  public:
    LoopbackAddress() = default;
    LoopbackAddress(LoopbackAddress&& other) noexcept;
    LoopbackAddress& operator=(LoopbackAddress&& other) noexcept;
    LoopbackAddress(const LoopbackAddress&) = delete;
    LoopbackAddress& operator=(const LoopbackAddress&) = delete;
    ~LoopbackAddress();

    // Reserves a free address among 127.0.0.2 .. 127.0.0.254 (random order); invalid when none.
    static LoopbackAddress reserve();

    bool valid() const { return !text_.empty(); }
    const std::string& text() const { return text_; }

  private:
    void release();

    std::string text_;
    int lockFd_ = -1;
};

// True when a TCP connection to address:port succeeds.
bool isListening(const std::string& address, int port);

}  // namespace mireval::test
