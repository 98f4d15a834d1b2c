// Feeds arbitrary server input to a login in progress: the server's opening element with its
// login answer, stream errors and whatever follows must end in a code, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "core/IConnectionHandler.h"
#include "tests/support/FakeConnection.h"

namespace {

// Takes every event and drops it.
class Ignore : public IConnectionHandler {
  public:
    void OnConnecting() override {}
    void OnRegisterSucceeded() override {}
    void OnRegisterFailed() override {}
    void OnAlreadyRegistered() override {}
    void OnLoggedIn() override {}
    void OnLoginFailed(int) override {}
    void OnSetPasswordSucceeded() override {}
    void OnSetPasswordFailed() override {}
    void OnPasswordSet() override {}
    void OnResetPassword(int) override {}
    void OnPassword(const char*) override {}
    void OnInvalidUser() override {}
    void OnConnectionError(int) override {}
    void OnRegisterError(int) override {}
    void OnAuthCode(const char*, int, int) override {}
    void OnAuthCodeError(int) override {}
    void OnServerList(const char* const*, int) override {}
    void OnVersionInfo(const char*, int, const char*) override {}
    void OnProfileIncomplete() override {}
    void OnPrtValue(int) override {}
};

FakeConnection* g_wire = nullptr;

CXmppClient& Client() {
    static Ignore events;
    static CXmppClient* client = [] {
        auto* made = new CXmppClient();
        made->SetTrustedCertificate(FakeConnection::TrustedAuthority());
        made->SetConnectionFactory([](gloox::ConnectionDataHandler* handler) {
            g_wire = new FakeConnection(handler);
            return g_wire;
        });
        made->SetConnectionHandler(&events);
        return made;
    }();
    return *client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    CXmppClient& client = Client();
    // The first byte picks a password login or an SMS-code login (which may be accepted in the
    // header); the rest is what the server sends.
    client.Login("13800000000@mireval.test", data[0] & 1 ? "1234" : "secret", 2, "d", "v",
                 data[0] & 2);
    g_wire->queueInput(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    client.OnTimer();
    client.OnTimer();
    client.KeepAlive(0);
    g_wire->takeSent();
    return 0;
}
