#pragma once

#include <string>
#include <vector>

#include "core/IMessageHandler.h"

// Records chat events as short texts, in order, for tests that follow a whole exchange:
// "message <from> <text> <stamp or ->", "acked <to> <text>", "taken <to> <text>" (the server
// keeps it), "failed <to> <text>",
// "signal <from> <kind> <hash or ->", "vibrate <from>".
class RecordingMessageHandler : public IMessageHandler {
  public:
    std::vector<std::string> events;

    bool Has(const std::string& event) const;
    size_t Count(const std::string& event) const;
    // The first event that starts with prefix ("" when none).
    std::string Find(const std::string& prefix) const;
    // Whether a chat text from a sender starting with from holds " text " (text as a word).
    bool HasMessage(const std::string& from, const std::string& text) const;

    void OnMessage(const char* from, const char* text, const char* stamp) override;
    void OnMessageAcked(const char* to, const char* text) override;
    void OnMessageTaken(const char* to, const char* text) override;
    void OnMessageSendFailed(const char* to, const char* text) override;
    void OnMessageSignal(const char* from, int kind, const char* hash) override;
    void OnVibrate(const char* from) override;
    void OnNewFile(const char*, const char*, int) override {}
    void OnFileOffers(const OfflineFileInfo*, int) override {}
    void OnFileReceived(const ReceivedFileInfo*) override {}
    void OnUiNotice(int, const char*) override {}
    void OnFileSendProgress(const char*, const char*, const char*, int, int) override {}
    void OnFileTransferCancelled(const char*, const char*, const char*) override {}
    void OnFileReceiveProgress(const char*, const char*, int, int) override {}
    void OnFileTransferFailed(const char*, const char*) override {}
    void OnFileSendCancelled(const char*, const char*) override {}
};
