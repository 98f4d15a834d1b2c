/*
 * Runs the project's Python service as a child process on a reserved loopback address, with its
 * state in a temporary folder, and drives the service's admin commands through the same script. A
 * process-wide map, guarded by a mutex, records each running service's certificate path by address
 * so that certificateOf() can find it from anywhere; startOn() and the destructor keep the map up
 * to date. With lowered limits, the service starts through a "python -c" program that sets module
 * attributes before running the script as __main__. admin() and the helpers built on it run the
 * script once per call against the same state folder and report success by exit status 0.
 */
#include "tests/support/LocalService.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace mireval::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kXmppPort = 5222;
constexpr int kAttempts = 5;

std::string servicePath() {
    return std::string(MIREVAL_SOURCE_DIR) + "/service/mireval_service.py";
}

// The certificates of the services this process runs, by address.
std::mutex g_certificatesMutex;
std::map<std::string, std::string> g_certificates;

}  // namespace

LocalService::LocalService(Limits lowered)
    : lowered_(std::move(lowered)), state_(makeTempFolder("mireval-service")) {
    // Each attempt reserves a fresh address; a launch that does not come up is stopped before the
    // next try.
    for (int attempt = 0; attempt < kAttempts && !running(); ++attempt) {
        startOn(LoopbackAddress::reserve());
    }
}

LocalService::~LocalService() {
    stop();
    forgetAddress();
    removeFolder(state_);
}

bool LocalService::startOn(LoopbackAddress address) {
    if (!address.valid() || state_.empty()) {
        return false;
    }
    // The old process is stopped and its map entry dropped before the address changes, so the map
    // never names an address this service no longer serves.
    process_.stop();
    forgetAddress();
    address_ = std::move(address);
    // The lock is held until the function returns, through launch(), so certificateOf() callers
    // wait while the service starts.
    std::lock_guard<std::mutex> lock(g_certificatesMutex);
    g_certificates[address_.text()] = certificatePath();
    return launch();
}

void LocalService::forgetAddress() {
    std::lock_guard<std::mutex> lock(g_certificatesMutex);
    if (address_.valid()) {
        g_certificates.erase(address_.text());
    }
}

std::string LocalService::certificatePath() const {
    return state_ + "/tls/" + address() + ".pem";
}

std::string LocalService::certificateOf(const std::string& address) {
    std::lock_guard<std::mutex> lock(g_certificatesMutex);
    const auto found = g_certificates.find(address);
    return found != g_certificates.end() ? found->second : std::string();
}

bool LocalService::launch() {
    std::vector<std::string> argv{kPython, servicePath()};
    if (!lowered_.empty()) {
        // The service run as its script, its limits lowered first.
        const std::string service = servicePath();
        std::string program = "import importlib, runpy, sys; sys.path.insert(0, '" +
                              service.substr(0, service.rfind('/')) + "'); ";
        // Each name is split at its last dot: a name "limits.MAX" with value "3" becomes
        // "importlib.import_module('mireval.limits').MAX = 3; ". The value is inserted as Python
        // source.
        for (const auto& [name, value] : lowered_) {
            const size_t dot = name.rfind('.');
            program += "importlib.import_module('mireval." + name.substr(0, dot) + "')." +
                       name.substr(dot + 1) + " = " + value + "; ";
        }
        // Setting argv[0] to the script's path lets the service see its own path, as if it had
        // been run directly.
        program += "sys.argv[0] = '" + service +
                   "'; runpy.run_path(sys.argv[0], "
                   "run_name='__main__')";
        argv = {kPython, "-c", program};
    }
    // The address and state options come after either form of the command.
    argv.insert(argv.end(), {"--address", address_.text(), "--state", state_});
    process_.start(argv, logPath());
    if (process_.waitUntilListening(address_.text(), kXmppPort, 15)) {
        return true;
    }
    process_.stop();
    return false;
}

bool LocalService::restart() {
    process_.stop();
    // The address and state folder are kept, so accounts and certificates survive the restart.
    return address_.valid() && launch();
}

bool LocalService::running() {
    return address_.valid() && process_.running();
}

std::string LocalService::jid(const std::string& phone) const {
    return phone + "@" + address();
}

std::string LocalService::log() const {
    return readTextFile(logPath());
}

int LocalService::admin(const std::vector<std::string>& args, const std::string& stdinText,
                        std::string* output) const {
    std::vector<std::string> argv{kPython, servicePath(), "--state", state_};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, stdinText, output);
}

bool LocalService::addAccount(const std::string& phone, const std::string& password) {
    // The password reaches the script on standard input, ended by a newline.
    return admin({"--add-account", phone}, password + "\n") == 0;
}

bool LocalService::setFlag(const std::string& phone, const std::string& name, bool on) {
    return admin({"--flag", phone, name, on ? "on" : "off"}) == 0;
}

bool LocalService::setNickname(const std::string& phone, const std::string& nickname) {
    return admin({"--nickname", phone, nickname}) == 0;
}

std::string LocalService::smsCodeFromLog(const std::string& phone) const {
    return smsCodeIn(log(), phone);
}

std::string LocalService::smsCodeIn(const std::string& text, const std::string& phone) {
    const std::string marker = "SMS code for " + phone + ": ";
    const auto at = text.rfind(marker);
    // The code is the four characters after the last marker: "SMS code for 5: 1234" yields "1234".
    return at == std::string::npos ? std::string() : text.substr(at + marker.size(), 4);
}

std::string LocalService::issueCode(const std::string& phone) {
    std::string output;
    if (admin({"--issue-code", phone}, "", &output) != 0) {
        return {};
    }
    // Trailing line ends are trimmed off the script's output, so only the code is returned.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

bool LocalService::setVersionHint(const std::string& version, const std::string& force,
                                  const std::string& text) {
    return admin({"--version-hint", version, force, text}) == 0;
}

bool LocalService::addPhoto(const std::string& phone, const std::string& hash,
                            const std::string& file) {
    return admin({"--add-photo", phone, hash, file}) == 0;
}

void LocalService::stop() {
    process_.stop();
}

}  // namespace mireval::test
