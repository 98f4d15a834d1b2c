#pragma once

#include "core/IMessageHandler.h"

// The codes the message and room bridges post: a message's "MessageType" and, for a one-to-one
// peer, the "Status" of HandleMessageStatusNotification. Rows store the type as it came, so the
// values never change.

// A message's "MessageType", stored as MessageTabel's "MessageType"; file kinds keep the core's
// numbers.
enum ChatMessageType {
    ChatMessageTypeText = 0,
    ChatMessageTypeImage = 1,
    ChatMessageTypeVoice = 2,
    // A zipped web page; the row's text is the path of the page inside it.
    ChatMessageTypeWebPage = 5,
    ChatMessageTypeVibration = 6,
};

// The "Status" of HandleMessageStatusNotification for a one-to-one peer ("StatusFrom" NO): the
// peer's signals as the core reports them, then the bridge's own delivery events.
enum ChatStatusEvent {
    ChatStatusEventTyping = SignalTyping,
    ChatStatusEventRecording = SignalRecording,
    ChatStatusEventStopped = SignalStopped,
    ChatStatusEventOpenedChat = SignalChatOpened,
    ChatStatusEventLeftChat = SignalChatLeft,
    ChatStatusEventFileReceived = SignalFileReceived,  // with "FileHash"
    ChatStatusEventSendFailed = 6,                     // with "Message"
    ChatStatusEventAcknowledged = 7,                   // with "Message"
    ChatStatusEventUploadDropped = 8,                  // with "FilePath"
    ChatStatusEventDownloadFailed = 9,
    ChatStatusEventSenderCancelled = 10,
    ChatStatusEventTaken = 11,  // the server keeps the text for its recipient; with "Message"
};
