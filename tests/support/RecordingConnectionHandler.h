#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/IConnectionHandler.h"
#include "core/IXmppClient.h"

// Records every connection event as a short text ("connecting", "logged-in", "error 16",
// "version 2.4 0 notes", ...), in order, for tests that follow a whole exchange; the keys handed
// to the device apart, by user.
class RecordingConnectionHandler : public IConnectionHandler {
  public:
    std::vector<std::string> events;
    std::map<std::string, std::string> deviceKeys;

    // Runs OnTimer on client until an event equal to wanted was recorded or seconds passed.
    bool PumpUntil(IXmppClient& client, const std::string& wanted, double seconds = 10);
    bool Has(const std::string& event) const;
    // The events so far as one line, for failure messages.
    std::string Describe() const;

    void OnConnecting() override { events.push_back("connecting"); }
    void OnRegisterSucceeded() override { events.push_back("register-ok"); }
    void OnRegisterFailed() override { events.push_back("register-failed"); }
    void OnAlreadyRegistered() override { events.push_back("already-registered"); }
    void OnLoggedIn() override { events.push_back("logged-in"); }
    void OnLoginFailed(int code) override {
        events.push_back("login-failed " + std::to_string(code));
    }
    void OnSetPasswordSucceeded() override { events.push_back("set-password-ok"); }
    void OnSetPasswordFailed() override { events.push_back("set-password-failed"); }
    void OnPasswordSet() override { events.push_back("password-set"); }
    void OnResetPassword(int flag) override { events.push_back("reset " + std::to_string(flag)); }
    void OnPassword(const char* password) override {
        events.push_back(std::string("password ") + password);
    }
    void OnInvalidUser() override { events.push_back("invalid-user"); }
    void OnConnectionError(int code) override { events.push_back("error " + std::to_string(code)); }
    void OnRegisterError(int code) override {
        events.push_back("register-error " + std::to_string(code));
    }
    // "auth-code 'code' reset invalid"
    void OnAuthCode(const char* code, int resetFlag, int invalidUserFlag) override {
        events.push_back(std::string("auth-code '") + code + "' " + std::to_string(resetFlag) +
                         " " + std::to_string(invalidUserFlag));
    }
    void OnAuthCodeError(int code) override {
        events.push_back("auth-code-error " + std::to_string(code));
    }
    // "server-list host host ..."
    void OnServerList(const char* const* hosts, int count) override {
        std::string text = "server-list";
        for (int i = 0; i < count; ++i) {
            text += std::string(" ") + hosts[i];
        }
        events.push_back(text);
    }
    void Reserved14(int result) override {
        events.push_back("registration-result " + std::to_string(result));
    }
    void OnVersionInfo(const char* version, int mustUpdate, const char* description) override {
        events.push_back(std::string("version ") + version + " " + std::to_string(mustUpdate) +
                         " " + description);
    }
    void OnProfileIncomplete() override { events.push_back("profile-incomplete"); }
    void OnPrtValue(int value) override { events.push_back("prt " + std::to_string(value)); }
    void OnDeviceKey(const char* user, const char* key) override { deviceKeys[user] = key; }
};
