#pragma once

struct OfflineFileInfo;
struct ReceivedFileInfo;

// Signal kinds of SendChatState and IMessageHandler::OnMessageSignal.
enum ChatSignalKind {
    SignalTyping = 0,
    SignalRecording = 1,
    SignalStopped = 2,
    SignalChatOpened = 3,
    SignalChatLeft = 4,
    SignalFileReceived = 5,
    SignalFileRejected = 6,
};

// Chat message and file-transfer events, implemented by the application.
class IMessageHandler {
  public:
    // stamp: delivery time, null for a live message.
    virtual void OnMessage(const char* from, const char* text, const char* stamp) = 0;
    virtual void OnMessageAcked(const char* to, const char* text) = 0;
    virtual void OnMessageSendFailed(const char* to, const char* text) = 0;
    // kind: a ChatSignalKind; hash only for SignalFileReceived and SignalFileRejected, else null.
    virtual void OnMessageSignal(const char* from, int kind, const char* hash) = 0;
    virtual void OnNewFile(const char* from, const char* hash, int kind) = 0;
    virtual void OnFileOffers(const OfflineFileInfo* files, int count) = 0;
    virtual void OnFileReceived(const ReceivedFileInfo* file) = 0;
    virtual void OnVibrate(const char* from) = 0;
    virtual void OnUiNotice(int zero, const char* body) = 0;
    virtual void OnFileSendProgress(const char* path, const char* hash, const char* jid, int sent,
                                    int size) = 0;
    virtual void OnFileTransferCancelled(const char* path, const char* hash, const char* jid) = 0;
    virtual void OnFileReceiveProgress(const char* hash, const char* from, int received,
                                       int size) = 0;
    virtual void OnFileTransferFailed(const char* hash, const char* jid) = 0;
    virtual void OnFileSendCancelled(const char* hash, const char* from) = 0;
    // Never called by the core.
    virtual void Reserved14() {}
    // The server took the text to `to` (its stream-management ack): it keeps the text for the
    // recipient, whose receipt (OnMessageAcked) may come much later. A text the server took is
    // neither resent nor reported failed.
    virtual void OnMessageTaken(const char* /*to*/, const char* /*text*/) {}
    // A received text with the id it came under (the core calls this one); as OnMessage unless
    // the application also keeps the id.
    virtual void OnMessageWithId(const char* from, const char* /*id*/, const char* text,
                                 const char* stamp) {
        OnMessage(from, text, stamp);
    }
    // A downloaded one-to-one file (the core calls this one): as OnFileReceived, after which the
    // core sends the file's receipt to its sender, which also lets the server forget the file.
    // Non-zero when the application confirms the file itself instead, once it has stored it
    // (IXmppClient::ConfirmOfflineFile): until then the server keeps offering it.
    virtual int OnFileReceivedUnconfirmed(const ReceivedFileInfo* file) {
        OnFileReceived(file);
        return 0;
    }

  protected:
    ~IMessageHandler() = default;
};
