// Feeds arbitrary server input to a session of the client object: parsing, tracked-answer
// routing and the custom IQ dispatcher must survive whatever the server sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "core/xmpp/FakeConnection.h"

namespace {

constexpr const char* kDomain = "mireval.test";

FakeConnection* g_wire = nullptr;

CXmppClient& Client() {
    static CXmppClient* client = [] {
        auto* made = new CXmppClient();
        made->SetConnectionFactory([](gloox::ConnectionDataHandler* handler) {
            g_wire = new FakeConnection(handler);
            return g_wire;
        });
        made->SetAccount(kDomain, "13800000000");
        made->Jingle().SetCallPeer("13900000000@mireval.test");
        return made;
    }();
    return *client;
}

// A connected session with the stream open and one tracked request of each routed kind.
void OpenSession(CXmppClient& client) {
    client.ReleaseSession();
    client.InstallSession(client.NewLibraryClient(gloox::JID("13800000000@mireval.test/mv"), "pw"));
    client.RouteCustomIqs(*client.Session());
    // No TLS here: the library leaks its GnuTLS credentials with every client it deletes.
    client.Session()->setTls(gloox::TLSDisabled);
    client.Session()->connect(false);
    g_wire->deliver(FakeConnection::ServerStreamHeader(kDomain));
    auto* router = static_cast<CIqHandlerT<CXmppClient>*>(&client);
    for (int context = ContextAuthCode; context <= ContextPhotoData; ++context) {
        gloox::Tag request("iq");
        request.addAttribute("type", "get");
        request.addAttribute("id", "t" + std::to_string(context - ContextAuthCode));
        client.Session()->sendTracked(&request, router, context);
    }
    g_wire->takeSent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CXmppClient& client = Client();
    if (!client.IsSessionConnected()) {
        OpenSession(client);
    }
    g_wire->deliver(std::string(reinterpret_cast<const char*>(data), size));
    g_wire->takeSent();
    return 0;
}
