// Feeds arbitrary server input to a session of the client object, configured as a login leaves
// it: parsing, tracked-answer routing, the custom IQ dispatcher and the roster, presence,
// privacy-list, room and chat handlers must survive whatever the server sends unasked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/fuzz/TouchingHandlers.h"
#include "tests/support/FakeConnection.h"

namespace {

CXmppClient& Client() {
    static fuzz::TouchingMessageHandler messages;
    static fuzz::TouchingRosterHandler roster;
    static fuzz::TouchingUserinfoHandler profiles;
    static fuzz::TouchingRoomHandler rooms;
    static fuzz::TouchingJingleHandler calls;
    static CXmppClient* client = [] {
        CXmppClient* made = fuzz::NewClient();
        made->SetMessageHandler(&messages);
        made->SetRosterHandler(&roster);
        made->SetUserinfoHandler(&profiles);
        made->SetMUCRoomHandler(&rooms);
        made->SetJingleHandler(&calls);
        made->Jingle().SetCallPeer("13900000000@mireval.test");
        return made;
    }();
    return *client;
}

// A connected session with the stream open and one tracked request of each routed kind.
void OpenSession(CXmppClient& client) {
    fuzz::InstallSession(client);
    fuzz::ConnectSession(client);
    client.ConfigureSession(*client.Session(), 1);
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
