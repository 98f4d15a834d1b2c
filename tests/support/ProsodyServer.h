#pragma once

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackAddress.h"

namespace mireval::test {

// Prosody on a loopback address of its own: the virtual host is the address (the client's
// domain), rooms live on "conference.<address>", TLS uses a self-signed certificate made for
// this instance and required for every client. Started by the constructor, stopped by the
// destructor; configuration, data and logs live in a temporary folder.
class ProsodyServer {
  public:
    ProsodyServer();
    ~ProsodyServer();
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    bool running();
    const std::string& address() const { return address_.text(); }
    std::string jid(const std::string& phone) const;
    std::string roomHost() const { return "conference." + address(); }
    // The PEM certificate the server presents: the one a client must trust.
    std::string certificatePath() const { return folder_ + "/certs/cert.pem"; }
    std::string log() const;

    bool addAccount(const std::string& phone, const std::string& password);
    void stop();

  private:
    bool startOn(LoopbackAddress address);
    bool writeCertificate() const;
    bool writeConfig() const;
    std::string configPath() const { return folder_ + "/prosody.cfg.lua"; }

    LoopbackAddress address_;
    std::string folder_;
    ChildProcess process_;
};

}  // namespace mireval::test
