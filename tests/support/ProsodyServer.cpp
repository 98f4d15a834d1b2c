/*
 * Runs a private Prosody instance for tests. It reserves a loopback address, writes a self-signed
 * certificate and a configuration into a temporary folder, starts prosody in the foreground, and
 * waits until it accepts connections on the XMPP port. Accounts are added through prosodyctl
 * against the same configuration file, so they land in this instance's own data folder. stop()
 * ends the process, and the destructor also removes the folder.
 */
#include "tests/support/ProsodyServer.h"

#include <sys/stat.h>

#include <fstream>

namespace mireval::test {
namespace {

constexpr int kXmppPort = 5222;
// At most five addresses are tried, so the constructor can finish with running() still false.
constexpr int kAttempts = 5;

}  // namespace

ProsodyServer::ProsodyServer() : folder_(makeTempFolder("mireval-prosody")) {
    // The loop ends at the first attempt after which running() holds.
    for (int attempt = 0; attempt < kAttempts && !running(); ++attempt) {
        startOn(LoopbackAddress::reserve());
    }
}

ProsodyServer::~ProsodyServer() {
    stop();
    removeFolder(folder_);
}

bool ProsodyServer::startOn(LoopbackAddress address) {
    if (!address.valid() || folder_.empty()) {
        return false;
    }
    // The earlier process is stopped before address_ is replaced, because the move assignment
    // releases the old address's lock.
    process_.stop();
    address_ = std::move(address);
    // mkdir errors are ignored, so a retry in the same folder reuses subfolders that already
    // exist.
    mkdir((folder_ + "/data").c_str(), 0700);
    mkdir((folder_ + "/certs").c_str(), 0700);
    if (!writeCertificate() || !writeConfig()) {
        return false;
    }
    // -F keeps prosody in the foreground, so the tracked child is the server itself. Its stdout
    // goes to stdout.log, apart from the prosody.log that log() reads.
    process_.start({"/usr/bin/prosody", "--config", configPath(), "-F"}, folder_ + "/stdout.log");
    if (process_.waitUntilListening(address_.text(), kXmppPort, 20)) {
        return true;
    }
    process_.stop();
    return false;
}

bool ProsodyServer::writeCertificate() const {
    const std::string certs = folder_ + "/certs";
    const std::string subject = "/CN=" + address();
    // The certificate names the address both as an IP and as a DNS name, so verification against
    // the domain string succeeds whichever form a client checks.
    const std::string names = "subjectAltName=IP:" + address() + ",DNS:" + address();
    return runCommand({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                       "-keyout", certs + "/key.pem", "-out", certs + "/cert.pem", "-days", "2",
                       "-subj", subject, "-addext", names},
                      "") == 0;
}

bool ProsodyServer::writeConfig() const {
    std::ofstream config(configPath());
    const std::string& host = address();
    // Only the client port is opened, and only on the reserved address. Every other port list is
    // empty and s2s is disabled, so instances on different addresses cannot collide.
    config << "pidfile = \"" << folder_ << "/prosody.pid\"\n"
           << "data_path = \"" << folder_ << "/data\"\n"
           << "certificates = \"" << folder_ << "/certs\"\n"
           << "run_as_root = true\n"
           << "interfaces = { \"" << host << "\" }\n"
           << "local_interfaces = { \"" << host << "\" }\n"
           << "c2s_ports = { " << kXmppPort << " }\n"
           << "s2s_ports = { }\nc2s_direct_tls_ports = { }\nhttp_ports = { }\nhttps_ports = { }\n"
           << "admin_socket = \"" << folder_ << "/admin.sock\"\n"
           << "log = { debug = \"" << folder_ << "/prosody.log\" }\n"
           << "authentication = \"internal_hashed\"\n"
           << "storage = \"internal\"\n"
           << "c2s_require_encryption = true\n"
           << "allow_unencrypted_plain_auth = false\n"
           << "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"disco\", \"ping\",\n"
           << "  \"vcard\", \"private\", \"privacy_lists\", \"presence\", \"offline\", "
              "\"posix\" }\n"
           << "modules_disabled = { \"s2s\" }\n"
           << "ssl = { certificate = \"" << folder_ << "/certs/cert.pem\", key = \"" << folder_
           << "/certs/key.pem\" }\n"
           << "VirtualHost \"" << host << "\"\n"
           << "Component \"" << roomHost() << "\" \"muc\"\n";
    // False when the file could not be opened or written.
    return static_cast<bool>(config);
}

bool ProsodyServer::running() {
    return address_.valid() && process_.running();
}

std::string ProsodyServer::jid(const std::string& phone) const {
    return phone + "@" + address();
}

// This is the debug log file named in writeConfig.
std::string ProsodyServer::log() const {
    return readTextFile(folder_ + "/prosody.log");
}

bool ProsodyServer::addAccount(const std::string& phone, const std::string& password) {
    // prosodyctl register takes user, host and password, and its exit status 0 is taken as
    // success.
    return runCommand({"/usr/bin/prosodyctl", "--config", configPath(), "register", phone,
                       address(), password},
                      "") == 0;
}

void ProsodyServer::stop() {
    process_.stop();
}

}  // namespace mireval::test
