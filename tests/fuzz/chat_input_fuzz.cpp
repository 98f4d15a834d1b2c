// Arbitrary server input through the raw-block splitter, in pieces cut where the input says,
// and then through a session whose chat dispatcher and receipt handling are live.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CXmppClient.h"
#include "core/IJingleHandler.h"
#include "core/IMessageHandler.h"
#include "core/xmpp/RawBlockSplitter.h"
#include "tests/fuzz/FuzzSession.h"
#include "tests/support/FakeConnection.h"

namespace {

constexpr const char* kPeer = "13900000000@mireval.test";

// Touches every text it is given, so that a dangling pointer shows.
size_t Touch(const char* text) {
    size_t length = 0;
    while (text != nullptr && text[length] != '\0') {
        ++length;
    }
    return length;
}

class TouchingMessageHandler : public IMessageHandler {
  public:
    void OnMessage(const char* from, const char* text, const char* stamp) override {
        Touch(from), Touch(text), Touch(stamp);
    }
    void OnMessageAcked(const char* to, const char* text) override { Touch(to), Touch(text); }
    void OnMessageSendFailed(const char* to, const char* text) override { Touch(to), Touch(text); }
    void OnMessageSignal(const char* from, int, const char* hash) override {
        Touch(from), Touch(hash);
    }
    void OnNewFile(const char* from, const char* hash, int) override { Touch(from), Touch(hash); }
    void OnFileOffers(const OfflineFileInfo* files, int count) override {
        for (int i = 0; i < count; ++i) {
            Touch(files[i].from), Touch(files[i].hash), Touch(files[i].name), Touch(files[i].time);
        }
    }
    void OnFileReceived(const ReceivedFileInfo*) override {}
    void OnVibrate(const char* from) override { Touch(from); }
    void OnUiNotice(int, const char* body) override { Touch(body); }
    void OnFileSendProgress(const char*, const char*, const char*, int, int) override {}
    void OnFileTransferCancelled(const char*, const char*, const char*) override {}
    void OnFileReceiveProgress(const char*, const char*, int, int) override {}
    void OnFileTransferFailed(const char*, const char*) override {}
    void OnFileSendCancelled(const char* hash, const char* from) override {
        Touch(hash), Touch(from);
    }
};

class TouchingJingleHandler : public IJingleHandler {
  public:
    void OnCallRequest(const char* peer, int, int, const char* stamp) override {
        Touch(peer), Touch(stamp);
    }
    void OnIsCallingRequest(const char* peer) override { Touch(peer); }
    void OnMissedCall(const char* peer) override { Touch(peer); }
    void OnPeerOffline(const char* peer) override { Touch(peer); }
    void OnIllegalUser(const char* user) override { Touch(user); }
    void OnPeerVersionTooLow(const char* user) override { Touch(user); }
    void OnCallAccepted(const char* peer, int, int) override { Touch(peer); }
    void OnCallDeclined(const char* peer, int) override { Touch(peer); }
    void OnHangUp(const char* peer) override { Touch(peer); }
    void OnVoiceReady(const char* peer) override { Touch(peer); }
    void OnVoiceData(const char*, const char*, int) override {}
    void OnCallFailed(int) override {}
};

CXmppClient& Client() {
    static TouchingMessageHandler messages;
    static TouchingJingleHandler calls;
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
