// Arbitrary server input through the raw-block splitter, in pieces cut where the input says,
// and then through a session whose chat dispatcher and receipt handling are live.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "core/xmpp/RawBlockSplitter.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/fuzz/TouchingHandlers.h"
#include "tests/support/FakeConnection.h"

namespace {

constexpr const char* kPeer = "13900000000@mireval.test";

CXmppClient& Client() {
    static fuzz::TouchingMessageHandler messages;
    static fuzz::TouchingJingleHandler calls;
    static CXmppClient* client = [] {
        CXmppClient* made = fuzz::NewClient();
        made->SetMessageHandler(&messages);
        made->SetJingleHandler(&calls);
        made->Jingle().SetCallPeer(kPeer);
        return made;
    }();
    return *client;
}

void OpenSession(CXmppClient& client) {
    fuzz::InstallSession(client);
    client.Session()->registerMessageHandler(static_cast<CMessageHandlerT<CXmppClient>*>(&client));
    fuzz::ConnectSession(client);
}

// Input without a frame start must reach the parser unchanged, however it is cut.
void CheckSplitter(const std::string& input) {
    RawBlockSplitter splitter;
    const size_t cut =
        input.empty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size() + 1);
    std::string parsed = splitter.split(input.substr(0, cut));
    parsed += splitter.split(input.substr(cut));
    std::string data;
    for (const RawBlock& block : splitter.blocks()) {
        splitter.takeBlock(data, block.offset, block.size);
        break;
    }
    if (input.find('\xFE') == std::string::npos && parsed != input) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckSplitter(input);

    CXmppClient& client = Client();
    if (!client.IsSessionConnected()) {
        OpenSession(client);
    }
    if (client.PendingMessages().size() < 4) {
        client.SendChat(kPeer, "pending");
    }
    fuzz::Wire()->deliver(input);
    if (client.Session() != nullptr) {
        std::string block;
        client.Session()->takeBlock(block, 0, 0);
    }
    fuzz::Wire()->takeSent();
    return 0;
}
