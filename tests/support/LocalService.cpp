#include "tests/support/LocalService.h"

#include <vector>

namespace mireval::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kXmppPort = 5222;
constexpr int kAttempts = 5;

std::string servicePath() {
    return std::string(MIREVAL_SOURCE_DIR) + "/service/mireval_service.py";
}

}  // namespace

LocalService::LocalService() : state_(makeTempFolder("mireval-service")) {
    for (int attempt = 0; attempt < kAttempts && !running(); ++attempt) {
        startOn(LoopbackAddress::reserve());
    }
}

LocalService::~LocalService() {
    stop();
    removeFolder(state_);
}

bool LocalService::startOn(LoopbackAddress address) {
    if (!address.valid() || state_.empty()) {
        return false;
    }
    process_.stop();
    address_ = std::move(address);
    return launch();
}

bool LocalService::launch() {
    process_.start({kPython, servicePath(), "--address", address_.text(), "--state", state_},
                   logPath());
    if (process_.waitUntilListening(address_.text(), kXmppPort, 15)) {
        return true;
    }
    process_.stop();
    return false;
}

bool LocalService::restart() {
    process_.stop();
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
    return at == std::string::npos ? std::string() : text.substr(at + marker.size(), 4);
}

std::string LocalService::issueCode(const std::string& phone) {
    std::string output;
    if (admin({"--issue-code", phone}, "", &output) != 0) {
        return {};
    }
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
