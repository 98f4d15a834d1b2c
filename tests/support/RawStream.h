#pragma once

#include <string>

namespace mireval::test {

// A bare TCP client of a test server's XMPP port, for input no well-behaved client sends.
// Usage: RawStream raw(service.address()); raw.Send("<stream:stream ..."); raw.ReadUntil("...");
class RawStream {
  public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), small to make the
    // server's answers back up.
    explicit RawStream(const std::string& address, int port = 5222, int receiveBuffer = 0);
    ~RawStream();
    RawStream(const RawStream&) = delete;
    RawStream& operator=(const RawStream&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Writes all of bytes; false when the server closed the connection or stopped reading.
    bool Send(const std::string& bytes);
    // Reads until the text received so far holds wanted; false when the connection closed or
    // seconds passed first.
    bool ReadUntil(const std::string& wanted, double seconds = 10);
    // Reads until the server closes the connection; false when seconds passed first.
    bool ClosedWithin(double seconds = 10);
    // Everything received so far.
    const std::string& received() const { return received_; }

    // Opens a stream logged in as phone through the header login with an SMS code of the
    // service's (see LocalService::issueCode); false when the login is not accepted. prolog
    // goes between the XML declaration and the opening element.
    bool LogInWithCode(const std::string& domain, const std::string& phone, const std::string& code,
                       const std::string& prolog = "");

  private:
    // Reads what arrives within seconds; false once the server closed the connection.
    bool ReadSome(double seconds);

    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

}  // namespace mireval::test
