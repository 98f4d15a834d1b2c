// Feeds arbitrary server input to a login in progress: the server's opening element with its
// login answer, stream errors and whatever follows must end in a code, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "tests/fuzz/TouchingHandlers.h"
#include "tests/support/FakeConnection.h"

namespace {

FakeConnection* g_wire = nullptr;

CXmppClient& Client() {
    static fuzz::TouchingConnectionHandler events;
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
