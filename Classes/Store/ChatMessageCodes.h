#pragma once

// The codes a chat message row carries and the peer and delivery events that change them. The
// values are stored in the database and read by every chat screen and cell: never renumber.

// MessageTabel's "MessageType"; file kinds keep the core's numbers.
enum ChatMessageType {
    ChatMessageTypeText = 0,
    ChatMessageTypeImage = 1,
    ChatMessageTypeVoice = 2,
    // A zipped web page; the row's text is the path of the page inside it.
    ChatMessageTypeWebPage = 5,
    ChatMessageTypeVibration = 6,
};

// MessageTabel's "MessageStatus".
enum ChatMessageStatus {
    ChatMessageStatusWaiting = 0,        // outgoing, not yet acknowledged
    ChatMessageStatusPeerOffline = 1,    // taken by the server, or acknowledged while the peer
                                         // was offline
    ChatMessageStatusPeerOnline = 2,     // acknowledged while the peer was online
    ChatMessageStatusRead = 3,           // acknowledged with the chat open, or opened later
    ChatMessageStatusFailed = 4,         // outgoing, not delivered
    ChatMessageStatusReceived = 5,       // incoming, stored
    ChatMessageStatusFileAnnounced = 6,  // incoming file, not yet downloaded
    ChatMessageStatusPreviewOnly = 7,    // incoming image: the preview is here, not the original
    ChatMessageStatusCancelled = 8,      // the sender cancelled the file
    ChatMessageStatusDownloadFailed = 9,
};

// The "Status" of HandleMessageStatusNotification for a one-to-one peer ("StatusFrom" NO).
enum ChatStatusEvent {
    ChatStatusEventTyping = 0,
    ChatStatusEventRecording = 1,
    ChatStatusEventStopped = 2,
    ChatStatusEventOpenedChat = 3,
    ChatStatusEventLeftChat = 4,
    ChatStatusEventFileReceived = 5,   // with "FileHash"
    ChatStatusEventSendFailed = 6,     // with "Message"
    ChatStatusEventAcknowledged = 7,   // with "Message"
    ChatStatusEventUploadDropped = 8,  // with "FilePath"
    ChatStatusEventDownloadFailed = 9,
    ChatStatusEventSenderCancelled = 10,
    ChatStatusEventTaken = 11,  // the server keeps the text for its recipient; with "Message"
};
