// Feeds arbitrary server input to a session of the client object: parsing, tracked-answer
// routing and the custom IQ dispatcher must survive whatever the server sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/support/FakeConnection.h"

namespace {

CXmppClient& Client() {
    static CXmppClient* client = [] {
        CXmppClient* made = fuzz::NewClient();
        made->Jingle().SetCallPeer("13900000000@mireval.test");
        return made;
    }();
    return *client;
}

// A connected session with the stream open and one tracked request of each routed kind.
void OpenSession(CXmppClient& client) {
    fuzz::InstallSession(client);
    fuzz::ConnectSession(client);
    auto* router = static_cast<CIqHandlerT<CXmppClient>*>(&client);
    for (int context = ContextAuthCode; context <= ContextPhotoData; ++context) {
        gloox::Tag request("iq");
        request.addAttribute("type", "get");
        request.addAttribute("id", "t" + std::to_string(context - ContextAuthCode));
        client.Session()->sendTracked(&request, router, context);
    }
    fuzz::Wire()->takeSent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CXmppClient& client = Client();
    if (!client.IsSessionConnected()) {
        OpenSession(client);
    }
    fuzz::Wire()->deliver(std::string(reinterpret_cast<const char*>(data), size));
    fuzz::Wire()->takeSent();
    return 0;
}
