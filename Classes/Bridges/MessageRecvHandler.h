#pragma once

#include "core/IMessageHandler.h"

#include <memory>

class ReceivedFileQueue;

// Turns the core's chat-message and file-transfer events into HandleMessageNotification,
// HandleMessageStatusNotification, HaveNewFileNotification and HanldeFileProgressNotification
// posts. Every dictionary travels as the notification's userInfo. The notices of received files
// go through a ReceivedFileQueue, in the order the files came.
class MessageRecvHandler : public IMessageHandler {
  public:
    // With a queue of received files of its own.
    MessageRecvHandler();
    // With the queue of received files it shares with the room handler.
    explicit MessageRecvHandler(ReceivedFileQueue& files);
    ~MessageRecvHandler();
    MessageRecvHandler(const MessageRecvHandler&) = delete;
    MessageRecvHandler& operator=(const MessageRecvHandler&) = delete;

    void OnMessage(const char* from, const char* text, const char* stamp) override;
    // As OnMessage, with the id under "MessageId".
    void OnMessageWithId(const char* from, const char* id, const char* text,
                         const char* stamp) override;
    // "Status" ChatStatusEventTaken with the text under "Message".
    void OnMessageTaken(const char* to, const char* text) override;
    void OnMessageAcked(const char* to, const char* text) override;
    void OnMessageSendFailed(const char* to, const char* text) override;
    void OnMessageSignal(const char* from, int kind, const char* hash) override;
    void OnNewFile(const char* from, const char* hash, int kind) override;
    // One HaveNewFileNotification per offer, in order, under "OfflineFile": {"From", "FileHash",
    // "FileName", "Time", "Type", "FileSize", "GroupId", "GroupCount", "GroupIndex"}.
    void OnFileOffers(const OfflineFileInfo* files, int count) override;
    void OnFileReceived(const ReceivedFileInfo* file) override;
    // A file whose notice waits in the queue (a large picture's preview is being made, or a file
    // before it waits) is confirmed by the store once its row holds it: its notice carries
    // "ConfirmFileWhenStored", and 1 comes back. A file stored in this call leaves its receipt
    // to the core (0).
    int OnFileReceivedUnconfirmed(const ReceivedFileInfo* file) override;
    void OnVibrate(const char* from) override;
    void OnUiNotice(int zero, const char* body) override;
    void OnFileSendProgress(const char* path, const char* hash, const char* jid, int sent,
                            int size) override;
    void OnFileTransferCancelled(const char* path, const char* hash, const char* jid) override;
    void OnFileReceiveProgress(const char* hash, const char* from, int received, int size) override;
    void OnFileTransferFailed(const char* hash, const char* jid) override;
    void OnFileSendCancelled(const char* hash, const char* from) override;

  private:
    std::unique_ptr<ReceivedFileQueue> ownFiles_;
    ReceivedFileQueue& files_;
};
