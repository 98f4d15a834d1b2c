/*
 * Gates every status sent to the peer on its online state and the already-told flag, and drives
 * the typing and stopped pair with the textChange_ counter: textDidChange starts it at 1 and each
 * tick advances it.
 */
#include "Classes/Chat/ChatSignals.h"

int ChatSignals::sendStatusToOthers(int code) {
    if (!othersIsOnline_)
        return -1;
    if (code == SignalChatOpened) {
        if (alreadySendStatus_)
            return -1;
        alreadySendStatus_ = true;
    } else if (code == SignalChatLeft) {
        if (!alreadySendStatus_)
            return -1;
        alreadySendStatus_ = false;
    }
    return send_ ? send_(code) : -1;
}

int ChatSignals::textDidChange(bool empty) {
    int result = -1;
    if (!empty && textChange_ == 0) {
        result = sendStatusToOthers(SignalTyping);
        textChange_ = 1;
    }
    // A change while counting pulls the counter back to 2, so "stopped" comes on the fifth quiet
    // tick after it. Counting from 1, it comes on the sixth.
    if (textChange_ > 1)
        textChange_ = 2;
    return result;
}

int ChatSignals::tick() {
    int result = -1;
    if (textChange_ > 5) {
        result = sendStatusToOthers(SignalStopped);
        textChange_ = 0;
    }
    if (textChange_ > 0)
        ++textChange_;
    return result;
}

void ChatSignals::setOthersIsOnline(bool online) {
    othersIsOnline_ = online;
    if (!online) {
        othersInChatView_ = false;
        // An offline peer has forgotten this chat; it is told again when it comes back.
        alreadySendStatus_ = false;
    }
}
