/*
 * Runs a Python script as a child process that plays an XMPP server on a loopback address. In a
 * temporary folder, openssl makes two self-signed certificates for that address: "trusted", whose
 * path tests hand to the client, and "other". The Offer chooses which one is presented, or none
 * when TLS is off, along with the SASL mechanisms and SCRAM iteration count passed to the script.
 * The script writes what it received into files under record, which the reader methods return.
 */
#include "tests/support/FakeXmppServer.h"

#include <sys/stat.h>

#include <vector>

namespace mireval::test {
namespace {

constexpr int kXmppPort = 5222;
constexpr int kStartSeconds = 20;

std::string scriptPath() {
    return std::string(MIREVAL_SOURCE_DIR) + "/tests/support/fake_xmpp_server.py";
}

// A self-signed certificate and its key for address in folder (cert.pem, key.pem).
bool writeCertificate(const std::string& folder, const std::string& address) {
    // A folder that already exists is fine here; the result depends only on openssl's exit status.
    mkdir(folder.c_str(), 0700);
    return runCommand({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", folder + "/key.pem",
                       "-out", folder + "/cert.pem", "-days", "2", "-subj", "/CN=" + address,
                       "-addext", "subjectAltName=IP:" + address + ",DNS:" + address},
                      "") == 0;
}

}  // namespace

FakeXmppServer::FakeXmppServer(const Offer& offer)
    : reserved_(LoopbackAddress::reserve()),
      address_(reserved_.text()),
      folder_(makeTempFolder("mireval-fake-server")) {
    // Without a reserved address, no server process is started.
    if (reserved_.valid()) {
        start(offer);
    }
}

FakeXmppServer::FakeXmppServer(const std::string& address, const Offer& offer)
    : address_(address), folder_(makeTempFolder("mireval-fake-server")) {
    start(offer);
}

FakeXmppServer::~FakeXmppServer() {
    process_.stop();
    removeFolder(folder_);
}

bool FakeXmppServer::start(const Offer& offer) {
    const std::string record = folder_ + "/record";
    mkdir(record.c_str(), 0700);
    if (!writeCertificate(folder_ + "/trusted", address_) ||
        !writeCertificate(folder_ + "/other", address_)) {
        return false;
    }
    std::vector<std::string> argv{"/usr/bin/python3", scriptPath(),
                                  "--address",        address_,
                                  "--record",         record,
                                  "--mechanisms",     offer.mechanisms,
                                  "--iterations",     std::to_string(offer.iterations)};
    if (offer.tls) {
        // Only the chosen certificate and key are passed; with TLS off the script gets none.
        const std::string presented = folder_ + (offer.trustedCertificate ? "/trusted" : "/other");
        argv.insert(argv.end(),
                    {"--certificate", presented + "/cert.pem", "--key", presented + "/key.pem"});
    }
    process_.start(argv, folder_ + "/server.log");
    // Waits up to kStartSeconds for the script to accept connections on port 5222.
    return process_.waitUntilListening(address_, kXmppPort, kStartSeconds);
}

bool FakeXmppServer::running() {
    // An empty address counts as not running, whatever the process does.
    return !address_.empty() && process_.running();
}

std::string FakeXmppServer::receivedInClear() const {
    return readTextFile(folder_ + "/record/clear");
}

std::string FakeXmppServer::receivedOverTls() const {
    return readTextFile(folder_ + "/record/secured");
}

std::string FakeXmppServer::events() const {
    return readTextFile(folder_ + "/record/events");
}

}  // namespace mireval::test
