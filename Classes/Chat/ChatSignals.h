#pragma once

#include <functional>

#include "Classes/Bridges/MessageNoticeCodes.h"  // the core's ChatSignalKind

// What a one-to-one chat screen tells the peer about itself (typing, talking, stopped, in the
// chat, left it) and knows of the peer (online, in this chat). Nothing is told to a peer who is
// offline; "left the chat" only follows "in the chat", which is told once until then. Typing is
// told on the first change after a reset and "stopped" once the one-second tick has counted
// more than five seconds without a change. Main thread only.
class ChatSignals {
  public:
    // `send` hands a code (a ChatSignalKind of the core) to the core and returns its result.
    explicit ChatSignals(std::function<int(int code)> send) : send_(std::move(send)) {}

    // Tells the peer `code` by the rules above; the core's result, or -1 when nothing was sent.
    int sendStatusToOthers(int code);

    // The user starts editing: the typing counter restarts.
    void beginEditing() { textChange_ = 0; }
    // The text changed; `empty` when the field is now empty. The core's result of a typing
    // signal, or -1 when none was sent.
    int textDidChange(bool empty);
    // The one-second tick (userStopInput): the core's result of a stopped signal, or -1.
    int tick();
    // A text was sent: the next change counts as new typing, without a stopped signal.
    void textSent() { textChange_ = 0; }

    // The peer came online or went offline.
    void setOthersIsOnline(bool online);
    void setOthersInChatView(bool inChat) { othersInChatView_ = inChat; }
    bool othersIsOnline() const { return othersIsOnline_; }
    bool othersInChatView() const { return othersInChatView_; }
    bool alreadySendStatus() const { return alreadySendStatus_; }
    int textChange() const { return textChange_; }

  private:
    std::function<int(int code)> send_;
    bool othersIsOnline_ = false;
    bool othersInChatView_ = false;
    bool alreadySendStatus_ = false;
    int textChange_ = 0;
};
