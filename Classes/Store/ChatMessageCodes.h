#pragma once

#include "Classes/Bridges/MessageNoticeCodes.h"

// The codes a chat message row carries. The values are stored in the database and read by every
// chat screen and cell: never renumber. The message types and the peer and delivery events that
// change a row are the bridges' (MessageNoticeCodes.h).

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
